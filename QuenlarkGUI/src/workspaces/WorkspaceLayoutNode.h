#pragma once
// The split layout of a terminal workspace: a binary tree whose leaves are
// surfaces and whose splits carry a pane id and an axis. Immutable values
// (children are shared, never changed), so copies are cheap and every
// operation returns a new tree. A tree always has at least one leaf; an
// operation that could remove the last one returns none.

#include "workspaces/TypedIdentifier.h"

#include "foundation/DecodingError.h"

#include <QList>
#include <QString>

#include <expected>
#include <memory>
#include <nlohmann/json_fwd.hpp>
#include <optional>

namespace Quenlark {

// horizontal: first on the left, second on the right; vertical: first on top.
enum class WorkspaceSplitAxis { horizontal, vertical };

QString workspaceSplitAxisText(WorkspaceSplitAxis axis);
std::optional<WorkspaceSplitAxis> workspaceSplitAxisFromText(QStringView text);

class WorkspaceLayoutNode {
public:
    static WorkspaceLayoutNode leaf(const SurfaceID &surfaceId);
    static WorkspaceLayoutNode split(const PaneID &id, WorkspaceSplitAxis axis, WorkspaceLayoutNode first,
                                     WorkspaceLayoutNode second);

    bool isLeaf() const { return !m_first; }
    bool isSplit() const { return bool(m_first); }
    // Leaf only.
    const SurfaceID &surfaceId() const { return m_surfaceId; }
    // Split only.
    const PaneID &id() const { return m_paneId; }
    WorkspaceSplitAxis axis() const { return m_axis; }
    const WorkspaceLayoutNode &first() const { return *m_first; }
    const WorkspaceLayoutNode &second() const { return *m_second; }

    // Leaf ids depth first, first child before second.
    QList<SurfaceID> surfaceIds() const;
    // The leftmost (topmost) leaf; always present on a real tree.
    std::optional<SurfaceID> firstSurfaceId() const;
    bool contains(const SurfaceID &surfaceId) const;

    // Every leaf of `target` replaced by `replacement`; splits keep id and axis.
    WorkspaceLayoutNode replacingLeaf(const SurfaceID &target, const WorkspaceLayoutNode &replacement) const;
    WorkspaceLayoutNode remappingSurfaceIds(const QHash<SurfaceID, SurfaceID> &map) const;
    // The tree without that leaf: a split left with one child gives way to
    // it; none when nothing remains.
    std::optional<WorkspaceLayoutNode> removingSurface(const SurfaceID &surfaceId) const;
    // A new surface placed second beside `target` under a fresh split of
    // `axis`; when `target` is not in the tree, the whole tree becomes the
    // first child of a new root split.
    WorkspaceLayoutNode inserting(const SurfaceID &surface, const SurfaceID &target, WorkspaceSplitAxis axis) const;

    friend bool operator==(const WorkspaceLayoutNode &a, const WorkspaceLayoutNode &b);

private:
    WorkspaceLayoutNode() = default;

    SurfaceID m_surfaceId{QUuid()};
    PaneID m_paneId{QUuid()};
    WorkspaceSplitAxis m_axis = WorkspaceSplitAxis::horizontal;
    std::shared_ptr<const WorkspaceLayoutNode> m_first;
    std::shared_ptr<const WorkspaceLayoutNode> m_second;
};

size_t qHash(const WorkspaceLayoutNode &node, size_t seed = 0);
// A leaf: {"kind": "leaf", "surfaceId"}; a split: {"kind": "split", "id",
// "axis", "first", "second"}. Reading is strict and stops at a nesting depth
// of 256 with an error.
nlohmann::json toJson(const WorkspaceLayoutNode &node);
std::expected<WorkspaceLayoutNode, DecodingError> workspaceLayoutNodeFromJson(const nlohmann::json &value,
                                                                              const CodingPath &path = {});

} // namespace Quenlark
