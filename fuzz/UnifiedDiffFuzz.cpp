// One file patch of a node's diff read by the unified-diff parser, strict and
// lenient. The first byte picks the patch's status and whether the rest
// after the first NUL is its binary content. Checks what must hold for any
// input: lenient parsing never fails, a strict success has no warnings, and
// line numbers only count upwards within a hunk.
#include "diff/UnifiedDiffParser.h"

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>

using namespace Quenlark;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size) {
    if (size == 0)
        return 0;
    const std::uint8_t control = data[0];
    std::string text(reinterpret_cast<const char *>(data + 1), size - 1);
    UnifiedDiffPatch patch;
    patch.path = "fuzz/file.txt";
    patch.status = static_cast<UnifiedDiffFileStatus>(control % 5);
    if (control & 0x08)
        patch.oldPath = "fuzz/old.txt";
    if (control & 0x10) {
        const auto nul = text.find('\0');
        if (nul != std::string::npos) {
            patch.binaryContent = text.substr(nul + 1);
            text.resize(nul);
        }
    }
    patch.diff = std::move(text);

    const auto lenient = parseUnifiedDiffPatch(patch, false);
    if (!lenient)
        std::abort();
    if (lenient->file.partialParse != !lenient->warnings.empty())
        std::abort();
    for (const auto &hunk : lenient->file.hunks) {
        std::optional<std::int64_t> previousOld, previousNew;
        for (const auto &line : hunk.lines) {
            if (line.oldLineNumber && previousOld && *line.oldLineNumber < *previousOld)
                std::abort();
            if (line.newLineNumber && previousNew && *line.newLineNumber < *previousNew)
                std::abort();
            if (line.oldLineNumber)
                previousOld = line.oldLineNumber;
            if (line.newLineNumber)
                previousNew = line.newLineNumber;
        }
        (void)hunk.id();
    }
    (void)lenient->file.id();
    const auto strict = parseUnifiedDiffPatch(patch, true);
    if (strict && !strict->warnings.empty())
        std::abort();
    if (strict.has_value() != lenient->warnings.empty())
        std::abort();
    return 0;
}
