#pragma once
// The seven levels of a toast, each with its symbol and accent colour.

#include <optional>
#include <string_view>

namespace Quenlark {

enum class GUINotificationLevel { info, success, warning, error, completion, approval, runUpdate };

std::string_view notificationLevelName(GUINotificationLevel level);
std::optional<GUINotificationLevel> notificationLevelFromName(std::string_view name);
std::string_view notificationLevelSymbol(GUINotificationLevel level);
// "#60A5FA" and the like.
std::string_view notificationLevelAccent(GUINotificationLevel level);

} // namespace Quenlark
