// A project's sources as the gateway reads them: a prompt's inputs from its
// front matter and body, and a workflow's imports (first byte: which).
#include "gateway/PromptInputDiscovery.h"
#include "gateway/WorkflowImportScanner.h"

#include <cstddef>
#include <cstdint>
#include <string_view>

using namespace Quenlark;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
    if (size == 0)
        return 0;
    const std::string_view text(reinterpret_cast<const char *>(data) + 1, size - 1);
    if (data[0] & 1) {
        (void)scanWorkflowImports(text);
        return 0;
    }
    const auto found = discoverPromptInputs(text);
    const auto split = splitFrontMatter(text);
    if (split.frontMatter)
        (void)mergePromptInputs(found, parseFrontMatterInputs(*split.frontMatter));
    return 0;
}
