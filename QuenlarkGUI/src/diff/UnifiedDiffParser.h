#pragma once
// parseUnifiedDiffPatch: one file's patch, in git's flavour of the unified
// format, read into a UnifiedDiffFile. Callers hand over their own record
// (a node's diff bundle, a change's diff) as a UnifiedDiffPatch. Reads outside
// text and never trusts it: every input gives a result (strict mode: a result
// or a malformed-hunk-header error). No state, no I/O, no logging; any thread.

#include "diff/UnifiedDiffFile.h"

#include <cstdint>
#include <expected>
#include <optional>
#include <string>
#include <vector>

namespace Quenlark {

// One file's patch as the parser reads it. The paths are the record's own,
// used where the text names none; binaryContent is the file's base64 bytes.
struct UnifiedDiffPatch {
    std::string path;
    std::optional<std::string> oldPath;
    UnifiedDiffFileStatus status = UnifiedDiffFileStatus::unknown;
    std::string diff;
    std::optional<std::string> binaryContent;
};

// A hunk header that did not match, by its 1-based line in the normalised text.
struct UnifiedDiffParseWarning {
    std::int64_t line = 0;
    std::string header;
    friend bool operator==(const UnifiedDiffParseWarning &, const UnifiedDiffParseWarning &) = default;
};

struct UnifiedDiffParseResult {
    UnifiedDiffFile file;
    std::vector<UnifiedDiffParseWarning> warnings; // in text order; file.partialParse when any
};

struct DiffParseError {
    enum class Case { malformedHunkHeader };
    Case kind = Case::malformedHunkHeader;
    std::int64_t line = 0;
    std::string header;
    std::string description() const;
};

// Strict: the first malformed hunk header fails the call. Otherwise it
// becomes a warning and the lines up to the next good header are dropped.
std::expected<UnifiedDiffParseResult, DiffParseError> parseUnifiedDiffPatch(const UnifiedDiffPatch &patch, bool strict);

} // namespace Quenlark
