#pragma once
// LogCategory: the nine categories of log entries, stored as their names; the
// name is also the system-log category. agent and codex have no shared logger
// (they exist for entries and filters).

#include <array>
#include <optional>
#include <string_view>

namespace Quenlark {

enum class LogCategory { network, ui, lifecycle, performance, error, agent, codex, terminal, state };

inline constexpr std::array<LogCategory, 9> allLogCategories = {
    LogCategory::network, LogCategory::ui,    LogCategory::lifecycle, LogCategory::performance, LogCategory::error,
    LogCategory::agent,   LogCategory::codex, LogCategory::terminal,  LogCategory::state};

constexpr std::string_view logCategoryText(LogCategory category) {
    switch (category) {
    case LogCategory::network: return "network";
    case LogCategory::ui: return "ui";
    case LogCategory::lifecycle: return "lifecycle";
    case LogCategory::performance: return "performance";
    case LogCategory::error: return "error";
    case LogCategory::agent: return "agent";
    case LogCategory::codex: return "codex";
    case LogCategory::terminal: return "terminal";
    case LogCategory::state: return "state";
    }
    return "network";
}

// Exact, case-sensitive match of a stored text.
constexpr std::optional<LogCategory> parseLogCategory(std::string_view text) {
    for (LogCategory category : allLogCategories) {
        if (logCategoryText(category) == text)
            return category;
    }
    return std::nullopt;
}

} // namespace Quenlark
