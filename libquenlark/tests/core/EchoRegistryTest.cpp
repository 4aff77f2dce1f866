// Echo planning, key extraction and the pending-echo registry.
#include "core/EchoRegistry.h"

#include <gtest/gtest.h>

#include <string>

namespace echoregistrytest {

using namespace quenlark::core;
using quenlark::shape::ShapeKind;

namespace {

TEST(ExtractPrimaryKey, Values) {
    struct Case {
        std::string json;
        std::optional<std::string> key;
    };
    const Case cases[] = {
        {R"({"run_id":"r1"})", "r1"},
        {R"({"run_id":42})", "42"},
        {R"({"run_id":-7})", "-7"},
        {R"({"run_id":9223372036854775807})", "9223372036854775807"},
        {R"({"run_id":9223372036854775808})", std::nullopt}, // does not fit int64
        {R"({"run_id":1.5})", std::nullopt},
        {R"({"run_id":null})", std::nullopt},
        {R"({"run_id":true})", std::nullopt},
        {R"({"run_id":["r"]})", std::nullopt},
        {R"({"run_id":{"a":"b"}})", std::nullopt},
        {R"({"other":"r"})", std::nullopt},
        {R"({"run_id":"a","run_id":"b"})", "b"}, // a repeated member keeps its last value
        {R"({"run_id":{"run_id":"inner"}})", std::nullopt},
        {R"({"nested":{"run_id":"deep"}})", std::nullopt},
        {R"(["run_id"])", std::nullopt},
        {R"({"run_id":"r1")", std::nullopt}, // truncated
        {"", std::nullopt},
        // Deep nesting beside the field is discarded, not recursed into.
        {R"({"x":)" + std::string(100000, '[') + std::string(100000, ']') + R"(,"run_id":"r2"})", "r2"},
    };
    for (const Case &c : cases)
        EXPECT_EQ(JsonMembers::parse(c.json).keyText("run_id"), c.key) << c.json.substr(0, 60);
}

TEST(EchoPlan, Table) {
    struct Case {
        const char *kind;
        const char *payload;
        std::optional<ShapeKind> shape;
        std::optional<std::string> key;
    };
    const Case cases[] = {
        {"workflow_run.cancel", R"({"run_id":"r"})", ShapeKind::WorkflowRuns, "r"},
        {"workflow_run.rerun", R"({"run_id":42})", ShapeKind::WorkflowRuns, "42"},
        {"workflow_run.resume", R"({"run_id":"r"})", ShapeKind::WorkflowRuns, "r"},
        {"workspace.create", R"({"workspace_id":"ignored"})", ShapeKind::Workspaces, std::nullopt},
        {"workspace.delete", R"({"workspace_id":"w"})", ShapeKind::Workspaces, "w"},
        {"workspace.suspend", R"({"workspace_id":"w"})", ShapeKind::Workspaces, "w"},
        {"workspace.resume", R"({"workspace_id":"w"})", ShapeKind::Workspaces, "w"},
        {"workspace.fork", R"({"workspace_id":"src"})", ShapeKind::Workspaces, "src"},
        {"approval.decide", R"({"approval_id":"a"})", ShapeKind::Approvals, "a"},
        {"agent_session.create", "{}", ShapeKind::AgentSessions, std::nullopt},
        {"agent_session.delete", R"({"session_id":"s"})", ShapeKind::AgentSessions, "s"},
        {"agent_session.append_message", R"({"message_id":"m"})", ShapeKind::AgentMessages, std::nullopt},
        {"workspace.suspend", "", ShapeKind::Workspaces, std::nullopt}, // null payload: no key
        {"workspace_snapshot.create", R"({"workspace_id":"w"})", std::nullopt, std::nullopt},
        {"Workspace.suspend", R"({"workspace_id":"w"})", std::nullopt, std::nullopt},
    };
    for (const Case &c : cases) {
        const auto plan = echoPlanFor(c.kind, JsonMembers::parse(c.payload));
        ASSERT_EQ(plan.has_value(), c.shape.has_value()) << c.kind;
        if (plan) {
            EXPECT_EQ(plan->shape, *c.shape) << c.kind;
            EXPECT_EQ(plan->key, c.key) << c.kind;
        }
    }
}

int64_t g_now = 0;
int64_t fakeNow() { return g_now; }

class EchoRegistryTest : public ::testing::Test {
protected:
    void SetUp() override { g_now = 1000; }
    EchoRegistry registry{&fakeNow};
};

TEST_F(EchoRegistryTest, KeyedEntryMatchesOnce) {
    registry.add(1, {ShapeKind::Workspaces, "w1"});
    EXPECT_EQ(registry.match(ShapeKind::Approvals, "w1"), std::nullopt); // other shape
    EXPECT_EQ(registry.match(ShapeKind::Workspaces, "w2"), std::nullopt);
    EXPECT_EQ(registry.match(ShapeKind::Workspaces, "w1"), 1u);
    EXPECT_EQ(registry.match(ShapeKind::Workspaces, "w1"), std::nullopt);
}

TEST_F(EchoRegistryTest, FirstRegisteredEntryWins) {
    registry.add(1, {ShapeKind::Workspaces, "w1"});
    registry.add(2, {ShapeKind::Workspaces, "w1"});
    EXPECT_EQ(registry.match(ShapeKind::Workspaces, "w1"), 1u);
    EXPECT_EQ(registry.match(ShapeKind::Workspaces, "w1"), 2u);
}

TEST_F(EchoRegistryTest, KeylessEntryMatchesNothingUntilItLearnsItsKey) {
    registry.add(1, {ShapeKind::Workspaces, std::nullopt});
    EXPECT_EQ(registry.match(ShapeKind::Workspaces, "new"), std::nullopt); // even when it is the only one
    EXPECT_EQ(registry.keylessShape(1), ShapeKind::Workspaces);
    registry.learnKey(1, "new");
    EXPECT_EQ(registry.keylessShape(1), std::nullopt);
    registry.learnKey(1, "other"); // a key once learnt stays
    EXPECT_EQ(registry.match(ShapeKind::Workspaces, "new"), 1u);
}

TEST_F(EchoRegistryTest, FailedWriteRemovesItsEntry) {
    registry.add(1, {ShapeKind::Workspaces, "w1"});
    registry.settleFailed(1);
    EXPECT_EQ(registry.size(), 0u);
    EXPECT_EQ(registry.match(ShapeKind::Workspaces, "w1"), std::nullopt);
}

TEST_F(EchoRegistryTest, EntriesExpireAfterSixtySeconds) {
    registry.add(1, {ShapeKind::Workspaces, "w1"});
    g_now += 30'000;
    registry.add(2, {ShapeKind::Workspaces, "w2"});
    g_now += 29'999;
    EXPECT_EQ(registry.size(), 2u);
    g_now += 1; // entry 1 is 60 s old
    EXPECT_EQ(registry.match(ShapeKind::Workspaces, "w1"), std::nullopt);
    EXPECT_EQ(registry.match(ShapeKind::Workspaces, "w2"), 2u);
}

} // namespace

} // namespace echoregistrytest
