#pragma once
// The saved form of one terminal workspace: its title, its surfaces in layout
// order, the split tree and the focused surface. A plain value with
// field-wise equality, hashing and one JSON form ("focusedSurfaceId" and
// "hasCustomTitle" written only when present; one bad surface or layout node
// fails the whole snapshot).

#include "workspaces/WorkspaceLayoutNode.h"
#include "workspaces/WorkspaceSurface.h"

#include <QList>

namespace Quenlark {

struct TerminalWorkspaceSnapshot {
    QString title;
    QList<WorkspaceSurface> surfaces;
    WorkspaceLayoutNode layout = WorkspaceLayoutNode::leaf(SurfaceID(QUuid()));
    std::optional<SurfaceID> focusedSurfaceId;
    // Older snapshots may lack it; one taken from a live workspace has it.
    std::optional<bool> hasCustomTitle;

    friend bool operator==(const TerminalWorkspaceSnapshot &, const TerminalWorkspaceSnapshot &) = default;
};

size_t qHash(const TerminalWorkspaceSnapshot &snapshot, size_t seed = 0);
nlohmann::json toJson(const TerminalWorkspaceSnapshot &snapshot);
std::expected<TerminalWorkspaceSnapshot, DecodingError> terminalWorkspaceSnapshotFromJson(const nlohmann::json &value,
                                                                                          const CodingPath &path = {});

} // namespace Quenlark
