// End to end: a live-run session over the real gateway with the `quenlark`
// stand-in as the engine runtime follows a demo run through its approval to
// its end, scrubs to frame 1 and rewinds the run there (a lost engine fails
// the rewind as a network error); the last-log store follows the run's
// transcript; node outputs and diffs decode on the way. Without the runtime
// an approval reaches the engine's command line (`quenlark approve`). A run
// of 100,000 nodes streams live.

#include "DevToolsTestSupport.h"

#include "devtools/DevToolsClient.h"
#include "devtools/DevToolsReplyTypes.h"
#include "devtools/LiveRunSessionRegistry.h"
#include "gateway/GatewayTestSupport.h"
#include "gateway/QuenlarkClient.h"
#include "gateway/RuntimeDispatcher.h"
#include "models/RunInspection.h"

#include <filesystem>

using namespace devtoolstest;
namespace fs = std::filesystem;

namespace {

class DevToolsEndToEnd : public ::testing::Test {
protected:
    DevToolsEndToEnd() {
        fs::copy(QUENLARK_DEMO_DIR, m_workspace.path(), fs::copy_options::recursive);
        fs::remove(m_workspace / ".quenlark/quenlark-standin.db");
    }
    std::string launch() {
        auto launched = QCoro::waitFor(m_gateway.runWorkflow(".quenlark/workflows/review.tsx", {}));
        EXPECT_TRUE(launched) << (launched ? "" : launched.error().description());
        return launched ? launched->runId : std::string();
    }

    gatewaytest::StandinTools m_tools;
    gatewaytest::TempDir m_workspace;
    QuenlarkClient m_gateway{m_workspace.path(), std::make_shared<RuntimeDispatcher>(QUENLARK_STANDIN_QUENLARK)};
};

std::string stateOf(const DevToolsStore &store, std::int64_t id) {
    const DevToolsNode *node = store.tree() ? store.tree()->find(id) : nullptr;
    const std::string *state = node && node->props.contains("state") ? node->props.at("state").asString() : nullptr;
    return state ? *state : "";
}

} // namespace

TEST_F(DevToolsEndToEnd, FollowsARunScrubsRewindsAndFinishes) {
    const std::string runId = launch();
    LiveRunSessionRegistry registry;
    auto session = registry.session(runId, &m_gateway);
    DevToolsStore &store = *session.store;
    store.connectRun(runId);
    session.lastLogStore->startRun(runId);

    // Live: the run reaches its gate (frame 3) and the tree shows it.
    ASSERT_TRUE(waitUntil([&] { return store.runStatus() == RunStatus::waitingApproval; }, std::chrono::seconds(30)));
    EXPECT_EQ(store.connectionState().kind, DevToolsConnectionState::Kind::streaming);
    EXPECT_EQ(stateOf(store, 6), "waiting-approval");
    EXPECT_EQ(store.latestFrameNo(), 3);
    // The run state comes with snapshots: the first one, taken while it ran.
    ASSERT_TRUE(store.runStateView());
    EXPECT_EQ(store.runStateView()->runId, runId);

    // Node outputs from the engine's command line: the finished plan's row and
    // schema, nothing yet of the change that waits behind the gate.
    auto plan = QCoro::waitFor(m_gateway.getNodeOutput<NodeOutputResponse>(runId, "plan", std::nullopt));
    ASSERT_TRUE(plan) << plan.error().description();
    EXPECT_EQ(plan->status, NodeOutputStatus::produced);
    ASSERT_TRUE(plan->row && plan->schema);
    EXPECT_EQ(plan->row->at("risk"), JSONValue::string("low"));
    ASSERT_EQ(plan->schema->fields.size(), 3u);
    EXPECT_EQ(plan->schema->fields[2].enumValues->size(), 3u);
    EXPECT_EQ(plan->partial, std::nullopt);
    auto waiting = QCoro::waitFor(m_gateway.getNodeOutput<NodeOutputResponse>(runId, "implement", 0));
    ASSERT_TRUE(waiting) << waiting.error().description();
    EXPECT_EQ(waiting->status, NodeOutputStatus::pending);
    EXPECT_EQ(waiting->row, std::nullopt);
    auto unknown = QCoro::waitFor(m_gateway.getNodeOutput<NodeOutputResponse>(runId, "deploy", std::nullopt));
    ASSERT_FALSE(unknown);
    EXPECT_EQ(DevToolsClientError::fromMessage(unknown.error().description())->kind(),
              DevToolsClientError::Case::nodeNotFound);

    // Scrub to frame 1: the plan is running again on screen, the gate pending.
    QCoro::waitFor(store.scrub(1));
    EXPECT_EQ(store.mode(), LiveRunDevToolsMode::atFrame(1));
    EXPECT_FALSE(store.scrubError());
    EXPECT_EQ(stateOf(store, 4), "running");
    EXPECT_EQ(stateOf(store, 6), "pending");

    // An engine lost during the rewind: a network error, the frame kept.
    ASSERT_TRUE(store.canRewind());
    m_tools.setScenario("network", {{"QUENLARK_STANDIN_SCENARIO_ONLY", "jumpToFrame"}});
    QCoro::waitFor(store.rewind(1, true));
    ::unsetenv("QUENLARK_STANDIN_SCENARIO_ONLY");
    m_tools.setScenario("");
    ASSERT_TRUE(store.rewindError());
    EXPECT_EQ(store.rewindError()->kind(), DevToolsClientError::Case::network);
    EXPECT_EQ(store.rewindError()->userMessage(),
              "Network error: quenlark: connection to the engine was reset by peer");
    EXPECT_EQ(store.mode(), LiveRunDevToolsMode::atFrame(1));

    // Rewind the run there: live again at frame 1, with the engine's audit id.
    QCoro::waitFor(store.rewind(1, true));
    EXPECT_FALSE(store.rewindError()) << store.rewindError()->userMessage();
    EXPECT_EQ(store.mode(), LiveRunDevToolsMode::live());
    ASSERT_TRUE(store.lastAuditRowId());
    EXPECT_EQ(store.lastToastMessage(), "Rewound to frame 1. Audit: " + *store.lastAuditRowId());

    // The rewound run comes back to its gate; approving it there finishes it.
    ASSERT_TRUE(waitUntil([&] { return store.runStatus() == RunStatus::waitingApproval; }, std::chrono::seconds(30)));
    auto approved = QCoro::waitFor(session.client->approve(runId, "review-gate", std::nullopt));
    ASSERT_TRUE(approved) << approved.error().description();
    EXPECT_TRUE(approved->has_value());
    ASSERT_TRUE(waitUntil([&] { return store.runStatus() == RunStatus::finished; }, std::chrono::seconds(30)));
    EXPECT_EQ(store.tree()->find(7)->children.size(), 3u);
    EXPECT_EQ(store.runningNodeCount(), 0);
    EXPECT_EQ(store.decodeErrorCount(), 0);
    // The transcript's last line of each node, iterations under "implement:<n>".
    ASSERT_TRUE(waitUntil([&] { return session.lastLogStore->lastLog("implement") == "Done."; }));
    EXPECT_EQ(session.lastLogStore->lastLog("plan"), "adjust the docs.");
    EXPECT_EQ(session.lastLogStore->lastLog("review-gate"), "Waiting for approval");

    // The last change's diff: a modified file, a rename and a binary file.
    auto diff = QCoro::waitFor(m_gateway.getNodeDiff<NodeDiffBundle>(runId, "implement", 2));
    ASSERT_TRUE(diff) << diff.error().description();
    EXPECT_EQ(diff->seq, store.latestFrameNo());
    std::vector<std::string> ids;
    for (const auto &patch : diff->patches)
        ids.push_back(patch.id() + (patch.isBinary() ? " (binary)" : ""));
    EXPECT_EQ(ids, (std::vector<std::string>{"src/step3.ts", "docs/old-handler.md->docs/handler.md",
                                             "assets/logo.png (binary)"}));
    EXPECT_EQ(diff->patches[0].operation, NodeDiffPatch::Operation::modify);
    EXPECT_EQ(diff->patches[1].operation, NodeDiffPatch::Operation::rename);
    auto gate = QCoro::waitFor(m_gateway.getNodeOutput<NodeOutputResponse>(runId, "review-gate", std::nullopt));
    ASSERT_TRUE(gate) << gate.error().description();
    EXPECT_EQ(gate->row->at("decision"), JSONValue::string("approved"));
    registry.closeSession(runId);
    EXPECT_EQ(store.connectionState().kind, DevToolsConnectionState::Kind::disconnected);
}

TEST_F(DevToolsEndToEnd, WithoutTheRuntimeApprovalReachesTheCommandLine) {
    const std::string runId = launch();
    QuenlarkClient alone(m_workspace.path(), makeClientDispatcher(std::nullopt));
    DevToolsClient client(&alone);
    ASSERT_TRUE(waitUntil(
        [&] {
            auto inspection = QCoro::waitFor(alone.inspectRun(runId));
            return inspection && inspection->run.status == RunStatus::waitingApproval;
        },
        std::chrono::seconds(30)));
    m_tools.clearLog();
    auto approved = QCoro::waitFor(client.approve(runId, "review-gate", std::nullopt));
    ASSERT_TRUE(approved) << approved.error().description();
    EXPECT_EQ(*approved, std::nullopt);
    std::vector<json> commands;
    for (const auto &line : m_tools.invocations())
        commands.push_back(line["argv"]);
    ASSERT_EQ(commands.size(), 1u);
    EXPECT_EQ(commands[0][0], "approve");
    EXPECT_EQ(commands[0][1], runId);
    EXPECT_EQ(commands[0][2], "--node");
    EXPECT_EQ(commands[0][3], "review-gate");
}

// A run of 100,000 nodes (a snapshot line of about 14 MB, past the 4 MiB of
// the other streams' lines) streams live through the gateway.
TEST_F(DevToolsEndToEnd, AHundredThousandNodeRunIsWatchedLive) {
    ::setenv("QUENLARK_STANDIN_DEVTOOLS_SCALE", "nodes=100000,rate=5,deltas=1000,ops=1", 1);
    Quenlark::clearLoginShellCache();
    DevToolsStore store(std::make_shared<DevToolsClient>(&m_gateway));
    store.connectRun("scale-run");
    const bool shown =
        waitUntil([&] { return store.tree() && store.tree()->find(100000) && store.eventsApplied() >= 2; },
                  std::chrono::seconds(90));
    ::unsetenv("QUENLARK_STANDIN_DEVTOOLS_SCALE");
    ASSERT_TRUE(shown) << "connection state " << static_cast<int>(store.connectionState().kind)
                       << (store.connectionState().error ? " " + store.connectionState().error->userMessage() : "");
    EXPECT_EQ(store.connectionState().kind, DevToolsConnectionState::Kind::streaming);
    EXPECT_EQ(store.reconnectCount(), 0);
    store.disconnect();
}
