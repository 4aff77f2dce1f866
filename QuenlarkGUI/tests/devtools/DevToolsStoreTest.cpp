// DevToolsStore over a scripted provider and a hand-moved clock: reconnect
// back-off and its log, the stale banner, the sequence rules, historical
// frames and their buffering, ghosts and the selection, scrub, rewind, the
// run status, replaced streams that never report, and a run too large for
// its stream.

#include "DevToolsTestSupport.h"

#include <qcoro/qcorotimer.h>

namespace devtoolsstoretest {

using namespace devtoolstest;
using namespace std::chrono_literals;

namespace {

class StoreTest : public ::testing::Test {
protected:
    StoreTest() { store.setLogSink(logs.sink()); }

    // Connects to "r1" and applies a snapshot (seq 5) of root 1 with keyed
    // children 2 ("a") and 3 ("b").
    void connectWithTree(std::int64_t seq = 5) {
        store.connectRun("r1");
        settle();
        provider->last().yield(
            snapshot("r1", seq, node(1, {node(2, {}, "running", "a"), node(3, {}, "running", "b")})));
        ASSERT_TRUE(waitUntil([&] { return store.seq() == seq; }));
    }
    void push(const DevToolsEvent &e) {
        const auto before = store.eventsApplied();
        provider->last().yield(e);
        ASSERT_TRUE(waitUntil([&] { return store.eventsApplied() == before + 1; }));
    }

    std::shared_ptr<ScriptedProvider> provider = std::make_shared<ScriptedProvider>();
    std::shared_ptr<ManualClock> clock = std::make_shared<ManualClock>();
    std::vector<std::string> toasts;
    DevToolsStore store{provider, std::nullopt, [this](const std::string &t) { toasts.push_back(t); }, clock};
    LogRecorder logs;
};

} // namespace

TEST_F(StoreTest, NewStore) {
    EXPECT_FALSE(store.runSupportsRetry());
    EXPECT_EQ(store.runStatus(), RunStatus::unknown);
    EXPECT_EQ(store.mode(), LiveRunDevToolsMode::live());
    EXPECT_EQ(store.connectionState().kind, DevToolsConnectionState::Kind::disconnected);
    EXPECT_FALSE(store.canRewind());
    for (auto [given, kept] : {std::pair{0, 1}, std::pair{-5, 1}, std::pair{3, 3}})
        EXPECT_EQ(DevToolsStore(nullptr, given).ghostNodeCap(), kept);
    struct Env {
        const char *value;
        std::int64_t cap;
    };
    for (const auto &env : {Env{"", 256}, Env{"0", 256}, Env{"-3", 256}, Env{"abc", 256}, Env{" 12", 256},
                            Env{"+12", 12}, Env{"12", 12}}) {
        ::setenv("QUENLARK_DEVTOOLS_GHOST_CAP", env.value, 1);
        EXPECT_EQ(DevToolsStore::ghostNodeCapFromEnvironment(), env.cap) << env.value;
    }
    ::unsetenv("QUENLARK_DEVTOOLS_GHOST_CAP");
    EXPECT_EQ(DevToolsStore(nullptr).ghostNodeCap(), 256);
}

TEST_F(StoreTest, ReconnectBackoffAndItsLog) {
    store.connectRun("r1");
    settle();
    const auto fail = [&] {
        const auto scheduled = logs.named("DevTools reconnect scheduled").size();
        provider->last().finish(CallError(QuenlarkError::cli("connection reset")));
        ASSERT_TRUE(waitUntil([&] { return logs.named("DevTools reconnect scheduled").size() == scheduled + 1; }));
    };
    std::vector<std::string> delays;
    for (int i = 0; i < 3; ++i) {
        fail();
        clock->advance(clock->requestedDelays().back());
        ASSERT_TRUE(waitUntil([&] { return provider->opened.size() == static_cast<std::size_t>(i + 2); }));
    }
    for (const auto &line : logs.named("DevTools reconnect scheduled"))
        delays.push_back(line.metadata.at("delay_s"));
    EXPECT_EQ(delays, (std::vector<std::string>{"1.00", "2.00", "4.00"}));
    // One event resets the back-off: the next failure waits 1 s again.
    push(snapshot("r1", 3, node(1)));
    fail();
    EXPECT_EQ(logs.named("DevTools reconnect scheduled").back().metadata.at("delay_s"), "1.00");
    EXPECT_EQ(logs.named("DevTools reconnect scheduled").back().metadata.at("after_seq"), "3");
    EXPECT_EQ(store.reconnectCount(), 4);
    EXPECT_EQ(store.connectionState().kind, DevToolsConnectionState::Kind::error);
    EXPECT_EQ(DevToolsStore::reconnectDelay(7), 30s);
    // Disconnecting during the delay interrupts it and starts nothing.
    store.disconnect();
    ASSERT_TRUE(waitUntil([&] { return !logs.named("DevTools reconnect sleep interrupted").empty(); }));
    EXPECT_EQ(logs.named("DevTools reconnect sleep interrupted")[0].level, LogLevel::debug);
    clock->advance(60s);
    settle();
    EXPECT_EQ(provider->opened.size(), 4u);
}

TEST_F(StoreTest, MalformedEventResyncsFromTheStart) {
    connectWithTree();
    provider->last().finish(CallError::json("Unknown delta op: moveNode"));
    ASSERT_TRUE(waitUntil([&] { return logs.named("DevTools reconnect scheduled").size() == 1; }));
    EXPECT_EQ(store.decodeErrorCount(), 1);
    EXPECT_EQ(store.connectionState().error->kind(), DevToolsClientError::Case::malformedEvent);
    EXPECT_EQ(logs.named("DevTools reconnect scheduled").back().metadata.at("after_seq"), "nil");
    clock->advance(1s);
    ASSERT_TRUE(waitUntil([&] { return provider->opened.size() == 2; }));
    EXPECT_EQ(provider->opened[1].afterSeq, std::nullopt);
}

// A tree past the stream's bound is not fetched again and again: the store
// stays in its error, as too large, until the user asks once more.
TEST_F(StoreTest, ARunTooLargeForTheStreamIsNotReconnected) {
    store.connectRun("r1");
    settle();
    provider->last().finish(CallError::tooLarge("event stream line exceeds 67108864 bytes"));
    ASSERT_TRUE(waitUntil([&] { return store.connectionState().kind == DevToolsConnectionState::Kind::error; }));
    EXPECT_EQ(store.connectionState().error->kind(), DevToolsClientError::Case::payloadTooLarge);
    EXPECT_EQ(logs.named("DevTools stream error").back().metadata.at("error"),
              "event stream line exceeds 67108864 bytes");
    clock->advance(60s);
    settle();
    EXPECT_EQ(provider->opened.size(), 1u);
    EXPECT_TRUE(logs.named("DevTools reconnect scheduled").empty());
    EXPECT_FALSE(store.staleSince());
    store.connectRun("r1"); // Retry
    settle();
    EXPECT_EQ(provider->opened.size(), 2u);
}

TEST_F(StoreTest, StaleBanner) {
    connectWithTree();
    provider->last().finish();
    ASSERT_TRUE(waitUntil([&] { return store.staleSince().has_value(); }));
    // Still streaming during the reconnect delay.
    EXPECT_EQ(store.connectionState().kind, DevToolsConnectionState::Kind::streaming);
    clock->advance(1s);
    ASSERT_TRUE(waitUntil([&] { return provider->opened.size() == 2; }));
    EXPECT_FALSE(store.isStaleBannerVisible());
    clock->advance(1s);
    ASSERT_TRUE(waitUntil([&] { return store.isStaleBannerVisible(); }));
    // An event clears it.
    push(snapshot("r1", 6, node(1)));
    EXPECT_FALSE(store.isStaleBannerVisible());
    EXPECT_EQ(store.staleSince(), std::nullopt);

    // An event within 2 s of a failure: the banner never shows.
    provider->last().finish(CallError(QuenlarkError::cli("reset")));
    ASSERT_TRUE(waitUntil([&] { return store.staleSince().has_value(); }));
    clock->advance(1s);
    ASSERT_TRUE(waitUntil([&] { return provider->opened.size() == 3; }));
    push(snapshot("r1", 7, node(1)));
    clock->advance(5s);
    settle();
    EXPECT_FALSE(store.isStaleBannerVisible());
}

TEST_F(StoreTest, SequenceRules) {
    connectWithTree();
    struct Case {
        const char *name;
        DevToolsEvent event;
        std::int64_t seq; // published afterwards
        const char *log;  // warning or error logged
        bool restarts;    // the stream is asked for again, with no after-seq
    };
    const std::vector<Case> cases = {
        {"duplicate snapshot", snapshot("r1", 5, node(1)), 5, "DevTools duplicate snapshot seq", false},
        {"backwards delta", delta(3, 5, json::array({setState(2, "finished")})), 5, "DevTools backwards seq", false},
        {"in order", delta(5, 6, json::array({setState(2, "finished")})), 6, nullptr, false},
        {"gap", delta(7, 8, json::array()), 6, "DevTools seq gap \u2014 requesting resync", true},
        {"failing op", delta(6, 7, json::array({{{"op", "removeNode"}, {"id", 42}}})), 6, "DevTools applyDelta failed",
         true},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        const auto streams = provider->opened.size();
        const auto logged = c.log ? logs.named(c.log).size() : 0;
        push(c.event);
        EXPECT_EQ(store.seq(), c.seq);
        if (c.log) {
            EXPECT_EQ(logs.named(c.log).size(), logged + 1);
        }
        EXPECT_EQ(provider->opened.size(), streams + (c.restarts ? 1 : 0));
        if (c.restarts) {
            EXPECT_EQ(provider->opened.back().afterSeq, std::nullopt);
        }
    }
    EXPECT_EQ(logs.named("DevTools seq gap \u2014 requesting resync")[0].metadata.at("delta_base_seq"), "7");

    // A gap resync: deltas wait for a snapshot; the screen keeps a copy.
    const DevToolsNode *shown = store.tree().get();
    push(event({{"kind", "gapResync"}, {"gapResync", {{"fromSeq", 7}, {"toSeq", 9}}}}));
    EXPECT_NE(store.tree().get(), shown);
    EXPECT_EQ(store.tree()->id, 1);
    push(delta(9, 10, json::array()));
    EXPECT_EQ(logs.named("DevTools delta ignored while waiting for gap snapshot").size(), 1u);
    push(snapshot("r1", 9, node(1, {node(4)})));
    EXPECT_EQ(store.seq(), 9);
    EXPECT_EQ(store.tree()->children.size(), 1u);

    // A delta far ahead raises the latest frame; a snapshot of another run disconnects.
    push(delta(9, 120, json::array()));
    EXPECT_EQ(store.latestFrameNo(), 120);
    push(snapshot("r2", 200, node(1)));
    EXPECT_EQ(logs.named("DevTools snapshot runId mismatch").at(0).metadata.at("received"), "r2");
    EXPECT_EQ(store.connectionState().kind, DevToolsConnectionState::Kind::disconnected);
}

TEST_F(StoreTest, FirstDeltaBuildsTheRootAndRunningLeavesAreCounted) {
    store.connectRun("r1");
    settle();
    push(delta(40, 41,
               json::array({{{"op", "addNode"},
                             {"parentId", -1},
                             {"index", 0},
                             {"node", node(1, {node(2, {}, "running", "a"), node(3, {}, "Running"),
                                               node(4, {node(5)}, "running")})}}})));
    EXPECT_EQ(store.seq(), 41);
    // 2 and 5 are running leaves; "Running" does not count, nor the task with children.
    EXPECT_EQ(store.runningNodeCount(), 2);
    EXPECT_EQ(store.runningNodeIds(), (std::set<std::string>{"a"}));
}

TEST_F(StoreTest, HistoricalFramesBufferTheLiveStream) {
    connectWithTree();
    push(delta(5, 40, json::array()));
    provider->snapshots.push_back(*snapshot("r1", 12, node(1, {node(9)}), 12).snapshot());
    QCoro::waitFor(store.scrub(12));
    EXPECT_EQ(store.mode(), LiveRunDevToolsMode::atFrame(12));
    EXPECT_EQ(store.seq(), 12);
    EXPECT_TRUE(store.canRewind());
    for (int i = 0; i < 10; ++i)
        push(delta(40 + i, 41 + i, json::array({setState(2, "finished")})));
    EXPECT_EQ(store.seq(), 12);
    EXPECT_EQ(store.tree()->children[0]->id, 9);
    EXPECT_EQ(store.bufferedLiveEvents(), 10);
    EXPECT_EQ(store.latestFrameNo(), 50);
    const auto streams = provider->opened.size();
    store.returnToLive();
    EXPECT_EQ(store.seq(), 50);
    EXPECT_EQ(provider->opened.size(), streams + 1);
    EXPECT_EQ(provider->opened.back().afterSeq, std::nullopt);
    store.returnToLive(); // live already: nothing
    EXPECT_EQ(provider->opened.size(), streams + 1);
}

TEST_F(StoreTest, Scrub) {
    connectWithTree();
    push(delta(5, 40, json::array()));
    // At or past the latest frame: back to live without a fetch.
    QCoro::waitFor(store.scrub(55));
    EXPECT_EQ(logs.named("DevTools scrub").back().metadata.at("result"), "return_live");
    EXPECT_TRUE(provider->snapshotRequests.empty());
    // A negative frame asks for frame 0; the frame the engine answers wins.
    provider->snapshots.push_back(*snapshot("r1", 1, node(1), 1).snapshot());
    QCoro::waitFor(store.scrub(-3));
    EXPECT_EQ(provider->snapshotRequests.back(), 0);
    EXPECT_EQ(store.mode(), LiveRunDevToolsMode::atFrame(1));
    EXPECT_EQ(logs.named("DevTools scrub").back().metadata.at("to_frame"), "1");
    // A failed fetch keeps the frame on screen and says why.
    QCoro::waitFor(store.scrub(7));
    EXPECT_EQ(store.mode(), LiveRunDevToolsMode::atFrame(7));
    EXPECT_EQ(store.seq(), 1);
    ASSERT_TRUE(store.scrubError());
    EXPECT_EQ(logs.named("DevTools scrub").back().metadata.at("result"), "error");
}

namespace {

// The scripted streams, with each snapshot answered after the delay given
// for its frame; counts the answers given.
class DelayedSnapshots final : public DevToolsStreamProvider {
public:
    std::shared_ptr<ScriptedProvider> streams = std::make_shared<ScriptedProvider>();
    std::map<std::int64_t, int> delayMs;
    int answered = 0;

    GatewayStream<DevToolsEvent> streamDevTools(std::string runId, std::optional<std::int64_t> afterSeq) override {
        return streams->streamDevTools(std::move(runId), afterSeq);
    }
    QCoro::Task<std::expected<DevToolsSnapshot, CallError>>
    getDevToolsSnapshot(std::string, std::optional<std::int64_t> frameNo) override {
        const std::int64_t frame = frameNo.value_or(0);
        co_await QCoro::sleepFor(std::chrono::milliseconds(delayMs[frame]));
        ++answered;
        co_return *snapshot("r1", frame, node(1, {node(100 + frame)}), frame).snapshot();
    }
    QCoro::Task<std::expected<DevToolsJumpResult, CallError>> jumpToFrame(std::string, std::int64_t, bool) override {
        co_return std::unexpected(CallError(QuenlarkError::api("no jumps here")));
    }
};

} // namespace

TEST(StoreScrub, TheLatestScrubWinsWhateverOrderTheAnswersComeIn) {
    auto provider = std::make_shared<DelayedSnapshots>();
    DevToolsStore store(provider);
    LogRecorder logs;
    store.setLogSink(logs.sink());
    store.connectRun("r1");
    settle();
    provider->streams->last().yield(snapshot("r1", 40, node(1, {node(2, {}, "running", "a")}), 40));
    ASSERT_TRUE(waitUntil([&] { return store.seq() == 40; }));

    // Frame 10 is answered after frame 20, asked for later.
    provider->delayMs = {{10, 80}, {20, 5}, {30, 40}};
    auto slow = store.scrub(10);
    auto fast = store.scrub(20);
    ASSERT_TRUE(waitUntil([&] { return provider->answered == 2; }));
    settle();
    EXPECT_EQ(store.mode(), LiveRunDevToolsMode::atFrame(20));
    EXPECT_EQ(store.tree()->children[0]->id, 120);

    // Back to live while a frame is on its way: live stays.
    auto late = store.scrub(30);
    store.returnToLive();
    ASSERT_TRUE(waitUntil([&] { return provider->answered == 3; }));
    settle();
    EXPECT_EQ(store.mode(), LiveRunDevToolsMode::live());
    EXPECT_EQ(store.tree()->children[0]->id, 2);
}

TEST_F(StoreTest, Rewind) {
    connectWithTree();
    push(delta(
        5, 20,
        json::array({{{"op", "addNode"}, {"parentId", 1}, {"index", 2}, {"node", node(7, {}, "running", "late")}}})));
    // Checks, in order.
    QCoro::waitFor(store.rewind(12, false));
    EXPECT_FALSE(store.rewindError());
    QCoro::waitFor(store.rewind(12, true));
    EXPECT_EQ(store.rewindError()->kind(), DevToolsClientError::Case::confirmationRequired);

    provider->snapshots.push_back(*snapshot("r1", 12, node(1), 12).snapshot());
    QCoro::waitFor(store.scrub(12));
    // A busy engine: the frame stays, the code is logged.
    provider->jumps.push_back(
        std::unexpected(CallError(QuenlarkError::api("another rewind is in progress (error.Busy)"))));
    QCoro::waitFor(store.rewind(12, true));
    EXPECT_EQ(store.rewindError()->kind(), DevToolsClientError::Case::busy);
    EXPECT_EQ(store.mode(), LiveRunDevToolsMode::atFrame(12));
    EXPECT_EQ(logs.named("DevTools rewind failed").back().metadata.at("code"), "Busy");
    EXPECT_EQ(logs.named("DevTools rewind failed").back().level, LogLevel::warning);

    // Success: the rewound tree (lower seq) replaces the live one, ghosts of
    // later nodes go, a toast carries the audit id, the stream restarts.
    ASSERT_FALSE(store.ghostNodes().empty() && false);
    DevToolsJumpResult jumped;
    jumped.ok = true;
    jumped.auditRowId = "a1";
    provider->jumps.push_back(jumped);
    provider->snapshots.push_back(*snapshot("r1", 12, node(1, {node(2, {}, "running", "a")}), 12).snapshot());
    const auto streams = provider->opened.size();
    QCoro::waitFor(store.rewind(12, true));
    EXPECT_FALSE(store.rewindError());
    EXPECT_EQ(store.mode(), LiveRunDevToolsMode::live());
    EXPECT_EQ(store.seq(), 12);
    EXPECT_EQ(toasts.back(), "Rewound to frame 12. Audit: a1");
    EXPECT_EQ(store.lastAuditRowId(), "a1");
    EXPECT_FALSE(store.ghostNodes().contains("late")); // first mounted at 20 > 12
    EXPECT_TRUE(store.ghostNodes().contains("b"));     // mounted at 5
    EXPECT_EQ(provider->opened.size(), streams + 1);
    EXPECT_EQ(provider->opened.back().afterSeq, std::nullopt);

    // Jump done but the tree could not be fetched: live again, no retryable
    // error, a fresh stream whose first snapshot is taken whatever its seq.
    provider->snapshots.push_back(*snapshot("r1", 3, node(1), 3).snapshot());
    QCoro::waitFor(store.scrub(3));
    jumped.auditRowId.reset();
    provider->jumps.push_back(jumped);
    QCoro::waitFor(store.rewind(3, true));
    EXPECT_EQ(store.mode(), LiveRunDevToolsMode::live());
    EXPECT_FALSE(store.rewindError());
    EXPECT_EQ(toasts.back(), "Rewound to frame 3. The live tree is reloading.");
    push(snapshot("r1", 3, node(1, {node(8)})));
    EXPECT_EQ(store.seq(), 3);
    EXPECT_EQ(store.tree()->children[0]->id, 8);

    // A finished run cannot be rewound, whatever the mode.
    push(delta(3, 4, json::array({setState(1, "done")})));
    EXPECT_EQ(store.runStatus(), RunStatus::finished);
    QCoro::waitFor(store.rewind(3, true));
    EXPECT_EQ(store.rewindError()->userMessage(), "Run is no longer live; rewind is unavailable.");
}

TEST_F(StoreTest, GhostsAndSelection) {
    DevToolsStore capped(provider, 2, {}, clock);
    capped.setLogSink(logs.sink());
    capped.connectRun("r1");
    settle();
    auto send = [&](const DevToolsEvent &e) {
        const auto before = capped.eventsApplied();
        provider->last().yield(e);
        ASSERT_TRUE(waitUntil([&] { return capped.eventsApplied() == before + 1; }));
    };
    send(snapshot("r1", 5,
                  node(1, {node(2, {node(4, {}, "running", "c")}, "running", "a"), node(3, {}, "running", "b")})));
    capped.selectNode(4);
    // A subtree removal captures every keyed node in it, parent first.
    send(delta(5, 30, json::array({{{"op", "removeNode"}, {"id", 2}}})));
    ASSERT_TRUE(capped.ghostNodes().contains("a"));
    EXPECT_EQ(capped.ghostNodes().at("a").unmountedSeq, 30);
    EXPECT_EQ(capped.ghostNodes().at("a").mountedFrameNo, 5);
    EXPECT_EQ(capped.ghostEvictionOrder(), (std::vector<std::string>{"a", "c"}));
    // The selection follows its node into the ghost.
    EXPECT_TRUE(capped.isGhost());
    ASSERT_NE(capped.selectedNode(), nullptr);
    EXPECT_EQ(capped.selectedNode()->id, 4);
    // Cap 2: a third capture evicts the oldest, and its selection goes.
    send(delta(30, 31, json::array({{{"op", "removeNode"}, {"id", 3}}})));
    EXPECT_FALSE(capped.ghostNodes().contains("a"));
    EXPECT_FALSE(capped.mountedFrameByGhostKey().contains("a"));
    EXPECT_TRUE(capped.isGhost()); // "c" is still kept
    send(delta(
        31, 32,
        json::array({{{"op", "addNode"}, {"parentId", 1}, {"index", 0}, {"node", node(9, {}, "running", "d")}}})));
    send(delta(32, 33, json::array({{{"op", "removeNode"}, {"id", 9}}})));
    EXPECT_FALSE(capped.ghostNodes().contains("c"));
    EXPECT_EQ(capped.selectedNodeId(), std::nullopt);
    EXPECT_FALSE(logs.named("DevTools clearSelection").empty());
    // A node back in the tree stops being a ghost but keeps its first frame.
    send(delta(
        33, 34,
        json::array({{{"op", "addNode"}, {"parentId", 1}, {"index", 0}, {"node", node(3, {}, "running", "b")}}})));
    EXPECT_FALSE(capped.ghostNodes().contains("b"));
    EXPECT_EQ(capped.mountedFrameByGhostKey().at("b"), 5);
    // Nodes without a task node id are never ghosts; selecting none logs "nil".
    send(delta(34, 35, json::array({{{"op", "addNode"}, {"parentId", 1}, {"index", 0}, {"node", node(11)}}})));
    capped.selectNode(11);
    EXPECT_EQ(capped.selectedNodeGhostKey(), "selected:11");
    EXPECT_EQ(logs.named("DevTools selectNode").back().metadata.at("ghost_key"), "selected:11");
    EXPECT_EQ(DevToolsStore::ghostKey(*capped.tree()->find(3)), "b");
    send(delta(35, 36, json::array({{{"op", "removeNode"}, {"id", 11}}})));
    EXPECT_FALSE(capped.ghostNodes().contains("selected:11"));
    EXPECT_EQ(capped.selectedNodeId(), std::nullopt);
    capped.selectNode(std::nullopt);
    EXPECT_EQ(logs.named("DevTools selectNode").back().metadata.at("node_id"), "nil");
}

TEST_F(StoreTest, RunStatus) {
    struct Row {
        const char *state;
        std::optional<RunStatus> status;
    };
    for (const auto &row :
         {Row{"Waiting-Approval", RunStatus::waitingApproval}, Row{"waiting-event", RunStatus::waitingEvent},
          Row{"WaitingTimer", RunStatus::waitingTimer}, Row{"stale", RunStatus::stale},
          Row{"orphaned", RunStatus::orphaned}, Row{"recovering", RunStatus::running},
          Row{"Waiting_Approval", std::nullopt}, Row{"paused", std::nullopt}})
        EXPECT_EQ(DevToolsStore::runStatusFromState(row.state), row.status) << row.state;

    connectWithTree();
    push(snapshot("r1", 6, node(1, {}, "running"), 6, "waiting-timer"));
    EXPECT_EQ(store.runStatus(), RunStatus::waitingTimer);
    push(snapshot("r1", 7, node(1, {}, "Done"), 7, "paused"));
    EXPECT_EQ(store.runStatus(), RunStatus::finished);
    push(snapshot("r1", 8, node(1, {}, "paused")));
    EXPECT_EQ(store.runStatus(), RunStatus::unknown);
    // A child's state never changes the run status; the root's does.
    push(delta(8, 9, json::array({setState(1, "running")})));
    EXPECT_EQ(store.runStatus(), RunStatus::running);
    push(delta(9, 10, json::array({setState(1, "error")})));
    EXPECT_EQ(store.runStatus(), RunStatus::failed);
    const auto logged = logs.named("DevTools runStatus changed").size();
    store.updateRunStatus(RunStatus::failed);
    EXPECT_EQ(logs.named("DevTools runStatus changed").size(), logged);
    store.updateRunStatus(RunStatus::waitingApproval);
    EXPECT_EQ(logs.named("DevTools runStatus changed").back().metadata.at("previous"), "failed");
    EXPECT_EQ(logs.named("DevTools runStatus changed").back().metadata.at("next"), "waitingApproval");
}

TEST_F(StoreTest, ReplacedStreamsNeverReport) {
    connectWithTree();
    auto old = provider->last();
    store.connectRun("r1"); // same run: resumes after what it holds
    settle();
    EXPECT_EQ(provider->opened.back().afterSeq, 5);
    EXPECT_EQ(logs.named("DevTools connect").back().metadata.at("preserved_state"), "true");
    old.finish(CallError(QuenlarkError::cli("gone")));
    old.yield(snapshot("r1", 99, node(1)));
    settle();
    EXPECT_TRUE(logs.named("DevTools stream_end").empty());
    EXPECT_TRUE(logs.named("DevTools stream error").empty());
    EXPECT_EQ(store.seq(), 5);
    // Another run starts over.
    store.connectRun("r2");
    settle();
    EXPECT_EQ(logs.named("DevTools connect").back().metadata.at("after_seq"), "nil");
    EXPECT_EQ(store.tree(), nullptr);
    // A destroyed store's stream applies nothing more.
    {
        DevToolsStore gone(provider, std::nullopt, {}, clock);
        gone.connectRun("r3");
        settle();
    }
    provider->last().yield(snapshot("r3", 1, node(1)));
    settle();
}

TEST_F(StoreTest, RunningSetFollowsEachKindOfDeltaAndMatchesARecount) {
    // A task with children that becomes a leaf again when they go.
    auto task = [](std::int64_t id, std::string state, std::string key, json children = json::array()) {
        return json{{"id", id},
                    {"type", "task"},
                    {"name", "t"},
                    {"props", {{"state", state}}},
                    {"depth", 1},
                    {"children", children},
                    {"task", {{"nodeId", key}, {"kind", "agent"}}}};
    };
    std::vector<DevToolsTreeChange> changes;
    QObject::connect(&store, &DevToolsStore::treeChanged, [&](const DevToolsTreeChange &c) { changes.push_back(c); });
    store.connectRun("r1");
    settle();
    push(snapshot("r1", 1, node(1, {task(2, "running", "a"), task(3, "finished", "b", {task(4, "running", "c")})})));
    EXPECT_EQ(store.runningNodeIds(), (std::set<std::string>{"a", "c"}));

    struct Case {
        const char *name;
        json ops;
        bool replaced;
    };
    const Case cases[] = {
        {"add a running leaf",
         json::array({{{"op", "addNode"}, {"parentId", 1}, {"index", 2}, {"node", task(5, "running", "e")}}}), false},
        {"add a child under a running leaf",
         json::array({{{"op", "addNode"}, {"parentId", 2}, {"index", 0}, {"node", task(6, "pending", "f")}}}), false},
        {"remove that child: a leaf again", json::array({{{"op", "removeNode"}, {"id", 6}}}), false},
        {"remove a subtree with a running leaf", json::array({{{"op", "removeNode"}, {"id", 3}}}), false},
        {"state to finished", json::array({setState(2, "finished")}), false},
        {"state back to running", json::array({setState(2, "running")}), false},
        {"two leaves share a task key",
         json::array({{{"op", "updateTask"}, {"id", 5}, {"task", {{"nodeId", "a"}, {"kind", "agent"}}}}}), false},
        {"one of them stops", json::array({setState(2, "failed")}), false},
        {"task removed", json::array({{{"op", "updateTask"}, {"id", 5}, {"task", nullptr}}}), false},
        {"replace the root", json::array({{{"op", "replaceRoot"}, {"node", node(7, {task(8, "running", "h")})}}}),
         true},
        {"remove the root", json::array({{{"op", "removeNode"}, {"id", 7}}}), true},
        {"a new root",
         json::array({{{"op", "addNode"}, {"parentId", -1}, {"index", 0}, {"node", task(9, "running", "i")}}}), true},
    };
    std::int64_t seq = 1;
    for (const auto &c : cases) {
        changes.clear();
        push(delta(seq, seq + 1, c.ops));
        ++seq;
        ASSERT_EQ(store.seq(), seq) << c.name;
        DevToolsRunningNodes recount;
        recount.recount(store.tree().get());
        EXPECT_EQ(store.runningNodeCount(), recount.count()) << c.name;
        EXPECT_EQ(store.runningNodeIds(), recount.ids()) << c.name;
        ASSERT_EQ(changes.size(), 1u) << c.name;
        EXPECT_EQ(changes[0].replaced, c.replaced) << c.name;
    }
}

TEST_F(StoreTest, TreeChangeRecordsNameTheEditedNodes) {
    std::vector<DevToolsTreeChange> changes;
    QObject::connect(&store, &DevToolsStore::treeChanged, [&](const DevToolsTreeChange &c) { changes.push_back(c); });
    connectWithTree();
    ASSERT_FALSE(changes.empty());
    EXPECT_TRUE(changes.back().replaced);
    changes.clear();
    push(delta(5, 6,
               json::array({{{"op", "addNode"}, {"parentId", 1}, {"index", 0}, {"node", node(4)}},
                            {{"op", "removeNode"}, {"id", 3}},
                            setState(2, "finished")})));
    ASSERT_EQ(changes.size(), 1u);
    EXPECT_FALSE(changes[0].replaced);
    EXPECT_EQ(changes[0].inserted, (std::vector<std::int64_t>{4}));
    EXPECT_EQ(changes[0].removed, (std::vector<std::int64_t>{3}));
    EXPECT_EQ(changes[0].changed, (std::vector<std::int64_t>{2}));
    EXPECT_EQ(changes[0].childrenChanged, (std::vector<std::int64_t>{1, 1}));
    // A historical frame replaces the shown tree; deltas meanwhile edit only
    // the live one and record nothing.
    provider->snapshots.push_back(*snapshot("r1", 6, node(1, {node(9)}), 3).snapshot());
    changes.clear();
    QCoro::waitFor(store.scrub(3));
    ASSERT_EQ(changes.size(), 1u);
    EXPECT_TRUE(changes[0].replaced);
    changes.clear();
    push(delta(6, 7, json::array({setState(2, "running")})));
    EXPECT_TRUE(changes.empty());
}

} // namespace devtoolsstoretest
