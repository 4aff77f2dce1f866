/*
 * Keeps the texts of each notification level in one constant table, which serves lookups in both
 * directions. From level to text the enum value is the index; from name to level the rows are
 * searched.
 */
#include "notifications/GUINotificationLevel.h"

#include <array>

namespace Quenlark {

namespace {

struct LevelRow {
    GUINotificationLevel level;
    std::string_view name;
    std::string_view symbol;
    std::string_view accent;
    std::string_view tone;
};

// Rows must stand in the enum's declaration order, since row() indexes by value: warning is 2 and
// so reads the third row. A new level needs its row at the same position.
constexpr std::array<LevelRow, 7> levelRows{{
    {GUINotificationLevel::info, "info", "info.circle.fill", "#60A5FA", "accent"},
    {GUINotificationLevel::success, "success", "checkmark.circle.fill", "#34D399", "success"},
    {GUINotificationLevel::warning, "warning", "exclamationmark.triangle.fill", "#FBBF24", "warning"},
    {GUINotificationLevel::error, "error", "xmark.octagon.fill", "#F87171", "danger"},
    {GUINotificationLevel::completion, "completion", "sparkles", "#4C8DFF", "success"},
    {GUINotificationLevel::approval, "approval", "checkmark.shield.fill", "#FBBF24", "success"},
    {GUINotificationLevel::runUpdate, "runUpdate", "arrow.clockwise.circle.fill", "#60A5FA", "success"},
}};

// There is no range check, so the level must be one of the declared enumerators.
const LevelRow &row(GUINotificationLevel level) { return levelRows[static_cast<std::size_t>(level)]; }

} // namespace

std::string_view notificationLevelName(GUINotificationLevel level) { return row(level).name; }
std::string_view notificationLevelSymbol(GUINotificationLevel level) { return row(level).symbol; }
std::string_view notificationLevelAccent(GUINotificationLevel level) { return row(level).accent; }
std::string_view notificationLevelTone(GUINotificationLevel level) { return row(level).tone; }

// The match is exact and case-sensitive: "error" is found, "Error" gives nullopt.
std::optional<GUINotificationLevel> notificationLevelFromName(std::string_view name) {
    for (const auto &r : levelRows) {
        if (r.name == name)
            return r.level;
    }
    return std::nullopt;
}

} // namespace Quenlark
