/*
 * Builds, edits, compares, hashes and serializes the split tree, mostly by recursion that ends at
 * leaves. An edit makes new nodes through split() and leaves its source untouched, which is what
 * allows children to be shared between copies. Decoding checks each node before building it and
 * carries a depth count, so input that is too deep ends in an error.
 */
#include "workspaces/WorkspaceLayoutNode.h"

#include "workspaces/WorkspaceJsonReads.h"

#include "foundation/KeyedContainer.h"

#include <QHash>

#include <nlohmann/json.hpp>

namespace Quenlark {

using ::qHash;

namespace {

// The root counts as depth 1, so 256 levels are accepted and a node on level 257 is refused.
constexpr int maximumDepth = 256;

// Appends into one shared list, first child before second, which gives the layout order.
void collect(const WorkspaceLayoutNode &node, QList<SurfaceID> &ids) {
    if (node.isLeaf()) {
        ids.append(node.surfaceId());
        return;
    }
    collect(node.first(), ids);
    collect(node.second(), ids);
}

} // namespace

QString workspaceSplitAxisText(WorkspaceSplitAxis axis) {
    return axis == WorkspaceSplitAxis::horizontal ? QStringLiteral("horizontal") : QStringLiteral("vertical");
}

std::optional<WorkspaceSplitAxis> workspaceSplitAxisFromText(QStringView text) {
    if (text == u"horizontal")
        return WorkspaceSplitAxis::horizontal;
    if (text == u"vertical")
        return WorkspaceSplitAxis::vertical;
    return std::nullopt;
}

WorkspaceLayoutNode WorkspaceLayoutNode::leaf(const SurfaceID &surfaceId) {
    WorkspaceLayoutNode node;
    // The child pointers stay null, and that is what makes isLeaf() true.
    node.m_surfaceId = surfaceId;
    return node;
}

WorkspaceLayoutNode WorkspaceLayoutNode::split(const PaneID &id, WorkspaceSplitAxis axis, WorkspaceLayoutNode first,
                                               WorkspaceLayoutNode second) {
    WorkspaceLayoutNode node;
    node.m_paneId = id;
    node.m_axis = axis;
    // The children are moved into const shared storage, so copying a node later copies two
    // pointers and not the subtrees.
    node.m_first = std::make_shared<const WorkspaceLayoutNode>(std::move(first));
    node.m_second = std::make_shared<const WorkspaceLayoutNode>(std::move(second));
    return node;
}

QList<SurfaceID> WorkspaceLayoutNode::surfaceIds() const {
    QList<SurfaceID> ids;
    collect(*this, ids);
    return ids;
}

std::optional<SurfaceID> WorkspaceLayoutNode::firstSurfaceId() const {
    if (isLeaf())
        return m_surfaceId;
    // Falls through to the second child only if the first yields nothing; a tree built from leaf()
    // and split() always answers from the first.
    if (auto id = first().firstSurfaceId())
        return id;
    return second().firstSurfaceId();
}

bool WorkspaceLayoutNode::contains(const SurfaceID &surfaceId) const {
    if (isLeaf())
        return m_surfaceId == surfaceId;
    return first().contains(surfaceId) || second().contains(surfaceId);
}

// The replacement is put in without being searched again, so it may itself contain the target.
// inserting() depends on this.
WorkspaceLayoutNode WorkspaceLayoutNode::replacingLeaf(const SurfaceID &target,
                                                       const WorkspaceLayoutNode &replacement) const {
    if (isLeaf())
        return m_surfaceId == target ? replacement : *this;
    return split(m_paneId, m_axis, first().replacingLeaf(target, replacement),
                 second().replacingLeaf(target, replacement));
}

WorkspaceLayoutNode WorkspaceLayoutNode::remappingSurfaceIds(const QHash<SurfaceID, SurfaceID> &map) const {
    if (isLeaf()) {
        // Each leaf is looked up once, so a map that swaps A and B works without chaining. Ids not
        // in the map stay as they are.
        auto it = map.constFind(m_surfaceId);
        return it == map.constEnd() ? *this : leaf(*it);
    }
    return split(m_paneId, m_axis, first().remappingSurfaceIds(map), second().remappingSurfaceIds(map));
}

// Works from the leaves up, where none means the subtree vanished. Removing B from split(A,
// split(B, C)) empties the B leaf, the inner split gives way to C, and the result is split(A, C)
// with the outer pane id kept.
std::optional<WorkspaceLayoutNode> WorkspaceLayoutNode::removingSurface(const SurfaceID &surfaceId) const {
    if (isLeaf())
        return m_surfaceId == surfaceId ? std::nullopt : std::optional(*this);
    auto a = first().removingSurface(surfaceId);
    auto b = second().removingSurface(surfaceId);
    if (a && b)
        return split(m_paneId, m_axis, std::move(*a), std::move(*b));
    // At most one side is left here. If both are gone this returns none, and the parent collapses
    // in turn.
    return a ? a : b;
}

WorkspaceLayoutNode WorkspaceLayoutNode::inserting(const SurfaceID &surface, const SurfaceID &target,
                                                   WorkspaceSplitAxis axis) const {
    // Inserting C beside A in split(A, B) gives split(split(A, C), B); the new split has a random
    // pane id and the old one keeps its own.
    if (contains(target))
        return replacingLeaf(target, split(PaneID(), axis, leaf(target), leaf(surface)));
    return split(PaneID(), axis, *this, leaf(surface));
}

// Compares by content, because a defaulted comparison would compare the child pointers and treat
// equal trees built separately as different.
bool operator==(const WorkspaceLayoutNode &a, const WorkspaceLayoutNode &b) {
    if (a.isLeaf() != b.isLeaf())
        return false;
    if (a.isLeaf())
        return a.m_surfaceId == b.m_surfaceId;
    return a.m_paneId == b.m_paneId && a.m_axis == b.m_axis && a.first() == b.first() && a.second() == b.second();
}

size_t qHash(const WorkspaceLayoutNode &node, size_t seed) {
    // The leading 0 or 1 keeps leaves and splits apart in the hash.
    if (node.isLeaf())
        return qHashMulti(seed, 0, node.surfaceId());
    seed = qHashMulti(seed, 1, node.id(), int(node.axis()));
    // The first child's hash seeds the second's, so swapping the children generally changes the
    // result.
    return qHash(node.second(), qHash(node.first(), seed));
}

nlohmann::json toJson(const WorkspaceLayoutNode &node) {
    if (node.isLeaf())
        return {{"kind", "leaf"}, {"surfaceId", toJson(node.surfaceId())}};
    nlohmann::json json = nlohmann::json::object();
    json["kind"] = "split";
    json["id"] = toJson(node.id());
    json["axis"] = WorkspaceJson::utf8(workspaceSplitAxisText(node.axis()));
    json["first"] = toJson(node.first());
    json["second"] = toJson(node.second());
    return json;
}

namespace {

std::expected<WorkspaceLayoutNode, DecodingError> decodeNode(const nlohmann::json &value, const CodingPath &path,
                                                             int depth) {
    // Tested before the node is read, which bounds the recursion whatever the input's nesting.
    if (depth > maximumDepth)
        return std::unexpected(DecodingError::dataCorrupted(path, "Layout nested too deeply"));
    auto c = KeyedContainer::make(value, path);
    if (!c)
        return std::unexpected(c.error());
    auto kind = c->decodeString("kind");
    if (!kind)
        return std::unexpected(kind.error());
    if (*kind == "leaf") {
        auto id = WorkspaceJson::uuid(*c, "surfaceId");
        if (!id)
            return std::unexpected(id.error());
        return WorkspaceLayoutNode::leaf(SurfaceID(*id));
    }
    // Kinds match exactly, including case; any other text is an error at the path of "kind".
    if (*kind != "split")
        return std::unexpected(
            DecodingError::dataCorrupted(c->pathFor("kind"), "Cannot initialize layout kind from " + *kind));
    auto id = WorkspaceJson::uuid(*c, "id");
    if (!id)
        return std::unexpected(id.error());
    auto axisText = c->decodeString("axis");
    if (!axisText)
        return std::unexpected(axisText.error());
    auto axis = workspaceSplitAxisFromText(QString::fromStdString(*axisText));
    if (!axis)
        return std::unexpected(DecodingError::dataCorrupted(
            c->pathFor("axis"), "Cannot initialize WorkspaceSplitAxis from invalid String value " + *axisText));
    const nlohmann::json *children[2] = {c->find("first"), c->find("second")};
    const char *keys[2] = {"first", "second"};
    // Optionals, because a node has no public default constructor and so cannot be declared empty.
    std::optional<WorkspaceLayoutNode> nodes[2];
    for (int i = 0; i < 2; ++i) {
        // Tested in turn, so an error inside "first" is reported before a missing "second".
        if (!children[i])
            return std::unexpected(DecodingError::keyNotFound(c->pathFor(keys[i])));
        auto child = decodeNode(*children[i], c->pathFor(keys[i]), depth + 1);
        if (!child)
            return std::unexpected(child.error());
        nodes[i] = std::move(*child);
    }
    return WorkspaceLayoutNode::split(PaneID(*id), *axis, std::move(*nodes[0]), std::move(*nodes[1]));
}

} // namespace

std::expected<WorkspaceLayoutNode, DecodingError> workspaceLayoutNodeFromJson(const nlohmann::json &value,
                                                                              const CodingPath &path) {
    return decodeNode(value, path, 1);
}

} // namespace Quenlark
