#pragma once
// EngineConfig: the core runtime's configuration, field for field the core's
// connect record (quenlark_core_config), in the same order.

#include <cstdint>
#include <optional>
#include <string>

namespace Quenlark {

struct EngineConfig {
    std::string engineID;
    std::string baseURL;
    std::optional<std::string> shapeProxyURL;
    std::optional<std::string> wsPtyURL;
    std::optional<std::string> cacheDir;
    std::uint32_t cacheMaxMB = 0;
};

} // namespace Quenlark
