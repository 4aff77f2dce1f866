// Command line of quenlark-session-connect: <session_id> [--socket PATH] [--spawn-daemon].
#pragma once

#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <variant>

namespace quenlark::connect {

struct ConnectOptions {
    std::string sessionId;
    std::optional<std::string> socketPath;
    bool spawnDaemon = false;
};

struct ShowUsage {};
// An argument error: the line written to standard error before "error: InvalidArguments".
struct UsageError {
    std::string message;
};

inline constexpr std::string_view kConnectUsage =
    "Usage: quenlark-session-connect <session_id> [--socket PATH] [--spawn-daemon]";

// Reads arguments left to right (program name excluded); "--help"/"-h" stops at once.
std::variant<ConnectOptions, ShowUsage, UsageError> parseConnectOptions(std::span<const std::string_view> args);

} // namespace quenlark::connect
