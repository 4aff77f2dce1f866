#include "models/QuenlarkAgent.h"
#include "models/Workflow.h"
#include "models/WorkflowStatus.h"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

using namespace Quenlark;

using nlohmann::json;

namespace {

Workflow decodeWorkflow(std::string_view text) {
    auto workflow = Workflow::decode(json::parse(text));
    EXPECT_TRUE(workflow.has_value()) << text;
    return workflow.value_or(Workflow{});
}

} // namespace

TEST(WorkflowStatus, ExactBuildLenientDecode) {
    EXPECT_EQ(WorkflowStatuses::fromRawValue("active"), WorkflowStatus::active);
    EXPECT_EQ(WorkflowStatuses::fromRawValue("Active"), std::nullopt);
    EXPECT_EQ(WorkflowStatuses::fromRawValue(" active"), std::nullopt);
    EXPECT_EQ(WorkflowStatuses::decode(json("Active")), WorkflowStatus::active);
    EXPECT_EQ(WorkflowStatuses::decode(json("  ACTIVE \n")), WorkflowStatus::active);
    EXPECT_EQ(WorkflowStatuses::decode(json("paused")), WorkflowStatus::unknown);
    EXPECT_EQ(WorkflowStatuses::decode(json("")), WorkflowStatus::unknown);
    EXPECT_FALSE(WorkflowStatuses::decode(json(1)).has_value());
    EXPECT_EQ(WorkflowStatuses::rawValue(WorkflowStatus::archived), "archived");
}

TEST(Workflow, DecodingChoosesByPresenceThenTrims) {
    const Workflow bare = decodeWorkflow(R"({"id":"w1"})");
    EXPECT_EQ(bare.name, "w1");
    EXPECT_FALSE(bare.relativePath || bare.status || bare.updatedAt || bare.workspaceId);

    EXPECT_EQ(decodeWorkflow(R"({"id":"w","name":"  ","displayName":"Deploy"})").name, "w");
    EXPECT_EQ(decodeWorkflow(R"({"id":"w","displayName":" Deploy "})").name, "Deploy");
    EXPECT_EQ(decodeWorkflow(R"({"id":"w","entryFile":null,"path":"flows/a.tsx"})").relativePath, "flows/a.tsx");
    EXPECT_EQ(decodeWorkflow(R"({"id":"w","relativePath":" ","entryFile":"b.tsx"})").relativePath, std::nullopt);
    EXPECT_EQ(decodeWorkflow(R"({"id":"w","workspace_id":" ws "})").workspaceId, "ws");
    EXPECT_EQ(decodeWorkflow(R"({"id":"w","updated_at":"2024-01-01"})").updatedAt, "2024-01-01");
    EXPECT_EQ(decodeWorkflow(R"({"id":"w","status":" Active "})").status, WorkflowStatus::active);
    EXPECT_EQ(decodeWorkflow(R"({"id":"w","status":null})").status, std::nullopt);
    EXPECT_EQ(decodeWorkflow(R"({"id":""})").id, "");

    const char *failing[] = {
        R"({"name":"x"})",
        R"({"id":null})",
        R"({"id":"w","relativePath":"a.tsx","workflowPath":5})", // every alternate is read
        R"({"id":"w","status":2})",
        R"({"id":3})",
    };
    for (const char *text : failing)
        EXPECT_FALSE(Workflow::decode(json::parse(text)).has_value()) << text;
}

TEST(Workflow, EncodingEqualityAndHash) {
    const Workflow workflow =
        decodeWorkflow(R"({"id":"w","entryFile":"a.tsx","workspace_id":"ws","displayName":"W","updated_at":"t"})");
    EXPECT_EQ(workflow.encode(),
              json::parse(R"({"id":"w","workspaceId":"ws","name":"W","relativePath":"a.tsx","updatedAt":"t"})"));

    Workflow a{"w", std::nullopt, "n", std::nullopt, std::nullopt, std::nullopt};
    Workflow b = a;
    EXPECT_EQ(a, b);
    EXPECT_EQ(a.hashValue(), b.hashValue());
    b.updatedAt = "t";
    EXPECT_NE(a, b);
    EXPECT_NE(a.hashValue(), b.hashValue());
    // Presence markers keep an absent field apart from an empty one.
    b.updatedAt = "";
    EXPECT_NE(a.hashValue(), b.hashValue());
}

TEST(QuenlarkAgent, StrictDecodingAndEncoding) {
    const json full = json::parse(R"({"id":"claude","name":"Claude","command":"claude","binaryPath":"/usr/bin/claude",
        "status":"ok","hasAuth":true,"hasAPIKey":false,"usable":true,"roles":["coder"],"version":null})");
    auto agent = QuenlarkAgent::decode(full);
    ASSERT_TRUE(agent.has_value());
    EXPECT_EQ(agent->version, std::nullopt);
    EXPECT_EQ(agent->roles, std::vector<std::string>{"coder"});
    EXPECT_EQ(agent->encode().size(), 9u);
    agent->version = "1.0";
    agent->authExpired = false;
    EXPECT_EQ(agent->encode().size(), 11u);
    EXPECT_EQ(QuenlarkAgent::decode(agent->encode()), *agent);

    for (const char *key : {"roles", "id", "usable", "binaryPath"}) {
        json missing = full;
        missing.erase(key);
        EXPECT_FALSE(QuenlarkAgent::decode(missing).has_value()) << key;
    }
    for (auto [key, value] : {std::pair<const char *, json>{"hasAuth", "true"},
                              {"roles", json::array({1})},
                              {"version", 1},
                              {"authExpired", "no"},
                              {"status", nullptr}}) {
        json wrong = full;
        wrong[key] = value;
        EXPECT_FALSE(QuenlarkAgent::decode(wrong).has_value()) << key;
    }

    EXPECT_EQ(normalizedAgentEngine("claude-code"), "claude");
    EXPECT_EQ(normalizedAgentEngine("claude"), "claude");
    EXPECT_EQ(normalizedAgentEngine("Claude"), "Claude");
    EXPECT_EQ(normalizedAgentEngine("codex"), "codex");
    EXPECT_EQ(normalizedAgentEngine(""), "");
}
