#include "remote/WorkspacesPresentation.h"

#include "foundation/DateFormatters.h"

#include <algorithm>

namespace Quenlark {

namespace {

std::optional<QString> lowered(const std::optional<std::string> &status) {
    if (!status)
        return std::nullopt;
    return QString::fromStdString(*status).toLower();
}

bool isRunning(const std::optional<QString> &status) {
    return status && (*status == u"active" || *status == u"running");
}

std::string trimmedName(const std::string &text) { return QString::fromStdString(text).trimmed().toStdString(); }

} // namespace

WorkspaceStatusMark workspaceStatusSymbol(const std::optional<std::string> &status) {
    const auto value = lowered(status);
    if (isRunning(value))
        return {QStringLiteral("circle.fill"), QStringLiteral("success")};
    if (value == u"suspended")
        return {QStringLiteral("pause.circle.fill"), QStringLiteral("warning")};
    return {QStringLiteral("stop.circle.fill"), QStringLiteral("textTertiary")};
}

QString workspaceStatusColor(const std::optional<std::string> &status) {
    return workspaceStatusSymbol(status).symbolColor;
}

bool workspaceCanSuspend(const std::optional<std::string> &status) { return isRunning(lowered(status)); }

bool workspaceCanResume(const std::optional<std::string> &status) {
    const auto value = lowered(status);
    return !isRunning(value) && (value == u"suspended" || value == u"stopped");
}

std::string newSnapshotName(const Workspace &workspace, const std::string &stamp) {
    return workspace.name + "-snapshot-" + stamp;
}

std::string newSnapshotName(const Workspace &workspace) {
    return newSnapshotName(workspace, DateFormatters::compactStampFormatter().string(currentDate()));
}

std::string restoredWorkspaceName(const WorkspaceSnapshot &snapshot) {
    std::string base = snapshot.name ? trimmedName(*snapshot.name) : std::string();
    if (base.empty())
        base = trimmedName(snapshot.id);
    if (base.empty())
        base = "snapshot";
    static const std::string suffix = "-from-snapshot";
    if (base.ends_with(suffix))
        return base;
    return base + suffix;
}

void upsertWorkspace(std::vector<Workspace> &workspaces, const Workspace &workspace) {
    const auto found =
        std::find_if(workspaces.begin(), workspaces.end(), [&](const Workspace &w) { return w.id == workspace.id; });
    if (found != workspaces.end())
        *found = workspace;
    else
        workspaces.insert(workspaces.begin(), workspace);
}

bool isRemoteBootBlocked(bool remoteFeatureEnabled, RemoteModePhase phase) {
    return remoteFeatureEnabled && (phase == RemoteModePhase::bootBlocked || phase == RemoteModePhase::slowBoot ||
                                    phase == RemoteModePhase::stalledBoot);
}

bool workspaceRemoteTabPhase(RemoteModePhase phase) { return isRemoteShellPhase(phase); }

BootPanelText workspacesBootPanelText(RemoteModePhase phase) {
    switch (phase) {
    case RemoteModePhase::bootBlocked:
        return {QStringLiteral("Connecting to remote sandbox"),
                QStringLiteral("Workspaces will appear after the first snapshot arrives.")};
    case RemoteModePhase::slowBoot:
        return {QStringLiteral("Connecting is taking longer than expected"),
                QStringLiteral("You can keep waiting while the first snapshot loads.")};
    case RemoteModePhase::stalledBoot:
        return {QStringLiteral("Still connecting to remote sandbox"),
                QStringLiteral("You can cancel and choose a different sandbox.")};
    default: return {};
    }
}

QString shortWorkspaceId(const std::string &workspaceId) { return QString::fromStdString(workspaceId).left(8); }

} // namespace Quenlark
