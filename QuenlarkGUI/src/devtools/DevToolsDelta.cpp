/*
 * Converts tree edits between JSON and typed ops and applies them to a node tree. Decoding stops
 * at the first problem and returns an error carrying the path to it, so a delta is decoded whole
 * or not at all. apply performs one op and returns the root to use from then on; applyAll feeds
 * each returned root into the next op. A null root stands for an empty tree and is a valid input
 * and result.
 */
#include "devtools/DevToolsDelta.h"

#include "foundation/KeyedContainer.h"

#include <nlohmann/json.hpp>

namespace Quenlark {

namespace {

template <typename T> using Decoded = std::expected<T, DecodingError>;

// Tells a missing key from an explicit null, so the error says which of the two the sender
// produced.
Decoded<DevToolsNodePtr> nodeAt(const KeyedContainer &c, std::string_view key) {
    const nlohmann::json *value = c.find(key);
    if (!value)
        return std::unexpected(DecodingError::keyNotFound(c.pathFor(key)));
    if (value->is_null())
        return std::unexpected(DecodingError::valueNotFound(c.pathFor(key), "DevToolsNode"));
    return DevToolsNode::decode(*value, c.pathFor(key));
}

Decoded<JSONProps> propsAt(const KeyedContainer &c, std::string_view key) {
    auto value = c.decodeJSONValue(key);
    if (!value)
        return std::unexpected(value.error());
    if (const auto *object = value->asObject())
        return *object;
    return std::unexpected(DecodingError::typeMismatch(c.pathFor(key), "Dictionary", jsonTypeNameOf(*c.find(key))));
}

nlohmann::json encodeProps(const JSONProps &props) {
    // Starts as an object because a default json value is null: empty props must encode as {},
    // which propsAt can read back.
    nlohmann::json out = nlohmann::json::object();
    for (const auto &[key, value] : props)
        out[key] = value.encode();
    return out;
}

} // namespace

// Reads "op" first, then the fields that op needs, returning the first failure. A new op type
// needs a branch here as well as in encode, operator== and apply.
Decoded<DevToolsDeltaOp> DevToolsDeltaOp::decode(const nlohmann::json &json, const CodingPath &path) {
    auto c = KeyedContainer::make(json, path);
    if (!c)
        return std::unexpected(c.error());
    auto op = c->decodeString("op");
    if (!op)
        return std::unexpected(op.error());
    if (*op == "addNode") {
        auto parentId = c->decodeInt64("parentId");
        if (!parentId)
            return std::unexpected(parentId.error());
        auto index = c->decodeInt64("index");
        if (!index)
            return std::unexpected(index.error());
        auto node = nodeAt(*c, "node");
        if (!node)
            return std::unexpected(node.error());
        return DevToolsDeltaOp{AddNode{*parentId, *index, std::move(*node)}};
    }
    if (*op == "removeNode") {
        auto id = c->decodeInt64("id");
        if (!id)
            return std::unexpected(id.error());
        return DevToolsDeltaOp{RemoveNode{*id}};
    }
    if (*op == "updateProps") {
        auto id = c->decodeInt64("id");
        if (!id)
            return std::unexpected(id.error());
        auto props = propsAt(*c, "props");
        if (!props)
            return std::unexpected(props.error());
        return DevToolsDeltaOp{UpdateProps{*id, std::move(*props)}};
    }
    if (*op == "updateTask") {
        auto id = c->decodeInt64("id");
        if (!id)
            return std::unexpected(id.error());
        std::optional<DevToolsTaskInfo> task;
        // An absent and a null task both decode to an empty optional, which apply uses to clear
        // the node's task.
        if (!c->isAbsentOrNull("task")) {
            auto decoded = DevToolsTaskInfo::decode(*c->find("task"), c->pathFor("task"));
            if (!decoded)
                return std::unexpected(decoded.error());
            task = std::move(*decoded);
        }
        return DevToolsDeltaOp{UpdateTask{*id, std::move(task)}};
    }
    if (*op == "replaceRoot") {
        auto node = nodeAt(*c, "node");
        if (!node)
            return std::unexpected(node.error());
        return DevToolsDeltaOp{ReplaceRoot{std::move(*node)}};
    }
    // An unknown op is an error, not skipped, since the ops after it may rely on the change it
    // would have made.
    return std::unexpected(DecodingError::dataCorrupted(c->pathFor("op"), "Unknown delta op: " + *op));
}

nlohmann::json DevToolsDeltaOp::encode() const {
    // The lambda names its return type so that each braced list of key and value pairs becomes a
    // json object. The node of an addNode or replaceRoot op is dereferenced here and must not be
    // null.
    return std::visit(
        [](const auto &op) -> nlohmann::json {
            using T = std::decay_t<decltype(op)>;
            if constexpr (std::is_same_v<T, AddNode>)
                return {{"op", "addNode"}, {"parentId", op.parentId}, {"index", op.index}, {"node", op.node->encode()}};
            else if constexpr (std::is_same_v<T, RemoveNode>)
                return {{"op", "removeNode"}, {"id", op.id}};
            else if constexpr (std::is_same_v<T, UpdateProps>)
                return {{"op", "updateProps"}, {"id", op.id}, {"props", encodeProps(op.props)}};
            else if constexpr (std::is_same_v<T, UpdateTask>)
                return {{"op", "updateTask"}, {"id", op.id}, {"task", op.task ? op.task->encode() : nullptr}};
            else
                return {{"op", "replaceRoot"}, {"node", op.node->encode()}};
        },
        value);
}

bool operator==(const DevToolsDeltaOp &a, const DevToolsDeltaOp &b) {
    // Guards the std::get below, which throws when the variants hold different alternatives.
    if (a.value.index() != b.value.index())
        return false;
    return std::visit(
        [&](const auto &left) {
            using T = std::decay_t<decltype(left)>;
            const T &right = std::get<T>(b.value);
            if constexpr (std::is_same_v<T, DevToolsDeltaOp::AddNode>)
                return left.parentId == right.parentId && left.index == right.index && sameNode(left.node, right.node);
            else if constexpr (std::is_same_v<T, DevToolsDeltaOp::RemoveNode>)
                return left.id == right.id;
            else if constexpr (std::is_same_v<T, DevToolsDeltaOp::UpdateProps>)
                return left.id == right.id && left.props == right.props;
            else if constexpr (std::is_same_v<T, DevToolsDeltaOp::UpdateTask>)
                return left.id == right.id && left.task == right.task;
            else
                return sameNode(left.node, right.node);
        },
        a.value);
}

// `id` is the parent's id for unknownParent and indexOutOfBounds, and the target's own id for
// unknownNode. A bad insert reads, for example, "indexOutOfBounds(parentId: 4, index: 7,
// childCount: 2)".
std::string ApplyDeltaError::description() const {
    switch (kind) {
    case Kind::unknownParent: return "unknownParent(" + std::to_string(id) + ")";
    case Kind::unknownNode: return "unknownNode(" + std::to_string(id) + ")";
    case Kind::indexOutOfBounds:
        return "indexOutOfBounds(parentId: " + std::to_string(id) + ", index: " + std::to_string(index) +
               ", childCount: " + std::to_string(childCount) + ")";
    }
    return "unknown";
}

Decoded<DevToolsDelta> DevToolsDelta::decode(const nlohmann::json &json, const CodingPath &path) {
    auto c = KeyedContainer::make(json, path);
    if (!c)
        return std::unexpected(c.error());
    DevToolsDelta delta;
    auto version = c->decodeInt64IfPresent("version");
    if (!version)
        return std::unexpected(version.error());
    // Two layers: the expected reports a version that cannot be decoded, the optional inside it a
    // version that is not there, which counts as 1.
    delta.version = version->value_or(1);
    auto baseSeq = c->decodeInt64("baseSeq");
    if (!baseSeq)
        return std::unexpected(baseSeq.error());
    delta.baseSeq = *baseSeq;
    auto seq = c->decodeInt64("seq");
    if (!seq)
        return std::unexpected(seq.error());
    // baseSeq and seq are read but not compared with each other here.
    delta.seq = *seq;
    const CodingPath opsPath = c->pathFor("ops");
    auto opsArray = c->requiredArray("ops");
    if (!opsArray)
        return std::unexpected(opsArray.error());
    const nlohmann::json *ops = *opsArray;
    int position = 0;
    delta.ops.reserve(ops->size());
    for (const auto &element : *ops) {
        // The element's position goes into the path, so a bad third op is reported at index 2
        // under "ops".
        auto op = DevToolsDeltaOp::decode(element, appendingIndex(opsPath, position++));
        if (!op)
            return std::unexpected(op.error());
        delta.ops.push_back(std::move(*op));
    }
    return delta;
}

// The version is written even if the input had none, so such a delta encodes with version 1.
nlohmann::json DevToolsDelta::encode() const {
    nlohmann::json list = nlohmann::json::array();
    for (const auto &op : ops)
        list.push_back(op.encode());
    return {{"version", version}, {"baseSeq", baseSeq}, {"seq", seq}, {"ops", std::move(list)}};
}

// Edits the nodes reached through root in place and returns the root that is valid afterwards.
// That is the same root except when an op fills an empty tree, removes the root or replaces it, so
// callers must go on with the returned pointer.
std::expected<DevToolsNodePtr, ApplyDeltaError> DevToolsDelta::apply(const DevToolsDeltaOp &op, DevToolsNodePtr root) {
    using Error = ApplyDeltaError;
    return std::visit(
        [&](const auto &edit) -> std::expected<DevToolsNodePtr, ApplyDeltaError> {
            using T = std::decay_t<decltype(edit)>;
            if constexpr (std::is_same_v<T, DevToolsDeltaOp::AddNode>) {
                if (!root) {
                    // An empty tree has no parent to name, so parent -1 with index 0 means "become
                    // the root". In a tree that has a root, -1 is looked up like other ids.
                    if (edit.parentId == -1 && edit.index == 0)
                        return edit.node;
                    return std::unexpected(Error{Error::Kind::unknownParent, edit.parentId});
                }
                DevToolsNode *parent = root->find(edit.parentId);
                if (!parent)
                    return std::unexpected(Error{Error::Kind::unknownParent, edit.parentId});
                const auto count = static_cast<std::int64_t>(parent->children.size());
                // An index equal to the count appends: with 3 children, 3 is accepted and 4 fails.
                // The check must come before the insert, as an iterator past the end is undefined
                // behaviour.
                if (edit.index < 0 || edit.index > count)
                    return std::unexpected(Error{Error::Kind::indexOutOfBounds, edit.parentId, edit.index, count});
                parent->children.insert(parent->children.begin() + edit.index, edit.node);
                return root;
            } else if constexpr (std::is_same_v<T, DevToolsDeltaOp::RemoveNode>) {
                if (!root)
                    return std::unexpected(Error{Error::Kind::unknownNode, edit.id});
                // The root sits in no children list, so it is handled apart. The null pointer
                // returned is a success that leaves an empty tree, not an error.
                if (root->id == edit.id)
                    return DevToolsNodePtr();
                if (!root->removeDescendant(edit.id))
                    return std::unexpected(Error{Error::Kind::unknownNode, edit.id});
                return root;
            } else if constexpr (std::is_same_v<T, DevToolsDeltaOp::UpdateProps>) {
                DevToolsNode *node = root ? root->find(edit.id) : nullptr;
                if (!node)
                    return std::unexpected(Error{Error::Kind::unknownNode, edit.id});
                // Merges instead of replacing: {a: 1, b: 2} updated with {b: 3, c: 4} becomes {a:
                // 1, b: 3, c: 4}. Keys the op does not name stay, so this op cannot remove one.
                for (const auto &[key, value] : edit.props)
                    node->props[key] = value;
                return root;
            } else if constexpr (std::is_same_v<T, DevToolsDeltaOp::UpdateTask>) {
                DevToolsNode *node = root ? root->find(edit.id) : nullptr;
                if (!node)
                    return std::unexpected(Error{Error::Kind::unknownNode, edit.id});
                // Replaces the task as a whole; an empty one clears it.
                node->task = edit.task;
                return root;
            } else {
                // replaceRoot does not look at the old root, so it also works on an empty tree.
                // The branch has no type test: an op type added to the variant lands here until it
                // gets its own.
                return edit.node;
            }
        },
        op.value);
}

// Runs the ops in order, each on the result of the one before, so an op may address a node added
// earlier in the list. An empty list returns root unchanged.
std::expected<DevToolsNodePtr, ApplyDeltaError> DevToolsDelta::applyAll(const std::vector<DevToolsDeltaOp> &ops,
                                                                        DevToolsNodePtr root) {
    for (const auto &op : ops) {
        auto next = apply(op, std::move(root));
        // Stops at the first failing op and returns its error in place of a root. Changes that
        // earlier ops made to the nodes are not rolled back.
        if (!next)
            return next;
        root = std::move(*next);
    }
    return root;
}

} // namespace Quenlark
