#pragma once
// The seven levels of a toast, each with its symbol, accent colour and the
// tone of the message line a screen shows beside the toast.

#include <optional>
#include <string_view>

namespace Quenlark {

enum class GUINotificationLevel { info, success, warning, error, completion, approval, runUpdate };

std::string_view notificationLevelName(GUINotificationLevel level);
std::optional<GUINotificationLevel> notificationLevelFromName(std::string_view name);
std::string_view notificationLevelSymbol(GUINotificationLevel level);
// "#60A5FA" and the like.
std::string_view notificationLevelAccent(GUINotificationLevel level);
// The theme colour name of a screen's message line at that level ("danger"
// for errors, "success" for decisions and run updates); QML reads it as
// Theme[name].
std::string_view notificationLevelTone(GUINotificationLevel level);

} // namespace Quenlark
