// Outside JSON of any shape: every decoder answers with a value or an error,
// never a crash, and deep nesting stops at the reader's limit.

#include "ChatBlock.h"
#include "ModelList.h"
#include "QuenlarkAgent.h"
#include "RunInspection.h"
#include "Workflow.h"
#include "WorkflowDAG.h"
#include "WorkflowLaunchField.h"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <random>

using nlohmann::json;

namespace {

// Keys of the models' vocabularies, so random objects hit the decoders' paths.
const std::vector<std::string> kKeys = {
    "id", "runId", "nodeId", "status", "summary", "error", "started", "startedAtMs", "tasks", "steps", "run",
    "role", "content", "itemId", "attempt", "timestampMs", "name", "key", "type", "default", "schema",
    "properties", "anyOf", "enum", "const", "items", "required", "optional", "graph", "dag", "edges", "links",
    "nodes", "vertices", "connections", "from", "to", "targets", "xml", "kind", "tag", "props", "children",
    "fields", "inputSchema", "input", "entryTask", "ordinal", "outputTable", "roles", "hasAuth", "quenlark:task",
};

json randomValue(std::mt19937 &random, int depth)
{
    std::uniform_int_distribution<int> kind(0, depth > 4 ? 5 : 7);
    switch (kind(random)) {
    case 0: return nullptr;
    case 1: return std::uniform_int_distribution<int>(0, 1)(random) == 1;
    case 2: return std::uniform_int_distribution<std::int64_t>(-5, 5)(random);
    case 3: return std::uniform_real_distribution<double>(-3, 3)(random);
    case 4: return kKeys[std::uniform_int_distribution<size_t>(0, kKeys.size() - 1)(random)];
    case 5: return " a -> b ";
    case 6: {
        json list = json::array();
        for (int i = std::uniform_int_distribution<int>(0, 3)(random); i > 0; --i)
            list.push_back(randomValue(random, depth + 1));
        return list;
    }
    default: {
        json object = json::object();
        for (int i = std::uniform_int_distribution<int>(0, 5)(random); i > 0; --i)
            object[kKeys[std::uniform_int_distribution<size_t>(0, kKeys.size() - 1)(random)]] =
                randomValue(random, depth + 1);
        return object;
    }
    }
}

json nested(const char *key, int depth, json leaf)
{
    json value = std::move(leaf);
    for (int i = 0; i < depth; ++i)
        value = json{{key, std::move(value)}};
    return value;
}

} // namespace

TEST(Robustness, RandomRepliesNeverCrashTheDecoders)
{
    std::mt19937 random(2024);
    int decoded = 0;
    for (int round = 0; round < 4000; ++round) {
        const json reply = randomValue(random, 0);
        decoded += RunSummary::decode(reply).has_value();
        decoded += RunInspection::decode(reply).has_value();
        decoded += ChatBlock::decode(reply).has_value();
        decoded += decodeModelList<ChatBlock>(reply).has_value();
        decoded += Workflow::decode(reply).has_value();
        decoded += QuenlarkAgent::decode(reply).has_value();
        decoded += WorkflowLaunchField::decode(reply).has_value();
        if (auto dag = WorkflowDAG::decode(reply)) {
            ++decoded;
            (void)dag->resolvedEdges();
            EXPECT_TRUE(WorkflowDAG::decode(dag->encode()).has_value());
        }
    }
    EXPECT_GT(decoded, 0);
}

TEST(Robustness, DeepNestingStopsAtTheLimit)
{
    const int depth = 5000;
    auto dag = WorkflowDAG::decode(json{{"edges", json{{"a", nested("to", depth, "b")}}},
                                        {"inputSchema", nested("schema", depth, json{{"type", "string"}})},
                                        {"graph", json{{"xml", nested("children", depth, json::array())}}}});
    ASSERT_TRUE(dag.has_value());
    EXPECT_FALSE(dag->graphEdges.has_value());
    EXPECT_FALSE(dag->fields.has_value());
    EXPECT_FALSE(dag->xml.has_value());

    auto field = WorkflowLaunchField::decode(json{{"key", "k"}, {"schema", nested("anyOf", depth, json::array())}});
    ASSERT_TRUE(field.has_value());
    EXPECT_EQ(field->type, std::nullopt);
    EXPECT_FALSE(RunSummary::decode(json{{"id", "r"}, {"error", nested("x", depth, 1)}})->errorJson.has_value());
}
