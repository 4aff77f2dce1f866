/*
 * Implements the node tree: decoding from JSON, encoding back, and the recursive walks that find,
 * remove, copy and count nodes. The public methods are thin wrappers that start a helper at level
 * 0, and the helper passes level + 1 to each child. Decoding refuses a tree that is nested too
 * deeply, while the walks over a tree in memory just stop descending at their own limit. One name
 * table serves both directions of the node type conversion.
 */
#include "devtools/DevToolsNode.h"

#include "foundation/KeyedContainer.h"

#include <nlohmann/json.hpp>

#include <array>
#include <utility>

namespace Quenlark {

namespace {

// The array size must match the number of rows: with a row too few, the last entry would be
// value-initialized to the first enumerator with an empty name.
constexpr std::array<std::pair<QuenlarkNodeType, std::string_view>, 18> nodeTypeNames = {{
    {QuenlarkNodeType::workflow, "workflow"},
    {QuenlarkNodeType::sequence, "sequence"},
    {QuenlarkNodeType::parallel, "parallel"},
    {QuenlarkNodeType::task, "task"},
    {QuenlarkNodeType::forEach, "forEach"},
    {QuenlarkNodeType::conditional, "conditional"},
    {QuenlarkNodeType::mergeQueue, "merge-queue"},
    {QuenlarkNodeType::branch, "branch"},
    {QuenlarkNodeType::loop, "loop"},
    {QuenlarkNodeType::worktree, "worktree"},
    {QuenlarkNodeType::approval, "approval"},
    {QuenlarkNodeType::timer, "timer"},
    {QuenlarkNodeType::subflow, "subflow"},
    {QuenlarkNodeType::waitForEvent, "wait-for-event"},
    {QuenlarkNodeType::saga, "saga"},
    {QuenlarkNodeType::tryCatch, "try-catch"},
    {QuenlarkNodeType::fragment, "fragment"},
    {QuenlarkNodeType::unknown, "unknown"},
}};

// Tree walks stop this many levels down: deeper nodes count as absent, so a
// tree grown without bound by deltas never overflows the stack.
constexpr int maxWalkDepth = 1024;

// A node nests two JSON levels below its parent ("children" array, node object).
constexpr int maxNodeNesting = JSONValue::maxDepth / 2;

// Builds the subtree bottom up: a node's children are decoded before the node itself is created,
// and one bad descendant fails the whole tree. The level is tested before anything is read, so
// recursion ends at maxNodeNesting however deep the input goes.
std::expected<DevToolsNodePtr, DecodingError> decodeNode(const nlohmann::json &json, const CodingPath &path,
                                                         int level) {
    if (level > maxNodeNesting)
        return std::unexpected(DecodingError::dataCorrupted(path, "Node tree nested too deeply"));
    auto c = KeyedContainer::make(json, path);
    if (!c)
        return std::unexpected(c.error());
    auto id = c->decodeInt64("id");
    if (!id)
        return std::unexpected(id.error());
    auto typeName = c->decodeString("type");
    if (!typeName)
        return std::unexpected(typeName.error());
    auto name = c->decodeString("name");
    if (!name)
        return std::unexpected(name.error());
    const nlohmann::json *propsJson = c->find("props");
    if (!propsJson)
        return std::unexpected(DecodingError::keyNotFound(c->pathFor("props")));
    auto propsValue = JSONValue::decode(*propsJson, c->pathFor("props"));
    if (!propsValue)
        return std::unexpected(propsValue.error());
    const JSONValue::Object *props = propsValue->asObject();
    if (!props) {
        // A null gets its own error, "value not found", while a string or array in its place is
        // reported as a type mismatch with the type that was found.
        if (propsValue->isNull())
            return std::unexpected(DecodingError::valueNotFound(c->pathFor("props"), "Dictionary"));
        return std::unexpected(
            DecodingError::typeMismatch(c->pathFor("props"), "Dictionary", jsonTypeNameOf(*propsJson)));
    }
    std::optional<DevToolsTaskInfo> task;
    if (!c->isAbsentOrNull("task")) {
        auto decoded = DevToolsTaskInfo::decode(*c->find("task"), c->pathFor("task"));
        if (!decoded)
            return std::unexpected(decoded.error());
        task = std::move(*decoded);
    }
    const CodingPath childrenPath = c->pathFor("children");
    auto childrenJsonArray = c->requiredArray("children");
    if (!childrenJsonArray)
        return std::unexpected(childrenJsonArray.error());
    const nlohmann::json *childrenJson = *childrenJsonArray;
    std::vector<DevToolsNodePtr> children;
    children.reserve(childrenJson->size());
    int position = 0;
    for (const auto &element : *childrenJson) {
        // The index goes into the path, so an error in the third child is reported under
        // "children" at index 2.
        auto child = decodeNode(element, appendingIndex(childrenPath, position++), level + 1);
        if (!child)
            return std::unexpected(child.error());
        children.push_back(std::move(*child));
    }
    auto depth = c->decodeInt64("depth");
    if (!depth)
        return std::unexpected(depth.error());
    // An unfamiliar type name does not fail the decode: the node becomes unknown, and its original
    // name is not kept, so encoding it writes "unknown". The props are copied because the pointer
    // refers into propsValue, which ends with this call.
    return std::make_shared<DevToolsNode>(*id, nodeTypeFromRawValue(*typeName).value_or(QuenlarkNodeType::unknown),
                                          std::move(*name), *props, std::move(task), std::move(children), *depth);
}

// The id is compared before the depth test, so a node exactly at the limit can still be found but
// its children are not visited.
DevToolsNode *findIn(DevToolsNode &node, std::int64_t id, int level) {
    if (node.id == id)
        return &node;
    if (level >= maxWalkDepth)
        return nullptr;
    for (const auto &child : node.children) {
        if (DevToolsNode *found = findIn(*child, id, level + 1))
            return found;
    }
    return nullptr;
}

// Tests each child and then that child's subtree before moving to the next sibling, the same order
// as findIn. With duplicate ids it therefore yields the parent of the node findIn would reach
// first below the start.
DevToolsNode *parentIn(DevToolsNode &node, std::int64_t id, int level) {
    if (level >= maxWalkDepth)
        return nullptr;
    for (const auto &child : node.children) {
        if (child->id == id)
            return &node;
        if (DevToolsNode *found = parentIn(*child, id, level + 1))
            return found;
    }
    return nullptr;
}

// All direct children are checked before any subtree, unlike the pre-order findIn. With duplicate
// ids the two can pick different nodes: if the root holds A, which holds a node 5, followed by a
// second node 5, findIn returns the one under A and removeIn erases the direct child.
bool removeIn(DevToolsNode &node, std::int64_t id, int level) {
    for (auto it = node.children.begin(); it != node.children.end(); ++it) {
        if ((*it)->id == id) {
            // Erasing invalidates the iterator, so the function returns at once. Only this
            // parent's reference goes away; the removed subtree lives on while others hold it.
            node.children.erase(it);
            return true;
        }
    }
    if (level >= maxWalkDepth)
        return false;
    for (const auto &child : node.children) {
        if (removeIn(*child, id, level + 1))
            return true;
    }
    return false;
}

// Creates new node objects all the way down, so in-place edits of the children, props or task of
// one tree's nodes do not reach the other. A node at the depth limit is copied without its
// children.
DevToolsNodePtr copyIn(const DevToolsNode &node, int level) {
    std::vector<DevToolsNodePtr> children;
    if (level < maxWalkDepth) {
        children.reserve(node.children.size());
        for (const auto &child : node.children)
            children.push_back(copyIn(*child, level + 1));
    }
    return std::make_shared<DevToolsNode>(node.id, node.type, node.name, node.props, node.task, std::move(children),
                                          node.depth);
}

// Counts the node itself plus its children's counts: a root with two leaves gives 1 + 1 + 1 = 3.
// The depth limit is the one copyIn uses, so the count matches the size of a copy.
std::size_t sizeIn(const DevToolsNode &node, int level) {
    std::size_t size = 1;
    if (level < maxWalkDepth) {
        for (const auto &child : node.children)
            size += sizeIn(*child, level + 1);
    }
    return size;
}

nlohmann::json encodeIn(const DevToolsNode &node, int level) {
    nlohmann::json props = nlohmann::json::object();
    for (const auto &[key, value] : node.props)
        props[key] = value.encode();
    nlohmann::json children = nlohmann::json::array();
    if (level < maxWalkDepth) {
        for (const auto &child : node.children)
            children.push_back(encodeIn(*child, level + 1));
    }
    nlohmann::json out = {{"id", node.id},
                          {"type", std::string(nodeTypeRawValue(node.type))},
                          {"name", node.name},
                          {"props", std::move(props)}};
    if (node.task)
        out["task"] = node.task->encode();
    // Written even when empty, because decodeNode requires the array; the task, by contrast, is
    // left out when unset.
    out["children"] = std::move(children);
    // The stored depth is written as it is, not worked out from the level of the walk.
    out["depth"] = node.depth;
    return out;
}

} // namespace

std::string_view nodeTypeRawValue(QuenlarkNodeType type) {
    for (const auto &[value, name] : nodeTypeNames) {
        if (value == type)
            return name;
    }
    // Reached only for a value that has no row in the table.
    return "unknown";
}

// Matches the exact text, case included. An unlisted name gives nullopt so that the caller chooses
// the fallback; decodeNode falls back to unknown.
std::optional<QuenlarkNodeType> nodeTypeFromRawValue(std::string_view text) {
    for (const auto &[value, name] : nodeTypeNames) {
        if (name == text)
            return value;
    }
    return std::nullopt;
}

std::expected<DevToolsTaskInfo, DecodingError> DevToolsTaskInfo::decode(const nlohmann::json &json,
                                                                        const CodingPath &path) {
    auto c = KeyedContainer::make(json, path);
    if (!c)
        return std::unexpected(c.error());
    DevToolsTaskInfo info;
    auto nodeId = c->decodeString("nodeId");
    if (!nodeId)
        return std::unexpected(nodeId.error());
    info.nodeId = std::move(*nodeId);
    auto kind = c->decodeString("kind");
    if (!kind)
        return std::unexpected(kind.error());
    info.kind = std::move(*kind);
    // Each pair holds a JSON key and a pointer to the member it fills, so the three optional texts
    // share one read and one error path. Copying the pair is harmless, as the pointer still leads
    // into info.
    for (auto [key, field] : {std::pair{"agent", &info.agent}, std::pair{"label", &info.label},
                              std::pair{"outputTableName", &info.outputTableName}}) {
        auto text = c->decodeStringIfPresent(key);
        if (!text)
            return std::unexpected(text.error());
        *field = std::move(*text);
    }
    auto iteration = c->decodeInt64IfPresent("iteration");
    if (!iteration)
        return std::unexpected(iteration.error());
    info.iteration = *iteration;
    return info;
}

nlohmann::json DevToolsTaskInfo::encode() const {
    nlohmann::json out = {{"nodeId", nodeId}, {"kind", kind}};
    if (agent)
        out["agent"] = *agent;
    if (label)
        out["label"] = *label;
    if (outputTableName)
        out["outputTableName"] = *outputTableName;
    if (iteration)
        out["iteration"] = *iteration;
    return out;
}

std::expected<DevToolsNodePtr, DecodingError> DevToolsNode::decode(const nlohmann::json &json, const CodingPath &path) {
    return decodeNode(json, path, 0);
}

// Because these wrappers start at level 0, the depth limit counts from the node the call is made
// on, not from the root of its tree.
nlohmann::json DevToolsNode::encode() const { return encodeIn(*this, 0); }
DevToolsNode *DevToolsNode::find(std::int64_t nodeId) { return findIn(*this, nodeId, 0); }
DevToolsNode *DevToolsNode::parent(std::int64_t nodeId) { return parentIn(*this, nodeId, 0); }
bool DevToolsNode::removeDescendant(std::int64_t nodeId) { return removeIn(*this, nodeId, 0); }
DevToolsNodePtr DevToolsNode::deepCopy() const { return copyIn(*this, 0); }
std::size_t DevToolsNode::subtreeSize() const { return sizeIn(*this, 0); }

} // namespace Quenlark
