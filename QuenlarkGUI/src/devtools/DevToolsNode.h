#pragma once
// The node tree of a run as the dev-tools stream carries it. A node is a
// reference object, shared by whoever holds the tree and edited in place by
// delta application; nodes compare by id alone. DevToolsTaskInfo says what a
// task node runs; QuenlarkNodeType is the closed set of the engine's node
// types with their wire names. Readers of outside JSON stop at depth 256.

#include "foundation/DecodingError.h"
#include "foundation/JSONValue.h"

#include <nlohmann/json_fwd.hpp>

#include <cstdint>
#include <expected>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace Quenlark {

// Walks of a node tree stop below this depth (trees grown by deltas are unbounded).
inline constexpr int maxTreeWalkDepth = 1024;

enum class QuenlarkNodeType {
    workflow,
    sequence,
    parallel,
    task,
    forEach,
    conditional,
    mergeQueue,
    branch,
    loop,
    worktree,
    approval,
    timer,
    subflow,
    waitForEvent,
    saga,
    tryCatch,
    fragment,
    unknown,
};

// The wire name ("merge-queue").
std::string_view nodeTypeRawValue(QuenlarkNodeType type);
// The type of a wire name; absent for a name outside the table.
std::optional<QuenlarkNodeType> nodeTypeFromRawValue(std::string_view text);

struct DevToolsTaskInfo {
    std::string nodeId;
    std::string kind;
    std::optional<std::string> agent;
    std::optional<std::string> label;
    std::optional<std::string> outputTableName;
    std::optional<std::int64_t> iteration;

    static std::expected<DevToolsTaskInfo, DecodingError> decode(const nlohmann::json &json,
                                                                 const CodingPath &path = {});
    nlohmann::json encode() const;
    friend bool operator==(const DevToolsTaskInfo &, const DevToolsTaskInfo &) = default;
};

using JSONProps = std::map<std::string, JSONValue>;

class DevToolsNode;
using DevToolsNodePtr = std::shared_ptr<DevToolsNode>;

class DevToolsNode {
public:
    DevToolsNode(std::int64_t id, QuenlarkNodeType type, std::string name, JSONProps props = {},
                 std::optional<DevToolsTaskInfo> task = std::nullopt, std::vector<DevToolsNodePtr> children = {},
                 std::int64_t depth = 0)
        : id(id), type(type), name(std::move(name)), props(std::move(props)), task(std::move(task)),
          children(std::move(children)), depth(depth) {}

    const std::int64_t id;
    const QuenlarkNodeType type;
    const std::string name;
    JSONProps props;
    std::optional<DevToolsTaskInfo> task;
    std::vector<DevToolsNodePtr> children;
    const std::int64_t depth;

    static std::expected<DevToolsNodePtr, DecodingError> decode(const nlohmann::json &json,
                                                                const CodingPath &path = {});
    nlohmann::json encode() const;

    // Pre-order, depth first: the first node of the subtree with that id.
    DevToolsNode *find(std::int64_t nodeId);
    // The node whose child has that id (never the node itself).
    DevToolsNode *parent(std::int64_t nodeId);
    // Removes one descendant with that id: a direct child first, then the
    // first subtree that holds one. False when there is none.
    bool removeDescendant(std::int64_t nodeId);
    // An independent copy of the whole subtree.
    DevToolsNodePtr deepCopy() const;
    // Nodes in the subtree, this one included.
    std::size_t subtreeSize() const;
};

// Node identity: the id alone.
inline bool sameNode(const DevToolsNodePtr &a, const DevToolsNodePtr &b) { return a && b ? a->id == b->id : a == b; }

} // namespace Quenlark
