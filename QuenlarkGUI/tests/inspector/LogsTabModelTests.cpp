// LogsTabModel over fake providers: subscriptions absorbed and switched, the
// node and run filters of live events, live to recorded, failures and retry,
// copying through the clipboard; and LogsTabController following the end of
// the list under a hand-moved clock.

#include "InspectorTestSupport.h"

#include "foundation/AppSettings.h"
#include "inspector/LogsTabController.h"
#include "inspector/LogsTabModel.h"

#include <QAbstractItemModelTester>
#include <QClipboard>
#include <QGuiApplication>
#include <QTemporaryDir>

#include <gtest/gtest.h>

using namespace Quenlark;
using namespace inspectortest;
using devtoolstest::LogRecorder;
using devtoolstest::settle;

namespace {

// Everything the model reads is a fake that the test drives by hand. Members are built in
// declaration order, so the providers, the pasteboard and the clock must stay above the model that
// receives them. The tester stays below the model so that it is destroyed first, while the list it
// watches still exists.
struct LogsFixture {
    LogsFixture() {
        model.setLogSink(log.sink());
        // In Fatal mode the tester aborts the run on an inconsistent row signal, so each test that
        // uses this fixture also checks the inserts, removals and resets of the list.
        tester = std::make_unique<QAbstractItemModelTester>(model.visibleBlocksModel(),
                                                            QAbstractItemModelTester::FailureReportingMode::Fatal);
    }
    // Returns the contents in shown order, so one comparison covers both what was filtered out and
    // the order of what stayed.
    std::vector<std::string> contents() const {
        std::vector<std::string> out;
        for (const auto &block : model.visibleBlocks())
            out.push_back(block.content);
        return out;
    }
    std::shared_ptr<FakeStreamProvider> stream = std::make_shared<FakeStreamProvider>();
    std::shared_ptr<FakeHistoryProvider> history = std::make_shared<FakeHistoryProvider>();
    std::shared_ptr<RecordingPasteboard> pasteboard = std::make_shared<RecordingPasteboard>();
    std::shared_ptr<ManualClock> clock = std::make_shared<ManualClock>();
    LogsTabModel model{stream, history, pasteboard, true, false, clock};
    LogRecorder log;
    std::unique_ptr<QAbstractItemModelTester> tester;
};

} // namespace

TEST(LogsTabModel, RepeatedSubscribeIsAbsorbedAndEmptyIdsStopEverything) {
    LogsFixture f;
    f.model.subscribe("r1", "a");
    f.model.subscribe("r1", "a");
    // The count is taken at the provider: the second call with the same ids must not open another
    // stream, nor log another subscribe.
    EXPECT_EQ(f.stream->requested.size(), 1u);
    EXPECT_EQ(f.log.named("Logs subscribe").size(), 1u);
    EXPECT_TRUE(f.model.isStreaming());

    // Still absorbed after the stream ended: the task handle is held.
    f.stream->sinks.back().finish();
    settle();
    EXPECT_FALSE(f.model.isStreaming());
    f.model.subscribe("r1", "a");
    EXPECT_EQ(f.stream->requested.size(), 1u);

    // An empty node id is not ignored. It ends the subscription held for r1, under its own reason,
    // and leaves no active run.
    f.model.subscribe("r1", "");
    EXPECT_EQ(f.log.named("Logs unsubscribe").back().metadata.at("reason"), "invalid_context");
    EXPECT_FALSE(f.model.activeRunId());
    // Without active ids, unsubscribing logs nothing.
    const auto before = f.log.lines.size();
    f.model.unsubscribe("tab_hidden");
    // All log lines are counted, not just the unsubscribe ones, so a line under another message
    // would fail here too.
    EXPECT_EQ(f.log.lines.size(), before);
}

// Ten events go in and five come out, in order of arrival. Each one differs from a plainly
// accepted block in one respect, so a failure points at one rule.
TEST(LogsTabModel, LiveEventsPassTheNodeAndRunFilters) {
    LogsFixture f;
    f.model.subscribe("r1", "a");
    f.stream->send(chatBlock("1", "a", "assistant", "own node"));
    // Ids of the form "a:1" belong to node "a". The next block's "ab" shares the first letter but
    // has no colon after it, so a bare prefix test would wrongly let it in.
    f.stream->send(chatBlock("2", "a:1", "tool", "iteration of the node"));
    f.stream->send(chatBlock("3", "ab", "assistant", "another node"));
    // The run id is compared without its surrounding spaces, so "  r1 " equals r1.
    f.stream->send(chatBlock("4", "a", "tool", "run id with spaces", "  r1 "));
    // A block without a run id is accepted, since there is nothing to contradict r1. A block
    // without a node id, sent next, is dropped.
    f.stream->send(chatBlock("5", "a", "tool", "no run id", std::nullopt));
    json noNode = chatBlock("6", "a", "tool", "no node");
    noNode.erase("nodeId");
    f.stream->send(noNode);
    f.stream->send(chatBlock("7", "a", "tool", "other run", "r2"));
    // Text that is not JSON is logged once and skipped. It neither ends the stream nor raises the
    // error banner: the wrapped block sent after it still arrives.
    f.stream->sinks.back().yield(SSEEvent{std::nullopt, "not json", std::nullopt});
    // Here the run id of the event itself is wrong, which is checked apart from the block's own:
    // r9 is logged as event_run_id, while r2 above is logged as block_run_id.
    f.stream->sinks.back().yield(SSEEvent{std::nullopt, chatBlock("8", "a", "tool", "x").dump(), std::string("r9")});
    // The block may sit inside a wrapper. A null "block" does not hide the one under "data".
    f.stream->sinks.back().yield(
        SSEEvent{std::nullopt, json{{"block", nullptr}, {"data", chatBlock("9", "a", "tool", "wrapped")}}.dump(), {}});
    settle();
    EXPECT_EQ(f.contents(), (std::vector<std::string>{"own node", "iteration of the node", "run id with spaces",
                                                      "no run id", "wrapped"}));
    EXPECT_EQ(f.log.named("Logs stream event dropped due to malformed payload").size(), 1u);
    EXPECT_EQ(f.log.named("Logs stream event dropped due to run mismatch").at(0).metadata.at("event_run_id"), "r9");
    EXPECT_EQ(f.log.named("Logs block dropped due to run mismatch").at(0).metadata.at("block_run_id"), "r2");
    const auto merges = f.log.named("Logs merge");
    // Asserted rather than expected because index 4 is read next. Each accepted block is merged by
    // itself, so the fifth merge appends 1 and reaches a total of 5.
    ASSERT_EQ(merges.size(), 5u);
    EXPECT_EQ(merges[4].metadata.at("appended"), "1");
    EXPECT_EQ(merges[4].metadata.at("total"), "5");
    EXPECT_FALSE(f.model.hasStreamError());
}

TEST(LogsTabModel, FollowingReplacesTheScrollTokenOnlyWhileOn) {
    LogsFixture f;
    f.model.subscribe("r1", "a");
    f.model.setFollowToBottom(false);
    // The token is read after following is switched off, so a change made by the switch itself
    // cannot be mistaken for one made by the event.
    const QString token = f.model.scrollRequestToken();
    f.stream->send(chatBlock("1", "a", "tool", "x"));
    settle();
    EXPECT_EQ(f.model.scrollRequestToken(), token);
    f.model.setFollowToBottom(true);
    f.stream->send(chatBlock("2", "a", "tool", "y"));
    settle();
    EXPECT_NE(f.model.scrollRequestToken(), token);
}

TEST(LogsTabModel, LiveThenRecordedStartsFromAnEmptyTranscript) {
    LogsFixture f;
    f.model.subscribe("r1", "a");
    // This block has the same id as the first recorded one, so a transcript carried over from the
    // live stream would meet it in the merge.
    f.stream->send(chatBlock("1", "a", "assistant", "live piece"));
    settle();
    // The clock moves only by hand, so the duration logged for the ended subscription is exactly
    // 1500 ms.
    f.clock->advance(std::chrono::milliseconds(1500));
    // The node filter holds for recorded blocks as well: "b" is left out and the iteration "a:2"
    // is kept.
    f.history->replies.push_back(std::vector<ChatBlock>{decodedBlock(chatBlock("1", "a", "assistant", "recorded")),
                                                        decodedBlock(chatBlock("2", "b", "assistant", "other")),
                                                        decodedBlock(chatBlock("3", "a:2", "tool", "iteration"))});
    f.model.loadRecordedTranscript("r1", "a");
    settle();
    // Loading the record must cancel the open stream, or late live events could still reach the
    // new transcript.
    EXPECT_TRUE(f.stream->sinks.back().isCancelled());
    EXPECT_EQ(f.contents(), (std::vector<std::string>{"recorded", "iteration"}));
    const auto unsubscribed = f.log.named("Logs unsubscribe").back().metadata;
    EXPECT_EQ(unsubscribed.at("reason"), "switch_context");
    EXPECT_EQ(unsubscribed.at("duration_ms"), "1500");
    EXPECT_FALSE(f.model.isStreaming());
    // Absorbed while held, also after the load finished.
    f.model.loadRecordedTranscript("r1", "a");
    EXPECT_EQ(f.history->requested.size(), 1u);
}

TEST(LogsTabModel, FailuresShowTheirBannerAndRetryRepeatsTheOperation) {
    LogsFixture f;
    f.model.subscribe("r1", "a");
    f.stream->send(chatBlock("1", "a", "assistant", "before the error"));
    // The stream ends with an error after one block was sent. That block stays visible under the
    // banner.
    f.stream->sinks.back().finish(CallError(QuenlarkError::notAvailable("gone")));
    settle();
    EXPECT_EQ(f.model.streamError(), "Stream error. Try reconnecting.");
    EXPECT_FALSE(f.model.isStreaming());
    EXPECT_EQ(f.contents(), std::vector<std::string>{"before the error"});
    EXPECT_EQ(f.log.named("Logs stream error").size(), 1u);

    // Retry asks again for the ids already held, which a plain repeated subscribe would absorb. It
    // passes through the same switch as a change of context, so the transcript is emptied and an
    // unsubscribe is logged.
    f.model.retry();
    EXPECT_EQ(f.stream->requested.size(), 2u);
    EXPECT_FALSE(f.model.hasStreamError());
    EXPECT_TRUE(f.contents().empty());
    EXPECT_EQ(f.log.named("Logs unsubscribe").back().metadata.at("reason"), "switch_context");
    EXPECT_EQ(f.log.named("Logs subscribe").size(), 2u);

    f.history->replies.push_back(std::unexpected(CallError(QuenlarkError::notAvailable("no engine"))));
    f.model.loadRecordedTranscript("r1", "a");
    settle();
    EXPECT_EQ(f.model.streamError(), "Couldn't load recorded transcript.");
    EXPECT_EQ(f.log.named("Logs snapshot fetch failed").size(), 1u);
    f.history->replies.push_back(std::vector<ChatBlock>{decodedBlock(chatBlock("1", "a", "tool", "loaded"))});
    // The last operation to fail was the load, so retry repeats the load and takes the second
    // scripted reply.
    f.model.retry();
    settle();
    EXPECT_EQ(f.history->requested.size(), 2u);
    EXPECT_EQ(f.contents(), std::vector<std::string>{"loaded"});
    EXPECT_FALSE(f.model.hasStreamError());
}

TEST(LogsTabModel, CopiesTheVisibleBlocksThroughTheClipboard) {
    auto stream = std::make_shared<FakeStreamProvider>();
    auto history = std::make_shared<FakeHistoryProvider>();
    // The fixture is not used here because its pasteboard only records. This one writes to the
    // application's clipboard, which is read back below.
    LogsTabModel model(stream, history, std::make_shared<ClipboardTranscriptPasteboard>(), true, false);
    history->replies.push_back(std::vector<ChatBlock>{decodedBlock(chatBlock("1", "a", "assistant", "Résumé ready")),
                                                      decodedBlock(chatBlock("2", "a", "tool", "grep x")),
                                                      decodedBlock(chatBlock("3", "a", "stderr", "warning: noise"))});
    model.loadRecordedTranscript("r1", "a");
    settle();
    // The search ignores case and accents: "resume" finds "Résumé ready" and not "grep x".
    model.setTranscriptSearchQuery(QStringLiteral("resume"));
    EXPECT_EQ(model.visibleCount(), 1);
    EXPECT_TRUE(model.hasSearchQuery());
    // Only blocks that pass the search are copied, each as its role in capitals with the content
    // on the next line.
    model.copyTranscript();
    EXPECT_EQ(QGuiApplication::clipboard()->text(), QStringLiteral("ASSISTANT\nRésumé ready"));

    // A query of spaces counts as none, so the tool block is visible again for the next copy.
    model.setTranscriptSearchQuery(QStringLiteral("  "));
    EXPECT_FALSE(model.hasSearchQuery());
    model.setPrivacyMode(true);
    // Privacy mode hides the contents but keeps the role lines, with a blank line between blocks.
    // The stderr block is absent because it is still hidden as noise.
    model.copyTranscript();
    EXPECT_EQ(
        QGuiApplication::clipboard()->text(),
        QStringLiteral("ASSISTANT\n[assistant response hidden in privacy mode]\n\nTOOL CALL\n[tool call hidden in "
                       "privacy mode]"));
    model.setHideNoise(false);
    EXPECT_EQ(model.visibleCount(), 3);
}

TEST(LogsTabController, FollowsTheStoresSelectionAndTheEndOfTheList) {
    StoreFixture s;
    auto stream = std::make_shared<FakeStreamProvider>();
    auto history = std::make_shared<FakeHistoryProvider>();
    auto clock = std::make_shared<ManualClock>();
    QTemporaryDir dir;
    // The settings live in a temporary folder, so the test neither reads nor changes those of the
    // user. The folder is declared first and so outlives them.
    AppSettings settings(dir.filePath("settings.ini"));
    LogsTabController controller(&s.store, stream, history, std::make_shared<RecordingPasteboard>(), &settings, clock);
    LogsTabModel &model = *controller.model();
    int scrolls = 0;
    QObject::connect(&controller, &LogsTabController::scrollToBottomRequested, [&] { ++scrolls; });

    // No selection: nothing runs.
    controller.appeared();
    EXPECT_FALSE(model.activeRunId());
    // A task node: live; a plain node: missing context.
    s.store.selectNode(2);
    EXPECT_EQ(stream->requested, std::vector<std::string>{"r1"});
    EXPECT_EQ(model.activeNodeId(), "review");
    s.store.selectNode(3);
    EXPECT_FALSE(model.activeRunId());
    s.store.selectNode(2);
    // The run finishing switches to the recorded transcript.
    s.push(1, "finished");
    EXPECT_EQ(history->requested.size(), 1u);
    EXPECT_TRUE(model.holdsSnapshotTask());

    // The end 14 points below the viewport keeps following; 15 stops it.
    clock->advance(std::chrono::seconds(1));
    controller.handleBottomOffset(514, 500);
    EXPECT_TRUE(model.followToBottom());
    controller.handleBottomOffset(515, 500);
    EXPECT_FALSE(model.followToBottom());
    // Back at the end: following resumes, which scrolls to the end once...
    const int before = scrolls;
    controller.handleBottomOffset(500, 500);
    EXPECT_TRUE(model.followToBottom());
    EXPECT_EQ(scrolls, before + 1);
    // ...and reports within 0.2 s of that scroll change nothing.
    controller.handleBottomOffset(900, 500);
    EXPECT_TRUE(model.followToBottom());
    // The window is open at its end: a report exactly 200 ms after the scroll counts again, and
    // the same 900 against 500 that was ignored before now stops the following.
    clock->advance(std::chrono::milliseconds(200));
    controller.handleBottomOffset(900, 500);
    EXPECT_FALSE(model.followToBottom());

    // Without auto-resume, reaching the end leaves following off.
    settings.setValue(SettingsKey::liveRunLogsAutoResumeAtBottom, false);
    // Following is already off from the step above, so this shows that the end no longer turns it
    // on. The changed setting reaches a controller that was built before it.
    controller.handleBottomOffset(500, 500);
    EXPECT_FALSE(model.followToBottom());

    controller.disappeared();
    EXPECT_FALSE(model.activeRunId());
}
