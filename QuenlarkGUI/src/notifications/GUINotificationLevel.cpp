#include "notifications/GUINotificationLevel.h"

#include <array>

namespace Quenlark {

namespace {

struct LevelRow {
    GUINotificationLevel level;
    std::string_view name;
    std::string_view symbol;
    std::string_view accent;
};

constexpr std::array<LevelRow, 7> levelRows{{
    {GUINotificationLevel::info, "info", "info.circle.fill", "#60A5FA"},
    {GUINotificationLevel::success, "success", "checkmark.circle.fill", "#34D399"},
    {GUINotificationLevel::warning, "warning", "exclamationmark.triangle.fill", "#FBBF24"},
    {GUINotificationLevel::error, "error", "xmark.octagon.fill", "#F87171"},
    {GUINotificationLevel::completion, "completion", "sparkles", "#4C8DFF"},
    {GUINotificationLevel::approval, "approval", "checkmark.shield.fill", "#FBBF24"},
    {GUINotificationLevel::runUpdate, "runUpdate", "arrow.clockwise.circle.fill", "#60A5FA"},
}};

const LevelRow &row(GUINotificationLevel level) { return levelRows[static_cast<std::size_t>(level)]; }

} // namespace

std::string_view notificationLevelName(GUINotificationLevel level) { return row(level).name; }
std::string_view notificationLevelSymbol(GUINotificationLevel level) { return row(level).symbol; }
std::string_view notificationLevelAccent(GUINotificationLevel level) { return row(level).accent; }

std::optional<GUINotificationLevel> notificationLevelFromName(std::string_view name) {
    for (const auto &r : levelRows) {
        if (r.name == name)
            return r.level;
    }
    return std::nullopt;
}

} // namespace Quenlark
