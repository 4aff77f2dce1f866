// A workflow front-end's manifest (and the descriptor the gateway makes of
// it) decoded, with its default path normalised; and a line of its server's
// output read as the ready line (first byte: which).
#include "workflows/WorkflowFrontend.h"

#include <nlohmann/json.hpp>

#include <cstddef>
#include <cstdint>
#include <string_view>

using namespace Quenlark;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
    if (size == 0)
        return 0;
    const std::string_view text(reinterpret_cast<const char *>(data) + 1, size - 1);
    if (data[0] & 1) {
        (void)frontendReadyPort(text);
        return 0;
    }
    const auto json = nlohmann::json::parse(text, nullptr, false);
    if (json.is_discarded())
        return 0;
    if (auto manifest = WorkflowFrontendManifest::decode(json))
        (void)manifest->normalizedDefaultPath();
    if (auto descriptor = WorkflowFrontendDescriptor::decode(json))
        (void)descriptor->manifest.normalizedDefaultPath();
    return 0;
}
