#pragma once
// WorkspacesPresentation: the small rules of the workspaces screen: a
// workspace status as a symbol, a colour (a Theme role name) and the choice
// of the suspend or resume button; the names a snapshot and a restored
// workspace get; the in-place upsert of a workspace into the list; the boot
// gate and the boot panel's texts. Pure; no Qt objects.

#include "models/Workspace.h"
#include "models/WorkspaceSnapshot.h"
#include "remote/RemoteModeStatus.h"

#include <QString>

#include <optional>
#include <string>
#include <vector>

namespace Quenlark {

struct WorkspaceStatusMark {
    QString symbol;
    QString symbolColor; // Theme role: "success", "warning", "textTertiary"
    friend bool operator==(const WorkspaceStatusMark &, const WorkspaceStatusMark &) = default;
};

// The status is lower-cased first; none is a missing status.
WorkspaceStatusMark workspaceStatusSymbol(const std::optional<std::string> &status);
QString workspaceStatusColor(const std::optional<std::string> &status);
bool workspaceCanSuspend(const std::optional<std::string> &status);
// The play button: not suspendable, and "suspended" or "stopped".
bool workspaceCanResume(const std::optional<std::string> &status);

// The workspace's name, "-snapshot-" and `stamp` (local "yyyyMMdd-HHmm").
std::string newSnapshotName(const Workspace &workspace, const std::string &stamp);
// newSnapshotName with the current local time.
std::string newSnapshotName(const Workspace &workspace);
// The trimmed name, else the trimmed id, else "snapshot", ending in "-from-snapshot".
std::string restoredWorkspaceName(const WorkspaceSnapshot &snapshot);

// Replaces the first workspace with the same id in place, or puts it first.
void upsertWorkspace(std::vector<Workspace> &workspaces, const Workspace &workspace);

// The remote boot hides the lists: the feature is on and a boot is under way.
bool isRemoteBootBlocked(bool remoteFeatureEnabled, RemoteModePhase phase);
// The cloud button: a boot under way, active or reconnecting.
bool workspaceRemoteTabPhase(RemoteModePhase phase);

struct BootPanelText {
    QString title;
    QString subtitle;
};
// The boot panel of a blocking phase; empty texts otherwise.
BootPanelText workspacesBootPanelText(RemoteModePhase phase);

// The first 8 characters of a snapshot's workspace id (all of a shorter one).
QString shortWorkspaceId(const std::string &workspaceId);

} // namespace Quenlark
