#pragma once
// When the engine-version warning shows, and the status line it carries.

#include "commands/NavDestination.h"

#include <QString>

#include <optional>
#include <string>

namespace Quenlark {

// The minimum engine version the workbench needs.
inline constexpr const char *requiredEngineVersion = "0.16.0";

// Shown only when allowed, the installed version is known and its
// comparison with the minimum is known and false.
bool shouldShowVersionWarning(bool allowed, const std::optional<std::string> &installed,
                              std::optional<bool> meetsMinimum);

// Whether the window offers the warning on a destination: the engine's
// screens do, home, settings, terminals and the version-control and hosted
// repository screens do not.
bool versionWarningShownOn(NavDestination::Kind kind);

// The upgrader's state as the banner shows it.
struct UpgradeStatus {
    enum class Kind { idle, running, failed, succeeded };
    Kind kind = Kind::idle;
    QString message;
};

// The banner's second line (without its "· " lead); none while idle.
std::optional<QString> upgradeStatusText(const UpgradeStatus &status);

// "Quenlark 0.15.2 is too old — update to ≥ 0.16.0."
QString versionWarningText(const QString &installed, const QString &required);

} // namespace Quenlark
