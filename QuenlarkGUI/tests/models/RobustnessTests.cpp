// Outside JSON of any shape: every decoder answers with a value or an error,
// never a crash, and deep nesting stops at the reader's limit.

#include "models/Approval.h"
#include "models/ApprovalDecision.h"
#include "models/ChatBlock.h"
#include "models/CostReport.h"
#include "models/CronSchedule.h"
#include "models/HijackSession.h"
#include "models/Landing.h"
#include "models/LatencyMetrics.h"
#include "models/MemoryFact.h"
#include "models/ModelList.h"
#include "models/PelloryChange.h"
#include "models/QuenlarkAgent.h"
#include "models/QuenlarkIssue.h"
#include "models/QuenlarkPrompt.h"
#include "models/RunInspection.h"
#include "models/SQLResult.h"
#include "models/SQLTableSchema.h"
#include "models/ScoreRow.h"
#include "models/SearchResult.h"
#include "models/Snapshot.h"
#include "models/TokenMetrics.h"
#include "models/Workflow.h"
#include "models/WorkflowDAG.h"
#include "models/WorkflowLaunchField.h"
#include "models/Workspace.h"
#include "models/WorkspaceSnapshot.h"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <random>

using namespace Quenlark;

using nlohmann::json;

namespace {

// Keys of the models' vocabularies, so random objects hit the decoders' paths.
const std::vector<std::string> kKeys = {
    "id",          "runId",    "nodeId",      "status",        "summary",     "error",      "started",   "startedAtMs",
    "tasks",       "steps",    "run",         "role",          "content",     "itemId",     "attempt",   "timestampMs",
    "name",        "key",      "type",        "default",       "schema",      "properties", "anyOf",     "enum",
    "const",       "items",    "required",    "optional",      "graph",       "dag",        "edges",     "links",
    "nodes",       "vertices", "connections", "from",          "to",          "targets",    "xml",       "kind",
    "tag",         "props",    "children",    "fields",        "inputSchema", "input",      "entryTask", "ordinal",
    "outputTable", "roles",    "hasAuth",     "quenlark:task",
};

// Keys of the second set of engine models.
const std::vector<std::string> kRecordKeys = {
    "id",          "runId",        "run_id",         "nodeId",      "node_id",
    "iteration",   "attempt",      "status",         "action",      "decision",
    "requestedAt", "resolvedAt",   "score",          "scoredAtMs",  "scoredAt",
    "namespace",   "key",          "value",          "createdAtMs", "updatedAtMs",
    "frameNo",     "forks",        "number",         "title",       "author",
    "login",       "labels",       "assignees",      "comments",    "name",
    "displayName", "workspaceId",  "change_id",      "bookmarks",   "pattern",
    "cron",        "schedule",     "workflow",       "path",        "enabled",
    "error",       "launch",       "command",        "args",        "cwd",
    "engine",      "resume",       "supportsResume", "mode",        "columns",
    "rows",        "tableName",    "notnull",        "pk",          "snippetRanges",
    "content",     "byPeriod",     "label",          "count",       "totalInputTokens",
    "meanMs",      "totalCostUsd", "inputs",
};

// Draws everything from the one generator, so a seed replays the same values on a given standard
// library. The root has depth 0 and each container passes depth + 1 to its members. The key list
// must not be empty, because keys.size() - 1 would wrap around.
json randomValue(std::mt19937 &random, int depth, const std::vector<std::string> &keys = kKeys) {
    // From depth 5 on the draw ends at 5, which rules out arrays (6) and objects (7), so the
    // recursion stops. Kind 7 is handled by the default branch.
    std::uniform_int_distribution<int> kind(0, depth > 4 ? 5 : 7);
    switch (kind(random)) {
    case 0: return nullptr;
    // The comparison yields a bool, so the JSON holds true or false and not the numbers 0 and 1.
    case 1: return std::uniform_int_distribution<int>(0, 1)(random) == 1;
    case 2: return std::uniform_int_distribution<std::int64_t>(-5, 5)(random);
    case 3: return std::uniform_real_distribution<double>(-3, 3)(random);
    case 4: return keys[std::uniform_int_distribution<size_t>(0, keys.size() - 1)(random)];
    // Text with an arrow is one of the written forms of an edge, so it can get past the edge
    // parser's first checks.
    case 5: return " a -> b ";
    case 6: {
        json list = json::array();
        for (int i = std::uniform_int_distribution<int>(0, 3)(random); i > 0; --i)
            list.push_back(randomValue(random, depth + 1, keys));
        return list;
    }
    default: {
        json object = json::object();
        // Makes up to five draws, but a key drawn twice overwrites its earlier value, so the
        // object may end up with fewer members.
        for (int i = std::uniform_int_distribution<int>(0, 5)(random); i > 0; --i)
            object[keys[std::uniform_int_distribution<size_t>(0, keys.size() - 1)(random)]] =
                randomValue(random, depth + 1, keys);
        return object;
    }
    }
}

// Wraps the leaf in depth single-key objects: nested("x", 2, 1) gives {"x":{"x":1}}, and depth 0
// gives the leaf itself.
json nested(const char *key, int depth, json leaf) {
    json value = std::move(leaf);
    // Works from the inside out in a loop and moves each level into the next. Copying instead
    // would walk the whole chain again at each level.
    for (int i = 0; i < depth; ++i)
        value = json{{key, std::move(value)}};
    return value;
}

} // namespace

TEST(Robustness, RandomRepliesNeverCrashTheDecoders) {
    // The fixed seed makes a failing round repeatable. The standard fixes the engine's sequence
    // but not the distributions, so another standard library may build other replies.
    std::mt19937 random(2024);
    int decoded = 0;
    for (int round = 0; round < 4000; ++round) {
        const json reply = randomValue(random, 0);
        // has_value() adds 0 or 1, so the sum counts successes. An error is as acceptable as a
        // value in this test.
        decoded += RunSummary::decode(reply).has_value();
        decoded += RunInspection::decode(reply).has_value();
        decoded += ChatBlock::decode(reply).has_value();
        decoded += decodeModelList<ChatBlock>(reply).has_value();
        decoded += Workflow::decode(reply).has_value();
        decoded += QuenlarkAgent::decode(reply).has_value();
        decoded += WorkflowLaunchField::decode(reply).has_value();
        // A decoded graph is taken further: resolving edges must cope with whatever identifiers
        // the reply held, and the encoded graph must decode again. Equality is not compared here,
        // unlike in decodeAndRoundTrip.
        if (auto dag = WorkflowDAG::decode(reply)) {
            ++decoded;
            (void)dag->resolvedEdges();
            EXPECT_TRUE(WorkflowDAG::decode(dag->encode()).has_value());
        }
    }
    // Without this check, decoders that reject all input would pass.
    EXPECT_GT(decoded, 0);
}

// Decodes the reply as T; a record that decodes must decode again, unchanged,
// from what it encodes.
template <typename T> int decodeAndRoundTrip(const json &reply) {
    auto value = T::decode(reply);
    if (!value)
        return 0;
    auto again = T::decode(value->encode());
    EXPECT_TRUE(again.has_value()) << reply.dump();
    // EXPECT_TRUE lets the function go on after a failure, so the second result is tested before
    // it is dereferenced.
    if (again) {
        EXPECT_TRUE(*again == *value) << reply.dump() << " -> " << value->encode().dump();
    }
    // Counts the first decode, so a record that fails the round trip still adds 1 beside its
    // reported failure.
    return 1;
}

TEST(Robustness, RandomRecordsDecodeOrFailAndRoundTrip) {
    std::mt19937 random(77);
    int decoded = 0;
    for (int round = 0; round < 6000; ++round) {
        // Passes the record keys explicitly; the default list would seldom give these models the
        // members they look for.
        const json reply = randomValue(random, 0, kRecordKeys);
        decoded += decodeAndRoundTrip<Approval>(reply);
        decoded += decodeAndRoundTrip<ApprovalDecision>(reply);
        decoded += decodeAndRoundTrip<ScoreRow>(reply);
        decoded += decodeAndRoundTrip<QuenlarkPrompt>(reply);
        decoded += decodeAndRoundTrip<MemoryFact>(reply);
        decoded += decodeAndRoundTrip<Snapshot>(reply);
        decoded += decodeAndRoundTrip<Landing>(reply);
        decoded += decodeAndRoundTrip<QuenlarkIssue>(reply);
        decoded += decodeAndRoundTrip<Workspace>(reply);
        decoded += decodeAndRoundTrip<WorkspaceSnapshot>(reply);
        decoded += decodeAndRoundTrip<PelloryChange>(reply);
        decoded += decodeAndRoundTrip<CronSchedule>(reply);
        decoded += decodeAndRoundTrip<HijackSession>(reply);
        decoded += decodeAndRoundTrip<SQLResult>(reply);
        decoded += decodeAndRoundTrip<SQLTableSchema>(reply);
        decoded += decodeAndRoundTrip<SearchResult>(reply);
        // These three are decoded without the round trip, so a change to how they encode is not
        // caught here.
        decoded += TokenMetrics::decode(reply).has_value();
        decoded += LatencyMetrics::decode(reply).has_value();
        decoded += CostReport::decode(reply).has_value();
    }
    // 6000 rounds with 19 decoders make 114000 attempts. More than 1000 must succeed, so that the
    // round-trip checks have records to work on.
    EXPECT_GT(decoded, 1000);
}

TEST(Robustness, DeepNestingStopsAtTheLimit) {
    // The replies are built in memory, so no text parser meets the depth first and the decoders
    // themselves face the 5000 levels.
    const int depth = 5000;
    auto dag = WorkflowDAG::decode(json{{"edges", json{{"a", nested("to", depth, "b")}}},
                                        {"inputSchema", nested("schema", depth, json{{"type", "string"}})},
                                        {"graph", json{{"xml", nested("children", depth, json::array())}}}});
    // An ASSERT, because the lines below dereference the result.
    ASSERT_TRUE(dag.has_value());
    // Each part that is too deep comes back absent while the graph around it still decodes, so one
    // bad member does not cost the whole reply.
    EXPECT_FALSE(dag->graphEdges.has_value());
    EXPECT_FALSE(dag->fields.has_value());
    EXPECT_FALSE(dag->xml.has_value());

    auto field = WorkflowLaunchField::decode(json{{"key", "k"}, {"schema", nested("anyOf", depth, json::array())}});
    ASSERT_TRUE(field.has_value());
    // The schema is given up without failing the field, which keeps its key and has no type.
    EXPECT_EQ(field->type, std::nullopt);
    // The deep error value is dropped, and the run itself still decodes.
    EXPECT_FALSE(RunSummary::decode(json{{"id", "r"}, {"error", nested("x", depth, 1)}})->errorJson.has_value());

    auto cron = CronSchedule::decode(
        json{{"id", "c"}, {"error", nested("x", depth, 1)}, {"schedule", nested("pattern", depth, "x")}});
    ASSERT_TRUE(cron.has_value());
    EXPECT_FALSE(cron->errorJson.has_value());
    // A pattern that cannot be read becomes an empty string and not a decoding failure, while the
    // error text beside it is absent.
    EXPECT_EQ(cron->pattern, "");
}
