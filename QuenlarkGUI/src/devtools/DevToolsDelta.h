#pragma once
// A delta of a run's node tree: the five edits and their application. Edits
// change the node objects of the tree in place; applyAll stops at the first
// failing edit and leaves the earlier ones applied (the store resyncs).

#include "devtools/DevToolsNode.h"

#include <variant>

namespace Quenlark {

struct DevToolsDeltaOp {
    struct AddNode {
        std::int64_t parentId;
        std::int64_t index;
        DevToolsNodePtr node;
    };
    struct RemoveNode {
        std::int64_t id;
    };
    struct UpdateProps {
        std::int64_t id;
        JSONProps props;
    };
    struct UpdateTask {
        std::int64_t id;
        std::optional<DevToolsTaskInfo> task;
    };
    struct ReplaceRoot {
        DevToolsNodePtr node;
    };
    std::variant<AddNode, RemoveNode, UpdateProps, UpdateTask, ReplaceRoot> value;

    static std::expected<DevToolsDeltaOp, DecodingError> decode(const nlohmann::json &json,
                                                                const CodingPath &path = {});
    nlohmann::json encode() const;
    // Same case, equal payloads; nodes by id.
    friend bool operator==(const DevToolsDeltaOp &a, const DevToolsDeltaOp &b);
};

// Why an edit could not be applied.
struct ApplyDeltaError {
    enum class Kind { unknownParent, unknownNode, indexOutOfBounds };
    Kind kind;
    std::int64_t id = 0; // the parent id (unknownParent, indexOutOfBounds) or node id
    std::int64_t index = 0;
    std::int64_t childCount = 0;

    // "unknownParent(4)", "indexOutOfBounds(parentId: 1, index: 4, childCount: 3)".
    std::string description() const;
    friend bool operator==(const ApplyDeltaError &, const ApplyDeltaError &) = default;
};

struct DevToolsDelta {
    std::int64_t version = 1;
    std::int64_t baseSeq = 0;
    std::int64_t seq = 0;
    std::vector<DevToolsDeltaOp> ops;

    static std::expected<DevToolsDelta, DecodingError> decode(const nlohmann::json &json, const CodingPath &path = {});
    nlohmann::json encode() const;

    // The root after one edit (null for an empty tree).
    static std::expected<DevToolsNodePtr, ApplyDeltaError> apply(const DevToolsDeltaOp &op, DevToolsNodePtr root);
    static std::expected<DevToolsNodePtr, ApplyDeltaError> applyAll(const std::vector<DevToolsDeltaOp> &ops,
                                                                    DevToolsNodePtr root);
};

} // namespace Quenlark
