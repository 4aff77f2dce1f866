#pragma once
// LogLevel: the four levels of a log entry, ordered debug < info < warning <
// error and stored as their lower-case names.

#include <array>
#include <optional>
#include <string_view>

namespace Quenlark {

enum class LogLevel { debug = 0, info = 1, warning = 2, error = 3 };

inline constexpr std::array<LogLevel, 4> allLogLevels = {LogLevel::debug, LogLevel::info, LogLevel::warning,
                                                         LogLevel::error};

constexpr std::string_view logLevelText(LogLevel level) {
    switch (level) {
    case LogLevel::debug: return "debug";
    case LogLevel::info: return "info";
    case LogLevel::warning: return "warning";
    case LogLevel::error: return "error";
    }
    return "debug";
}

// Exact, case-sensitive match of a stored text.
constexpr std::optional<LogLevel> parseLogLevel(std::string_view text) {
    for (LogLevel level : allLogLevels) {
        if (logLevelText(level) == text)
            return level;
    }
    return std::nullopt;
}

} // namespace Quenlark
