// The dev-tools records as the engine sends them: event forms and their
// error texts, node trees and delta application, the run-state record and its
// labels, the output, diff and rewind results, and the client errors.

#include "devtools/DevToolsClientError.h"
#include "devtools/DevToolsEvent.h"
#include "devtools/DevToolsJumpResult.h"
#include "devtools/NodeDiffBundle.h"
#include "devtools/NodeOutputResponse.h"

#include <nlohmann/json.hpp>

#include <gtest/gtest.h>

namespace devtoolsrecordstest {

using namespace Quenlark;
using nlohmann::json;

namespace {

json treeNode(std::int64_t id, json children = json::array(), json extra = json::object()) {
    json out = {{"id", id},
                {"type", "task"},
                {"name", "n" + std::to_string(id)},
                {"props", json::object()},
                {"children", children},
                {"depth", 0}};
    out.update(extra);
    return out;
}

json snapshotFields() { return {{"runId", "r"}, {"frameNo", 1}, {"seq", 2}, {"root", treeNode(1)}}; }

// "ok <kind>" or "error: <description>".
std::string decodeEvent(const json &value) {
    auto event = DevToolsEvent::decode(value);
    if (!event)
        return "error: " + event.error().debugDescription();
    if (event->snapshot())
        return "snapshot v" + std::to_string(event->snapshot()->version) + " seq " +
               std::to_string(event->snapshot()->seq);
    if (event->delta())
        return "delta " + std::to_string(event->delta()->ops.size()) + " ops";
    return "gap " + std::to_string(event->gapResync()->fromSeq) + "-" + std::to_string(event->gapResync()->toSeq);
}

std::vector<std::int64_t> childIds(const DevToolsNodePtr &root) {
    std::vector<std::int64_t> ids;
    for (const auto &child : root->children)
        ids.push_back(child->id);
    return ids;
}

} // namespace

TEST(DevToolsEventForms, DecodingTable) {
    json flatSnapshot = snapshotFields();
    flatSnapshot["type"] = "snapshot";
    json flatV5 = flatSnapshot;
    flatV5["version"] = 5;
    json bigSeq = flatSnapshot;
    bigSeq["seq"] = 9007199254740993LL;
    json stringSeq = flatSnapshot;
    stringSeq["seq"] = "5";
    json extraKeys = flatSnapshot;
    extraKeys["whatever"] = {{"x", 1}};
    const json emptyDelta = {{"baseSeq", 1}, {"seq", 2}, {"ops", json::array()}};
    struct Case {
        const char *name;
        json input;
        std::string expected;
    };
    const std::vector<Case> cases = {
        {"kind wins over type", {{"kind", "delta"}, {"type", "snapshot"}, {"delta", emptyDelta}}, "delta 0 ops"},
        {"null kind falls to type",
         {{"kind", nullptr}, {"type", "gapResync"}, {"fromSeq", 3}, {"toSeq", 9}},
         "gap 3-9"},
        {"kind of another type",
         {{"kind", 7}, {"type", "gapResync"}, {"fromSeq", 3}, {"toSeq", 9}},
         "error: Expected to decode"},
        {"kind is case-sensitive", {{"kind", "Snapshot"}}, "error: Unknown DevToolsEvent kind: Snapshot"},
        {"unknown type", {{"type", "frame"}}, "error: Unknown DevToolsEvent type: frame"},
        {"neither", {{"version", 1}}, "error: Expected either 'kind' or 'type' in DevToolsEvent"},
        {"flat without version", flatSnapshot, "snapshot v1 seq 2"},
        {"version kept", flatV5, "snapshot v5 seq 2"},
        {"seq beyond 2^53 stays exact", bigSeq, "snapshot v1 seq 9007199254740993"},
        {"seq as text", stringSeq, "error: Expected to decode"},
        {"unknown keys ignored", extraKeys, "snapshot v1 seq 2"},
        {"missing payload", {{"kind", "delta"}}, "error: No value associated with key \"delta"},
        {"delta without ops",
         {{"kind", "delta"}, {"delta", {{"baseSeq", 1}, {"seq", 2}}}},
         "error: No value associated with key \"ops"},
        {"addNode without index",
         {{"kind", "delta"},
          {"delta",
           {{"baseSeq", 1}, {"seq", 2}, {"ops", {{{"op", "addNode"}, {"parentId", 1}, {"node", treeNode(2)}}}}}}},
         "error: No value associated with key \"index"},
        {"unknown op",
         {{"kind", "delta"}, {"delta", {{"baseSeq", 1}, {"seq", 2}, {"ops", {{{"op", "moveNode"}, {"id", 1}}}}}}},
         "error: Unknown delta op: moveNode"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        const std::string got = decodeEvent(c.input);
        if (c.expected.starts_with("error: ") && got.starts_with("error: ")) {
            EXPECT_NE(got.find(c.expected.substr(7)), std::string::npos) << got;
        } else
            EXPECT_EQ(got, c.expected);
    }
}

TEST(DevToolsEventForms, EncodingIsNestedAndRoundTrips) {
    json fields = snapshotFields();
    fields["version"] = 3;
    auto snapshot = DevToolsSnapshot::decode(fields);
    ASSERT_TRUE(snapshot);
    const json encoded = DevToolsEvent{*snapshot}.encode();
    EXPECT_EQ(encoded["version"], 1);
    EXPECT_EQ(encoded["kind"], "snapshot");
    EXPECT_EQ(encoded["snapshot"]["version"], 3);
    EXPECT_FALSE(encoded.contains("type"));
    EXPECT_FALSE(encoded["snapshot"].contains("runState"));

    const json task = {
        {"kind", "delta"},
        {"delta",
         {{"baseSeq", 1},
          {"seq", 2},
          {"ops", {{{"op", "updateTask"}, {"id", 4}}, {{"op", "updateTask"}, {"id", 4}, {"task", nullptr}}}}}}};
    auto event = DevToolsEvent::decode(task);
    ASSERT_TRUE(event);
    const json again = event->encode();
    EXPECT_EQ(again["delta"]["ops"][0]["task"], nullptr);
    EXPECT_EQ(again["delta"]["ops"][0], again["delta"]["ops"][1]);
    auto back = DevToolsEvent::decode(again);
    ASSERT_TRUE(back);
    EXPECT_EQ(back->delta()->ops, event->delta()->ops);
}

TEST(DevToolsTree, NodeDecoding) {
    struct Case {
        const char *name;
        json input;
        std::optional<QuenlarkNodeType> type; // none: fails
    };
    json noChildren = treeNode(1);
    noChildren.erase("children");
    json noDepth = treeNode(1);
    noDepth.erase("depth");
    const std::vector<Case> cases = {
        {"merge-queue", treeNode(1, json::array(), {{"type", "merge-queue"}}), QuenlarkNodeType::mergeQueue},
        {"camel case is not a wire name", treeNode(1, json::array(), {{"type", "mergeQueue"}}),
         QuenlarkNodeType::unknown},
        {"type as a number", treeNode(1, json::array(), {{"type", 3}}), std::nullopt},
        {"no children", noChildren, std::nullopt},
        {"no depth", noDepth, std::nullopt},
        {"empty children", treeNode(1), QuenlarkNodeType::task},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        auto decoded = DevToolsNode::decode(c.input);
        ASSERT_EQ(decoded.has_value(), c.type.has_value());
        if (decoded) {
            EXPECT_EQ((*decoded)->type, *c.type);
        }
    }
    // Nesting deeper than the reader's limit is refused, not recursed into.
    json deep = treeNode(0);
    for (int i = 1; i < 300; ++i)
        deep = treeNode(i, json::array({deep}));
    EXPECT_FALSE(DevToolsNode::decode(deep));
}

TEST(DevToolsTree, DeltaApplication) {
    using Op = DevToolsDeltaOp;
    auto makeTree = [] {
        return *DevToolsNode::decode(
            treeNode(1, {treeNode(2), treeNode(3), treeNode(4)}, {{"props", {{"state", "running"}, {"label", "x"}}}}));
    };
    auto leaf = [](std::int64_t id) { return *DevToolsNode::decode(treeNode(id)); };
    using Error = ApplyDeltaError;
    struct Case {
        const char *name;
        bool empty;
        std::vector<Op> ops;
        std::optional<Error> error;
        std::vector<std::int64_t> children; // of the root afterwards (when any)
    };
    const std::vector<Case> cases = {
        {"root from nothing", true, {Op{Op::AddNode{-1, 0, leaf(9)}}}, std::nullopt, {}},
        {"no root at index 1", true, {Op{Op::AddNode{-1, 1, leaf(9)}}}, Error{Error::Kind::unknownParent, -1}, {}},
        {"no root for parent 4", true, {Op{Op::AddNode{4, 0, leaf(9)}}}, Error{Error::Kind::unknownParent, 4}, {}},
        {"append at count", false, {Op{Op::AddNode{1, 3, leaf(9)}}}, std::nullopt, {2, 3, 4, 9}},
        {"past the end",
         false,
         {Op{Op::AddNode{1, 4, leaf(9)}}},
         Error{Error::Kind::indexOutOfBounds, 1, 4, 3},
         {2, 3, 4}},
        {"negative index",
         false,
         {Op{Op::AddNode{1, -1, leaf(9)}}},
         Error{Error::Kind::indexOutOfBounds, 1, -1, 3},
         {2, 3, 4}},
        {"unknown node", false, {Op{Op::RemoveNode{42}}}, Error{Error::Kind::unknownNode, 42}, {2, 3, 4}},
        {"partial application",
         false,
         {Op{Op::UpdateProps{3, {{"state", JSONValue::string("done")}}}}, Op{Op::RemoveNode{42}},
          Op{Op::AddNode{1, 0, leaf(9)}}},
         Error{Error::Kind::unknownNode, 42},
         {2, 3, 4}},
        {"unknown task node",
         false,
         {Op{Op::UpdateTask{42, std::nullopt}}},
         Error{Error::Kind::unknownNode, 42},
         {2, 3, 4}},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        DevToolsNodePtr root = c.empty ? nullptr : makeTree();
        auto result = DevToolsDelta::applyAll(c.ops, root);
        if (c.error) {
            ASSERT_FALSE(result);
            EXPECT_EQ(result.error(), *c.error) << result.error().description();
        } else {
            ASSERT_TRUE(result);
            ASSERT_TRUE(*result);
        }
        if (!c.empty) {
            EXPECT_EQ(childIds(root), c.children);
        }
    }
    // The props change before the failing edit stays.
    DevToolsNodePtr root = makeTree();
    (void)DevToolsDelta::applyAll(
        {Op{Op::UpdateProps{3, {{"state", JSONValue::string("done")}}}}, Op{Op::RemoveNode{42}}}, root);
    EXPECT_EQ(*root->find(3)->props["state"].asString(), "done");

    // Merge: named keys set (null kept as null), others stay.
    auto merged = DevToolsDelta::apply(
        Op{Op::UpdateProps{1, {{"state", JSONValue::string("finished")}, {"label", JSONValue::null()}}}}, root);
    ASSERT_TRUE(merged);
    EXPECT_EQ(*root->props["state"].asString(), "finished");
    EXPECT_TRUE(root->props.at("label").isNull());

    // Removing the root empties the tree; a new root can follow.
    auto emptied = DevToolsDelta::apply(Op{Op::RemoveNode{1}}, root);
    ASSERT_TRUE(emptied);
    EXPECT_EQ(*emptied, nullptr);
    EXPECT_EQ((*DevToolsDelta::apply(Op{Op::ReplaceRoot{leaf(7)}}, nullptr))->id, 7);

    // Duplicate ids: find and parent see B (under A), removal takes C (direct child).
    auto dup = *DevToolsNode::decode(treeNode(
        1, {treeNode(5, {treeNode(7, json::array(), {{"name", "B"}})}), treeNode(7, json::array(), {{"name", "C"}})}));
    EXPECT_EQ(dup->find(7)->name, "B");
    EXPECT_EQ(dup->parent(7)->id, 5);
    ASSERT_TRUE(DevToolsDelta::apply(Op{Op::RemoveNode{7}}, dup));
    EXPECT_EQ(childIds(dup), (std::vector<std::int64_t>{5}));

    // A deep copy shares nothing changeable.
    auto source = makeTree();
    auto copy = source->deepCopy();
    copy->find(2)->props["state"] = JSONValue::string("failed");
    EXPECT_EQ(source->find(2)->props.count("state"), 0u);
}

TEST(RunStateRecord, TolerantReading) {
    struct Case {
        const char *name;
        json input;
        std::string expected; // "field=value" of the field under test, or "fails"
    };
    auto read = [](const json &input, const std::string &field) -> std::string {
        auto state = RunStateView::decode(input);
        if (!state)
            return "fails";
        auto show = [](const std::optional<std::int64_t> &v) { return v ? std::to_string(*v) : "absent"; };
        if (field == "runId")
            return state->runId;
        if (field == "computedAt")
            return "[" + state->computedAt + "]";
        if (field == "engineAt")
            return show(state->engineHeartbeatAtMs);
        if (field == "viewersAt")
            return show(state->viewersHeartbeatAtMs);
        return state->viewersHeartbeatAtISO8601.value_or("absent");
    };
    const json base = {{"state", "running"}};
    auto with = [&](json extra) {
        json out = base;
        out.update(extra);
        return out;
    };
    struct Row {
        const char *name;
        json input;
        const char *field;
        std::string expected;
    };
    const std::vector<Row> rows = {
        {"snake run id", with({{"run_id", "r1"}}), "runId", "r1"},
        {"null camel falls to snake", with({{"runId", nullptr}, {"run_id", "r1"}}), "runId", "r1"},
        {"no run id", base, "runId", "fails"},
        {"run id of the wrong type", with({{"runId", 42}, {"run_id", "r1"}}), "runId", "fails"},
        {"no computedAt", with({{"runId", "r"}}), "computedAt", "[]"},
        {"digits as text", with({{"runId", "r"}, {"engineHeartbeatAtMs", "1714"}}), "engineAt", "1714"},
        {"fraction truncated", with({{"runId", "r"}, {"engineHeartbeatAtMs", 1714.9}}), "engineAt", "1714"},
        {"unusable text falls to snake",
         with({{"runId", "r"}, {"engineHeartbeatAtMs", "soon"}, {"engine_heartbeat_at_ms", 5}}), "engineAt", "5"},
        {"a boolean", with({{"runId", "r"}, {"engineHeartbeatAtMs", true}}), "engineAt", "absent"},
        {"plus sign", with({{"runId", "r"}, {"engineHeartbeatAtMs", "+7"}}), "engineAt", "7"},
        {"leading space", with({{"runId", "r"}, {"engineHeartbeatAtMs", " 7"}}), "engineAt", "absent"},
        {"older ui key", with({{"runId", "r"}, {"uiHeartbeatAtMs", 99}}), "viewersAt", "99"},
        {"snake before ui", with({{"runId", "r"}, {"viewers_heartbeat_at_ms", 98}, {"uiHeartbeatAtMs", 99}}),
         "viewersAt", "98"},
        {"ui iso text", with({{"runId", "r"}, {"ui_heartbeat_at", "2025-03-01T09:30:15Z"}}), "viewersIso",
         "2025-03-01T09:30:15Z"},
        {"iso of the wrong type", with({{"runId", "r"}, {"engineHeartbeatAt", 17}}), "runId", "fails"},
    };
    for (const auto &row : rows) {
        SCOPED_TRACE(row.name);
        EXPECT_EQ(read(row.input, row.field), row.expected);
    }
    auto state = RunStateView::decode(
        with({{"runId", "r"}, {"blocked", {{"kind", "approval"}}}, {"engineHeartbeatMs", "1000"}}));
    ASSERT_TRUE(state);
    auto again = RunStateView::decode(state->encode());
    ASSERT_TRUE(again);
    EXPECT_EQ(*again, *state);
}

TEST(RunStateRecord, Labels) {
    using Date = RunStateView::Date;
    EXPECT_EQ(RunStateView::heartbeatDate(1500, "garbage"), Date(std::chrono::milliseconds(1500)));
    EXPECT_EQ(RunStateView::heartbeatDate(std::nullopt, "2025-03-01T09:30:15Z"),
              Date(std::chrono::seconds(1740821415)));
    EXPECT_EQ(RunStateView::heartbeatDate(std::nullopt, "2025-03-01T09:30:15.250+01:00"),
              Date(std::chrono::milliseconds(1740817815250)));
    EXPECT_EQ(RunStateView::heartbeatDate(std::nullopt, "2025-03-01 09:30:15Z"), std::nullopt);
    EXPECT_EQ(RunStateView::heartbeatDate(std::nullopt, ""), std::nullopt);

    const std::vector<std::pair<std::string, std::string>> states = {{"waiting-approval", "Waiting Approval"},
                                                                     {"RUNNING", "Running"},
                                                                     {"", ""},
                                                                     {"waiting--on-event", "Waiting On Event"}};
    for (const auto &[state, label] : states) {
        RunStateView view;
        view.state = state;
        EXPECT_EQ(view.stateLabel(), label);
    }
    auto label = [](json reason) { return RunStateView::blockedLabel(*JSONValue::decode(reason)); };
    EXPECT_EQ(label({{"kind", "approval"}, {"nodeId", "gate"}}), "Waiting approval (gate)");
    EXPECT_EQ(label({{"kind", "approval"}, {"nodeId", 12}}), "Waiting approval");
    EXPECT_EQ(label({{"kind", "approval"}, {"nodeId", ""}}), "Waiting approval ()");
    EXPECT_EQ(label({{"kind", "db-lock"}}), "DB lock");
    EXPECT_EQ(label({{"kind", "disk-full"}}), "disk full");
    EXPECT_EQ(label("approval"), std::nullopt);
    EXPECT_EQ(label(json::object()), std::nullopt);
}

TEST(DevToolsResults, OutputDiffAndJump) {
    auto output = NodeOutputResponse::decode({{"status", "pending"}, {"partial", {{"a", 1}}}});
    ASSERT_TRUE(output);
    EXPECT_FALSE(output->row);
    EXPECT_EQ(output->encode()["row"], nullptr);
    EXPECT_EQ(output->encode()["partial"], json({{"a", 1}}));
    auto rowArray = NodeOutputResponse::decode({{"status", "produced"}, {"row", json::array()}});
    ASSERT_FALSE(rowArray);
    EXPECT_EQ(rowArray.error().debugDescription(), "row must decode to a JSON object or null");
    EXPECT_FALSE(NodeOutputResponse::decode({{"status", "running"}}));
    EXPECT_FALSE(NodeOutputResponse::decode(
        {{"status", "produced"},
         {"schema", {{"fields", {{{"name", "d"}, {"type", "date"}, {"optional", false}, {"nullable", false}}}}}}}));
    auto schema = NodeOutputResponse::decode({{"status", "produced"},
                                              {"schema",
                                               {{"fields",
                                                 {{{"name", "e"},
                                                   {"type", "string"},
                                                   {"optional", true},
                                                   {"nullable", false},
                                                   {"enum", {1, "a", nullptr}}}}}}}});
    ASSERT_TRUE(schema);
    EXPECT_EQ(schema->schema->fields[0].enumValues->size(), 3u);

    auto patch = [](json extra) {
        json p = {{"path", "b.txt"}, {"operation", "modify"}, {"diff", ""}};
        p.update(extra);
        return *NodeDiffPatch::decode(p);
    };
    EXPECT_EQ(patch({{"operation", "copy"}}).operation, NodeDiffPatch::Operation::unknown);
    EXPECT_EQ(patch({{"operation", "delete"}}).operation, NodeDiffPatch::Operation::remove);
    EXPECT_EQ(patch({{"oldPath", "a.txt"}}).id(), "a.txt->b.txt");
    EXPECT_EQ(patch({{"oldPath", "b.txt"}}).id(), "b.txt");
    EXPECT_EQ(patch({{"oldPath", ""}}).id(), "b.txt");
    EXPECT_TRUE(patch({{"binaryContent", ""}}).isBinary());
    EXPECT_TRUE(patch({{"diff", "Binary files a/x and b/x differ\n"}}).isBinary());
    EXPECT_FALSE(patch({{"diff", "binary files differ\n"}}).isBinary());

    auto jump = [](json input) { return DevToolsJumpResult::decode(input); };
    EXPECT_EQ(jump({{"ok", false}})->newFrameNo, std::nullopt);
    EXPECT_EQ(jump({{"ok", true}, {"audit_row_id", "b"}})->auditRowId, "b");
    EXPECT_EQ(jump({{"ok", true}, {"auditRowId", "a"}, {"audit_row_id", "b"}})->auditRowId, "a");
    EXPECT_FALSE(jump({{"ok", true}, {"durationMs", "12"}}));
}

TEST(DevToolsClientErrors, CodesMessagesAndHints) {
    using Case = DevToolsClientError::Case;
    struct Row {
        const char *code;
        std::optional<std::string> message;
        std::string userMessage;
    };
    const std::vector<Row> rows = {
        {"RunNotFound", std::nullopt, "Run not found: RunNotFound"},
        {"RunNotFound", "run-42", "Run not found: run-42"},
        {"NodeNotFound", std::nullopt, "Node not found: unknown"},
        {"FrameOutOfRange", "12", "Frame out of range: 12"},
        {"FrameOutOfRange", " 12", "Frame out of range: -1"},
        {"FrameOutOfRange", "12.0", "Frame out of range: -1"},
        {"FrameOutOfRange", "frame 12", "Frame out of range: -1"},
        {"FrameOutOfRange", std::nullopt, "Frame out of range: -1"},
        {"InvalidFrameNo", "+7", "Invalid frame number: 7"},
        {"InvalidFrameNo", "seven", "Invalid frame number"},
        {"PayloadTooLarge", "payload 52428800 bytes > limit", "Output payload is too large (52428800 bytes)."},
        {"PayloadTooLarge", "size -3", "Output payload is too large."},
        {"PayloadTooLarge", "limit exceeded", "Output payload is too large."},
        {"IterationNotFound", "iteration 4 of node x", "Iteration not found: 4"},
        {"IterationNotFound", "iteration x-2", "Iteration not found."},
        {"IterationNotFound", "a-b", "Iteration not found."},
        {"InvalidIteration", "--5", "Invalid iteration"},
        {"runNotFound", std::nullopt, "Unknown error: runNotFound"},
        {"UnsupportedSandbox", "", "This run uses a sandbox that cannot be rewound."},
        {"UnsupportedSandbox", "sandbox X is read-only", "sandbox X is read-only"},
        {"BackpressureDisconnect", std::nullopt, "Disconnected due to backpressure"},
    };
    for (const auto &row : rows) {
        SCOPED_TRACE(std::string(row.code) + " / " + row.message.value_or("(none)"));
        EXPECT_EQ(DevToolsClientError(row.code, row.message).userMessage(), row.userMessage);
    }
    EXPECT_EQ(DevToolsClientError("IterationNotFound", "a-b").number(), -1);
    EXPECT_EQ(DevToolsClientError("IterationNotFound", "iteration x-2").number(), -2);
    EXPECT_EQ(DevToolsClientError("runNotFound", std::nullopt).recoveryHint(), std::nullopt);
    EXPECT_EQ(DevToolsClientError("Busy", std::nullopt).recoveryHint(),
              "Wait for the current rewind to finish and retry.");

    EXPECT_EQ(DevToolsClientError::fromMessage("x error.Busy; error.RateLimited")->kind(), Case::rateLimited);
    EXPECT_EQ(DevToolsClientError::fromMessage("request failed: error.DiffTooLarge (limit exceeded)")->kind(),
              Case::diffTooLarge);
    EXPECT_EQ(DevToolsClientError::fromMessage("error.busy"), std::nullopt);
    EXPECT_EQ(DevToolsClientError::fromMessage("error.Foo"), std::nullopt);
    EXPECT_EQ(DevToolsClientError::fromMessage("it ends in error."), std::nullopt);

    EXPECT_EQ(DevToolsClientError::networkError({-1004, "refused"}),
              DevToolsClientError::networkError({-1004, "other"}));
    EXPECT_NE(DevToolsClientError("IterationNotFound", "-1"), DevToolsClientError("IterationNotFound", "-2"));
}

} // namespace devtoolsrecordstest
