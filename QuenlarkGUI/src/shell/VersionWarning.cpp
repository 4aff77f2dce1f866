#include "shell/VersionWarning.h"

namespace Quenlark {

bool shouldShowVersionWarning(bool allowed, const std::optional<std::string> &installed,
                              std::optional<bool> meetsMinimum) {
    return allowed && installed.has_value() && meetsMinimum.has_value() && !*meetsMinimum;
}

std::optional<QString> upgradeStatusText(const UpgradeStatus &status) {
    switch (status.kind) {
    case UpgradeStatus::Kind::running:
    case UpgradeStatus::Kind::succeeded: return status.message;
    case UpgradeStatus::Kind::failed: return QStringLiteral("Update failed: ") + status.message;
    case UpgradeStatus::Kind::idle: break;
    }
    return std::nullopt;
}

QString versionWarningText(const QString &installed, const QString &required) {
    return QStringLiteral("Quenlark ") + installed + QStringLiteral(" is too old \u2014 update to \u2265 ") + required +
           QStringLiteral(".");
}

bool versionWarningShownOn(NavDestination::Kind kind) {
    using K = NavDestination::Kind;
    switch (kind) {
    case K::liveRun:
    case K::runInspect:
    case K::dashboard:
    case K::agents:
    case K::runs:
    case K::snapshots:
    case K::workflows:
    case K::triggers:
    case K::approvals:
    case K::prompts:
    case K::scores:
    case K::memory:
    case K::search:
    case K::sql:
    case K::workspaces:
    case K::logs: return true;
    default: return false;
    }
}

} // namespace Quenlark
