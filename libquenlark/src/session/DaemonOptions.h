// Command line of quenlark-session-daemon: [--socket PATH] [--idle-seconds SECONDS] [--help|-h].
#pragma once

#include "Error.h"

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>

namespace quenlark::session {

struct DaemonOptions {
    std::optional<std::string> socketPath;
    std::int64_t idleSeconds = 3600; // 0 or less turns the idle exit off
    bool help = false;               // stop at once and print the usage text
};

inline constexpr std::string_view kDaemonUsage =
    "Usage: quenlark-session-daemon [--socket PATH] [--idle-seconds SECONDS]";

// Reads arguments left to right (program name excluded). Failures: "MissingSocketPath",
// "MissingIdleSeconds", "InvalidCharacter", "Overflow", "UnknownArgument".
Result<DaemonOptions> parseDaemonOptions(std::span<const std::string_view> args);

// A decimal integer with an optional leading "+" or "-".
Result<std::int64_t> parseSignedDecimal(std::string_view text);

} // namespace quenlark::session
