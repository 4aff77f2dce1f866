// The UI-test fixtures and harness without a window: the recorded frames and
// their props, the stream's order, pace and sequence numbers, the switches,
// snapshots and rewinds with their failure modes, the transcript blocks with
// their fallback identities, and the harness's default selection and
// rewind-lost warning.

#include "devtools/DevToolsTestSupport.h"
#include "foundation/Fingerprint.h"
#include "foundation/SHA256.h"
#include "gateway/QuenlarkClient.h"
#include "liverun/LiveRunFixtureDevToolsProvider.h"
#include "liverun/LiveRunLayoutModel.h"
#include "liverun/LiveRunTreeUITestHarnessModel.h"
#include "liverun/UITestFixtureChatStreamProvider.h"
#include "support/ScriptedDispatcher.h"

#include <gtest/gtest.h>

namespace liverunfixturetests {

using namespace devtoolstest;
using namespace std::chrono_literals;

namespace {

constexpr std::int64_t nowMs = 1'700'000'000'000;

std::shared_ptr<LiveRunFixtureDevToolsProvider> fixture(std::shared_ptr<ManualClock> clock, bool finished = false,
                                                        bool stream = true,
                                                        std::optional<std::string> mode = std::nullopt) {
    return std::make_shared<LiveRunFixtureDevToolsProvider>(
        "ui-run", LiveRunFixtureDevToolsProvider::makeFixtureSnapshots("ui-run", finished, nowMs), stream, mode, clock);
}

std::string stateOf(const DevToolsSnapshot &snapshot, std::int64_t id) {
    const DevToolsNode *node = snapshot.root->find(id);
    if (!node)
        return "missing";
    const std::string *state = node->props.at("state").asString();
    return state ? *state : "?";
}

std::vector<std::pair<std::int64_t, std::int64_t>> framesAndSeqs(GatewayStream<DevToolsEvent> &stream,
                                                                 std::size_t count) {
    std::vector<std::pair<std::int64_t, std::int64_t>> seen;
    while (seen.size() < count) {
        auto element = QCoro::waitFor(stream.next());
        if (!element || !*element)
            break;
        const DevToolsSnapshot *snapshot = (*element)->snapshot();
        seen.emplace_back(snapshot->frameNo, snapshot->seq);
    }
    return seen;
}

DevToolsClientError::Case caseOf(const CallError &error) { return DevToolsStore::clientError(error).kind(); }

} // namespace

TEST(LiveRunFixture, FramesCarryTheRecordedStatesAndTimes) {
    const auto frames = LiveRunFixtureDevToolsProvider::makeFixtureSnapshots("ui-run", false, nowMs);
    ASSERT_EQ(frames.size(), 3u);
    struct Row {
        std::int64_t frame;
        std::vector<std::string> states; // nodes 1 to 7
    };
    for (const Row &row : {Row{1, {"running", "running", "finished", "running", "running", "failed", "pending"}},
                           Row{2, {"running", "running", "finished", "running", "finished", "failed", "running"}},
                           Row{3, {"running", "running", "finished", "running", "finished", "finished", "running"}}}) {
        const auto &frame = frames[row.frame - 1];
        EXPECT_EQ(frame.frameNo, row.frame);
        EXPECT_EQ(frame.runId, "ui-run");
        for (std::int64_t id = 1; id <= 7; ++id)
            EXPECT_EQ(stateOf(frame, id), row.states[id - 1]) << "frame " << row.frame << " node " << id;
    }
    const auto finished = LiveRunFixtureDevToolsProvider::makeFixtureSnapshots("ui-run", true, nowMs);
    for (std::int64_t id = 1; id <= 7; ++id)
        EXPECT_EQ(stateOf(finished[2], id), "finished") << id;

    const DevToolsNode *failed = frames[0].root->find(6);
    EXPECT_EQ(failed->props.at("error"), JSONValue::string("Fixture failure"));
    EXPECT_FALSE(failed->props.contains("finishedAtMs"));
    const DevToolsNode *pending = frames[0].root->find(7);
    EXPECT_EQ(pending->props.at("startedAtMs"), JSONValue::number(double(nowMs - 2000)));
    const DevToolsNode *review = frames[1].root->find(5);
    EXPECT_EQ(review->props.at("finishedAtMs"), JSONValue::number(double(nowMs - 2000)));
    EXPECT_EQ(review->task->nodeId, "task:review:0");
    EXPECT_EQ(review->task->label, std::optional<std::string>("Review Alpha"));
    EXPECT_EQ(review->task->iteration, std::optional<std::int64_t>(1));
    EXPECT_EQ(review->depth, 3);
}

TEST(LiveRunFixture, StreamStartsAtFrameThreeThenWalksTheFramesEvery350ms) {
    auto clock = std::make_shared<ManualClock>();
    auto provider = fixture(clock);
    auto stream = provider->streamDevTools("ui-run", std::nullopt);
    EXPECT_EQ(framesAndSeqs(stream, 1), (std::vector<std::pair<std::int64_t, std::int64_t>>{{3, 4}}));
    for (int step = 0; step < 4; ++step) {
        ASSERT_TRUE(waitUntil([&] { return clock->pendingSleeps() == 1; }));
        clock->advance(350ms);
    }
    EXPECT_EQ(framesAndSeqs(stream, 4),
              (std::vector<std::pair<std::int64_t, std::int64_t>>{{1, 5}, {2, 6}, {3, 7}, {1, 8}}));
    EXPECT_EQ(clock->requestedDelays().front(), 350ms);
    EXPECT_EQ(provider->currentFrameNo(), 1);

    // A snapshot between two steps takes the next number.
    auto taken = QCoro::waitFor(provider->getDevToolsSnapshot("ui-run", std::nullopt));
    ASSERT_TRUE(taken);
    EXPECT_EQ(taken->frameNo, 1);
    EXPECT_EQ(taken->seq, 9);
    ASSERT_TRUE(waitUntil([&] { return clock->pendingSleeps() == 1; }));
    clock->advance(350ms);
    EXPECT_EQ(framesAndSeqs(stream, 1), (std::vector<std::pair<std::int64_t, std::int64_t>>{{2, 10}}));

    stream.cancel();
    settle();
    EXPECT_EQ(clock->pendingSleeps(), 0u);
}

TEST(LiveRunFixture, ANonStreamingFixtureSendsOneSnapshotAndEnds) {
    auto clock = std::make_shared<ManualClock>();
    auto provider = fixture(clock, true, false);
    auto stream = provider->streamDevTools("ui-run", std::nullopt);
    auto collected = QCoro::waitFor(stream.collect());
    ASSERT_EQ(collected.values.size(), 1u);
    EXPECT_FALSE(collected.error);
    EXPECT_EQ(stateOf(*collected.values[0].snapshot(), 1), "finished");

    auto other = provider->streamDevTools("another", std::nullopt);
    auto refused = QCoro::waitFor(other.collect());
    ASSERT_TRUE(refused.error);
    EXPECT_EQ(caseOf(*refused.error), DevToolsClientError::Case::runNotFound);
}

TEST(LiveRunFixture, SwitchesComeFromTheEnvironment) {
    struct Case {
        ProcessEnvironment environment;
        bool finished;
        bool stream;
        std::optional<std::string> mode;
    };
    for (const Case &c : {
             Case{{}, false, true, std::nullopt},
             Case{{{"QUENLARK_GUI_UITEST_TREE_FINISHED", "1"}}, true, false, std::nullopt},
             Case{{{"QUENLARK_GUI_UITEST_TREE_FINISHED", "true"}}, false, true, std::nullopt},
             Case{{{"QUENLARK_GUI_UITEST_TREE_STREAM", "FALSE"}}, false, false, std::nullopt},
             Case{{{"QUENLARK_GUI_UITEST_TREE_STREAM", "0"}}, false, false, std::nullopt},
             Case{{{"QUENLARK_GUI_UITEST_TREE_STREAM", "no"}}, false, true, std::nullopt},
             Case{{{"QUENLARK_GUI_UITEST_TREE_FINISHED", "1"}, {"QUENLARK_GUI_UITEST_TREE_STREAM", "1"}},
                  true,
                  true,
                  std::nullopt},
             Case{{{"QUENLARK_GUI_UITEST_REWIND_ERROR", "Network"}}, false, true, std::string("Network")},
         }) {
        const auto configuration = LiveRunFixtureConfiguration::fromEnvironment(c.environment);
        EXPECT_EQ(configuration.finished, c.finished);
        EXPECT_EQ(configuration.streamEnabled, c.stream);
        EXPECT_EQ(configuration.rewindErrorMode, c.mode);
    }
    EXPECT_TRUE(LiveRunTreeUITestHarnessModel::usesUITestHarness(true, {{"QUENLARK_GUI_UITEST_TREE", "1"}}));
    EXPECT_FALSE(LiveRunTreeUITestHarnessModel::usesUITestHarness(true, {{"QUENLARK_GUI_UITEST_TREE", "true"}}));
    EXPECT_FALSE(LiveRunTreeUITestHarnessModel::usesUITestHarness(true, {{"QUENLARK_GUI_UITEST_TREE", " 1"}}));
    EXPECT_FALSE(LiveRunTreeUITestHarnessModel::usesUITestHarness(false, {{"QUENLARK_GUI_UITEST_TREE", "1"}}));
}

TEST(LiveRunFixture, RewindFailsByModeThenJumps) {
    using Case = DevToolsClientError::Case;
    auto clock = std::make_shared<ManualClock>();
    const auto failure = [](const auto &result) { return result ? std::optional<CallError>() : result.error(); };

    auto plain = fixture(clock);
    EXPECT_EQ(caseOf(*failure(QCoro::waitFor(plain->jumpToFrame("ui-run", 2, false)))), Case::confirmationRequired);
    EXPECT_EQ(caseOf(*failure(QCoro::waitFor(plain->jumpToFrame("other", 2, true)))), Case::runNotFound);
    EXPECT_EQ(caseOf(*failure(QCoro::waitFor(plain->jumpToFrame("ui-run", 9, true)))), Case::frameOutOfRange);
    EXPECT_FALSE(plain->jumpInFlight());
    auto jumped = QCoro::waitFor(plain->jumpToFrame("ui-run", 2, true));
    ASSERT_TRUE(jumped);
    EXPECT_EQ(jumped->newFrameNo, std::optional<std::int64_t>(2));
    EXPECT_EQ(jumped->durationMs, std::optional<std::int64_t>(20));
    EXPECT_EQ(plain->currentFrameNo(), 2);
    EXPECT_EQ(caseOf(*failure(QCoro::waitFor(plain->getDevToolsSnapshot("ui-run", 9)))), Case::frameOutOfRange);

    auto busy = fixture(clock, false, true, "BUSY");
    EXPECT_EQ(caseOf(*failure(QCoro::waitFor(busy->jumpToFrame("ui-run", 2, true)))), Case::busy);
    auto unsupported = fixture(clock, false, true, "unsupported");
    auto refused = failure(QCoro::waitFor(unsupported->jumpToFrame("ui-run", 2, true)));
    EXPECT_EQ(caseOf(*refused), Case::unsupportedSandbox);
    EXPECT_NE(refused->description().find("This sandbox type does not support rewind."), std::string::npos);

    // The network failure comes once; the next rewind moves the frame.
    auto network = fixture(clock, false, true, "Network");
    auto lost = failure(QCoro::waitFor(network->jumpToFrame("ui-run", 1, true)));
    EXPECT_EQ(caseOf(*lost), Case::network);
    EXPECT_EQ(network->currentFrameNo(), 3);
    EXPECT_TRUE(QCoro::waitFor(network->jumpToFrame("ui-run", 1, true)));
    EXPECT_EQ(network->currentFrameNo(), 1);
}

TEST(LiveRunFixture, TranscriptBlocksCarryTheirFingerprintIdentity) {
    auto clock = std::make_shared<ManualClock>(DevToolsClock::TimePoint(std::chrono::milliseconds(nowMs)));
    UITestFixtureChatStreamProvider chat(clock);
    auto stream = chat.streamChatBlocks("  ui-run ");
    std::vector<SSEEvent> events;
    for (int i = 0; i < 3; ++i) {
        if (i > 0) {
            ASSERT_TRUE(waitUntil([&] { return clock->pendingSleeps() == 1; }));
            clock->advance(150ms);
        }
        auto element = QCoro::waitFor(stream.next());
        ASSERT_TRUE(element && *element);
        events.push_back(**element);
    }
    const char *roles[] = {"assistant", "stderr", "tool_result"};
    const char *contents[] = {"Assistant fixture message.", "warning: foo", "Ran review script successfully"};
    for (int i = 0; i < 3; ++i) {
        EXPECT_EQ(events[i].event, std::optional<std::string>("message"));
        EXPECT_EQ(events[i].runId, std::optional<std::string>("ui-run"));
        auto block = decodeChatBlockFromJSONText(events[i].data);
        ASSERT_TRUE(block);
        EXPECT_EQ(block->role, roles[i]);
        EXPECT_EQ(block->nodeId, std::optional<std::string>("task:review:0"));
        EXPECT_EQ(block->timestampMs, std::optional<std::int64_t>(nowMs + 500 * i));

        std::string buffer = "quenlark.chatblock.fallback.v2\n";
        appendFingerprintField("itemId", std::nullopt, buffer);
        appendFingerprintField("runId", std::string_view("  ui-run "), buffer);
        appendFingerprintField("nodeId", std::string_view("task:review:0"), buffer);
        appendFingerprintField("attempt", std::string_view("0"), buffer);
        appendFingerprintField("role", std::string_view(roles[i]), buffer);
        appendFingerprintField("contentPrefix", std::string_view(contents[i]), buffer);
        appendFingerprintField("decodeIndex", std::nullopt, buffer);
        SHA256 hasher;
        sha256Update(buffer, hasher);
        const auto fixtureBlocks = UITestFixtureChatStreamProvider::fixtureBlocks("  ui-run ", nowMs);
        EXPECT_EQ(fixtureBlocks[i]._fallbackId, "chatblock-" + sha256HexString(hasher.finalize())) << roles[i];
    }
    // The stream stays open after the third block.
    settle();
    EXPECT_FALSE(stream.isFinished());
}

TEST(LiveRunTreeUITestHarness, SelectsNodeFiveAndAgainAfterTheSelectionIsCleared) {
    auto clock = std::make_shared<ManualClock>();
    QuenlarkClient client{std::string("/work/demo"), std::make_shared<testsupport::ScriptedDispatcher>()};
    LiveRunTreeUITestHarnessModel::Options options;
    options.clock = clock;
    LiveRunTreeUITestHarnessModel harness(
        &client, QStringLiteral("ui-run-active-001"), [] {}, options);
    EXPECT_EQ(harness.headerStatus(), RunStatus::running); // while the store knows nothing
    harness.appear();
    ASSERT_TRUE(waitUntil([&] { return harness.store()->selectedNodeId() == std::optional<std::int64_t>(5); }));
    EXPECT_EQ(harness.store()->seq(), 4);
    EXPECT_EQ(harness.header()->property("workflowName").toString(), QStringLiteral("Live Run Tree"));

    // The store's own timers sleep on the same clock: time moves until the next frame lands.
    const auto nextFrame = [&](std::int64_t seq) {
        return waitUntil([&] {
            if (harness.store()->seq() >= seq)
                return true;
            clock->advance(50ms);
            return false;
        });
    };
    harness.store()->selectNode(3);
    ASSERT_TRUE(nextFrame(5));
    EXPECT_EQ(harness.store()->selectedNodeId(), std::optional<std::int64_t>(3)); // the user's pick stays

    harness.store()->clearSelection();
    ASSERT_TRUE(nextFrame(6));
    EXPECT_EQ(harness.store()->selectedNodeId(), std::optional<std::int64_t>(5));
    harness.disappear();
}

// The harness's panes keep their own minimums, 340 for the tree and 360 for
// the inspector, above the layout's 320: a stored share or a drag that would
// make one narrower is held there, and a narrow width is laid out for both.
TEST(LiveRunTreeUITestHarness, PanesKeepTheirMinimumWidths) {
    QuenlarkClient client{std::string("/work/demo"), std::make_shared<testsupport::ScriptedDispatcher>()};
    LiveRunTreeUITestHarnessModel::Options options;
    options.forcedLayout = QStringLiteral("wide");
    LiveRunTreeUITestHarnessModel harness(
        &client, QStringLiteral("ui-run-active-001"), [] {}, options);
    auto *layout = qobject_cast<LiveRunLayoutModel *>(harness.layout());
    ASSERT_NE(layout, nullptr);
    struct Case {
        const char *name;
        double width;
        double dragged; // points the divider moves right from the default share
        double inspector, tree, row;
    };
    const Case cases[] = {
        {"800 at the default share", 800, 0, 368, 426, 800},
        {"700, forced wide", 700, 0, 360, 340, 706},
        {"1000, inspector dragged narrow", 1000, 900, 360, 634, 1000},
        {"1000, inspector dragged wide", 1000, -900, 654, 340, 1000},
    };
    for (const Case &c : cases) {
        layout->setWidth(c.width);
        layout->dragDivider(c.dragged);
        layout->endDrag();
        EXPECT_DOUBLE_EQ(layout->inspectorWidth(), c.inspector) << c.name;
        EXPECT_DOUBLE_EQ(layout->treeWidth(), c.tree) << c.name;
        EXPECT_DOUBLE_EQ(layout->rowWidth(), c.row) << c.name;
        layout->dragDivider(layout->inspectorWidth() - 0.46 * layout->rowWidth()); // back to the default share
        layout->endDrag();
    }
}

TEST(LiveRunTreeUITestHarness, WarnsWhenTheRunCannotRewindWhileTheConfirmationIsUp) {
    auto clock = std::make_shared<ManualClock>();
    QuenlarkClient client{std::string("/work/demo"), std::make_shared<testsupport::ScriptedDispatcher>()};
    LiveRunTreeUITestHarnessModel::Options options;
    options.clock = clock;
    options.fixture.streamEnabled = false;
    LiveRunTreeUITestHarnessModel harness(
        &client, QStringLiteral("ui-run"), [] {}, options);
    harness.appear();
    ASSERT_TRUE(waitUntil([&] { return harness.store()->seq() == 4; }));
    QCoro::waitFor(harness.store()->scrub(2));
    ASSERT_TRUE(harness.store()->canRewind());

    // No dialog: a status change changes nothing.
    harness.store()->updateRunStatus(RunStatus::finished);
    EXPECT_FALSE(harness.rewindWarning());
    harness.store()->updateRunStatus(RunStatus::running);
    ASSERT_TRUE(harness.store()->canRewind());

    harness.requestRewindAt(2);
    EXPECT_TRUE(harness.showRewindConfirmation());
    harness.store()->updateRunStatus(RunStatus::finished);
    EXPECT_FALSE(harness.showRewindConfirmation());
    EXPECT_EQ(harness.rewindWarning(),
              std::optional<std::string>("Run finished before confirmation. Rewind is now unavailable."));
    harness.dismissWarning();
    EXPECT_FALSE(harness.rewindWarning());
}

} // namespace liverunfixturetests
