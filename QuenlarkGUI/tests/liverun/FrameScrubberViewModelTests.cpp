// The frame scrubber's model over a store fed by the scripted provider, on a
// debouncer whose timer the test ticks: ticks, banner texts, the thumb and
// the keys, what reaches the store, the error banner's retry rule, the
// running tasks read once per shown frame, and the live frame moves' pace.

#include "LiveRunTestSupport.h"
#include "liverun/FrameScrubberViewModel.h"

#include <QElapsedTimer>
#include <QSignalSpy>
#include <QTest>

namespace framescrubberviewmodeltests {

using namespace Quenlark;
using namespace devtoolstest;
using livetreetest::FakeTimer;

namespace {

using Frames = std::vector<std::int64_t>;

struct ScrubberFixture {
    // A run at frame `latest` whose tree has three running task leaves.
    explicit ScrubberFixture(std::int64_t latest = 40, bool uiTesting = false,
                             FrameScrubberViewModel::RewindRequest onRewind = {}) {
        store.setLogSink(logs.sink());
        store.connectRun("r1");
        settle();
        push(snapshot("r1", 1, runningTree(), std::min<std::int64_t>(latest, 1)));
        if (latest > 1)
            push(delta(1, latest, json::array()));
        auto debouncer = std::make_unique<FrameScrubDebouncer>(50, std::make_unique<FakeTimer>(timer));
        model = std::make_unique<FrameScrubberViewModel>(&store, std::move(onRewind), uiTesting, std::move(debouncer));
        model->appear();
    }
    static json runningTree() {
        return node(1, {node(2, {}, "running", "a"), node(3, {}, "running", "b"), node(4, {}, "running", "c"),
                        node(5, {}, "finished", "d")});
    }
    void push(const DevToolsEvent &event) {
        const auto before = store.eventsApplied();
        provider->last().yield(event);
        ASSERT_TRUE(waitUntil([&] { return store.eventsApplied() == before + 1; }));
    }
    // The frame the debouncer would deliver next; none when idle.
    std::optional<std::int64_t> pending() const { return model->debouncer().pendingFrameNo(); }
    // One tick of the debouncer, then the scrub it started settles.
    void deliver() {
        ASSERT_TRUE(timer->running);
        timer->onTick();
        settle();
    }
    // Shows historical frame `frame` (answered with `tree`).
    void showFrame(std::int64_t frame, json tree = runningTree()) {
        provider->snapshots.push_back(*snapshot("r1", frame, std::move(tree), frame).snapshot());
        model->setSliderValue(static_cast<double>(frame));
        deliver();
        ASSERT_EQ(store.mode(), LiveRunDevToolsMode::atFrame(frame));
    }

    std::shared_ptr<ScriptedProvider> provider = std::make_shared<ScriptedProvider>();
    DevToolsStore store{provider};
    LogRecorder logs;
    std::shared_ptr<FakeTimer::Shared> timer = std::make_shared<FakeTimer::Shared>();
    std::unique_ptr<FrameScrubberViewModel> model;
};

} // namespace

TEST(FrameScrubber, TickFrames) {
    EXPECT_EQ(FrameScrubberViewModel::tickFrames(10), (Frames{0, 2, 5, 7, 10}));
    EXPECT_EQ(FrameScrubberViewModel::tickFrames(3), (Frames{0, 1, 2, 3}));
    EXPECT_EQ(FrameScrubberViewModel::tickFrames(2), (Frames{0, 1, 2}));
    EXPECT_EQ(FrameScrubberViewModel::tickFrames(1), (Frames{0, 1}));
    EXPECT_EQ(FrameScrubberViewModel::tickFrames(0), (Frames{0, 0}));
}

TEST(FrameScrubber, HistoricalBannerTexts) {
    const auto at12 = LiveRunDevToolsMode::atFrame(12);
    EXPECT_EQ(FrameScrubberViewModel::historicalBannerText(at12, 40, 0),
              QStringLiteral("Viewing frame 12 of 40 (historical)."));
    EXPECT_EQ(FrameScrubberViewModel::historicalBannerText(at12, 40, 1),
              QStringLiteral("Viewing frame 12 of 40 (historical). 1 task running at this frame."));
    EXPECT_EQ(FrameScrubberViewModel::historicalBannerText(at12, 40, 3),
              QStringLiteral("Viewing frame 12 of 40 (historical). 3 tasks running at this frame."));
    EXPECT_TRUE(FrameScrubberViewModel::historicalBannerText(LiveRunDevToolsMode::live(), 40, 3).isEmpty());
}

TEST(FrameScrubber, FewerThanTwoFramesDisableTheSliderAndDropEveryRequest) {
    for (const std::int64_t latest : {0, 1}) {
        ScrubberFixture f(latest, true);
        EXPECT_FALSE(f.model->sliderEnabled()) << latest;
        EXPECT_EQ(f.model->sliderMaximum(), 1.0);
        EXPECT_EQ(f.model->tickPositions(), (QVariantList{0.0, double(latest)}));
        f.model->setSliderValue(1);
        f.model->setEditing(true);
        f.model->setEditing(false);
        f.model->handleKey(Qt::Key_Home);
        f.model->scrubHistoricalForTest();
        EXPECT_FALSE(f.timer->running) << latest;
    }
}

TEST(FrameScrubber, DraggingFetchesTheNewestPositionAndTheThumbFollowsTheStore) {
    ScrubberFixture f;
    EXPECT_EQ(f.model->sliderFrameNo(), 40);
    EXPECT_EQ(f.model->label(), QStringLiteral("frame 40 / 40"));
    EXPECT_EQ(f.model->tickPositions(), (QVariantList{0.0, 10 / 40.0, 20 / 40.0, 30 / 40.0, 1.0}));

    // A drag over 30, 20 and 12 fetches 12 once.
    f.model->setEditing(true);
    for (const double value : {30.0, 20.0, 12.0})
        f.model->setSliderValue(value);
    EXPECT_EQ(f.pending(), 12);
    f.provider->snapshots.push_back(*snapshot("r1", 12, ScrubberFixture::runningTree(), 12).snapshot());
    f.deliver();
    EXPECT_EQ(f.provider->snapshotRequests, (std::vector<std::optional<std::int64_t>>{12}));
    EXPECT_EQ(f.model->displayedFrameNo(), 12);
    EXPECT_EQ(f.model->historicalBannerText(),
              QStringLiteral("Viewing frame 12 of 40 (historical). 3 tasks running at this frame."));

    // Live frames arriving do not move the thumb during a drag, nor the
    // historical frame on screen.
    f.model->setSliderValue(8);
    f.push(delta(40, 41, json::array()));
    EXPECT_EQ(f.model->sliderFrameNo(), 8);
    // Releasing always asks for the thumb's frame.
    f.model->setEditing(false);
    EXPECT_EQ(f.pending(), 8);

    // Returning to live: the thumb goes to the latest frame, asking nothing.
    f.model->disappear();
    f.model->returnToLive();
    EXPECT_FALSE(f.model->isHistorical());
    EXPECT_EQ(f.model->sliderFrameNo(), 41);
    EXPECT_FALSE(f.timer->running);
}

TEST(FrameScrubber, ReleasingOnTheDisplayedFrameRequestsOneScrub) {
    ScrubberFixture f;
    f.showFrame(12);
    f.deliver(); // the idle tick stops the timer
    ASSERT_FALSE(f.timer->running);
    // A value change that lands on the displayed frame asks nothing.
    f.model->setSliderValue(12.4);
    EXPECT_FALSE(f.timer->running);
    // The end of an edit asks, even for the displayed frame.
    f.model->setEditing(true);
    f.model->setEditing(false);
    EXPECT_EQ(f.pending(), 12);
    f.provider->snapshots.push_back(*snapshot("r1", 12, ScrubberFixture::runningTree(), 12).snapshot());
    f.deliver();
    EXPECT_EQ(f.provider->snapshotRequests.size(), 2u);
}

TEST(FrameScrubber, KeysStepWithinTheFrames) {
    ScrubberFixture f;
    // Right at the latest frame stays there and asks for it (the store
    // answers by staying live, without a fetch).
    EXPECT_TRUE(f.model->handleKey(Qt::Key_Right));
    EXPECT_EQ(f.model->sliderFrameNo(), 40);
    EXPECT_EQ(f.pending(), 40);
    f.deliver();
    EXPECT_TRUE(f.provider->snapshotRequests.empty());
    EXPECT_FALSE(f.model->isHistorical());

    f.provider->snapshots.push_back(*snapshot("r1", 0, ScrubberFixture::runningTree(), 0).snapshot());
    EXPECT_TRUE(f.model->handleKey(Qt::Key_Home));
    EXPECT_EQ(f.model->sliderFrameNo(), 0);
    f.deliver();
    EXPECT_EQ(f.model->displayedFrameNo(), 0);
    // Left at 0 stays at 0.
    EXPECT_TRUE(f.model->handleKey(Qt::Key_Left));
    EXPECT_EQ(f.model->sliderFrameNo(), 0);
    EXPECT_EQ(f.pending(), 0);
    EXPECT_TRUE(f.model->handleKey(Qt::Key_Right));
    EXPECT_EQ(f.pending(), 1);
    EXPECT_TRUE(f.model->handleKey(Qt::Key_End));
    EXPECT_EQ(f.model->sliderFrameNo(), 40);
    EXPECT_EQ(f.pending(), 40);
    EXPECT_FALSE(f.model->handleKey(Qt::Key_Up));
}

TEST(FrameScrubber, RunningTasksAreReadOncePerShownFrame) {
    ScrubberFixture f;
    EXPECT_EQ(f.model->runningCount(), 0); // live: no banner, no read
    EXPECT_EQ(f.model->runningReads(), 0);
    f.showFrame(12);
    EXPECT_EQ(f.model->runningCount(), 3);
    // Once as the frame is asked for, once as its snapshot comes.
    const auto reads = f.model->runningReads();
    EXPECT_LE(reads, 2);
    // Live deltas while a recorded frame shows read nothing.
    for (int i = 0; i < 20; ++i)
        f.push(delta(40 + i, 41 + i, json::array({setState(2, i % 2 ? "running" : "finished")})));
    EXPECT_EQ(f.model->runningReads(), reads);
    EXPECT_EQ(f.model->historicalBannerText(),
              QStringLiteral("Viewing frame 12 of 60 (historical). 3 tasks running at this frame."));
    // Another frame: one more read.
    f.showFrame(20, node(1, {node(2, {}, "running", "a"), node(3, {}, "finished", "b")}));
    EXPECT_LE(f.model->runningReads(), reads + 2);
    EXPECT_EQ(f.model->runningCount(), 1);
    EXPECT_EQ(f.model->historicalBannerText(),
              QStringLiteral("Viewing frame 20 of 60 (historical). 1 task running at this frame."));
}

TEST(FrameScrubber, ErrorBannerAndRetryRule) {
    std::vector<std::int64_t> requested;
    ScrubberFixture f(40, false, [&](std::int64_t frame) { requested.push_back(frame); });
    f.showFrame(12);
    EXPECT_TRUE(f.model->showsRewind());
    // A scrub failure alone: its message, no Retry.
    f.model->setSliderValue(9);
    f.deliver();
    ASSERT_TRUE(f.model->hasError());
    EXPECT_EQ(f.model->errorMessage(), QString::fromStdString(f.store.scrubError()->userMessage()));
    EXPECT_FALSE(f.model->showsRetry());

    // A busy rewind in historical mode: its message first, and Retry, which
    // hands the historical frame to the host.
    f.provider->jumps.push_back(
        std::unexpected(CallError(QuenlarkError::api("another rewind is in progress (error.Busy)"))));
    QCoro::waitFor(f.store.rewind(9, true));
    EXPECT_EQ(f.model->errorMessage(), QStringLiteral("Another rewind is in progress."));
    EXPECT_EQ(f.model->errorHint(), QStringLiteral("Wait for the current rewind to finish and retry."));
    EXPECT_TRUE(f.model->showsRetry());
    f.model->retry();
    EXPECT_EQ(requested, std::vector<std::int64_t>{9});

    // A failed rewind offers no Retry.
    f.provider->jumps.push_back(
        std::unexpected(CallError(QuenlarkError::api("could not rewind (error.RewindFailed)"))));
    QCoro::waitFor(f.store.rewind(9, true));
    EXPECT_EQ(f.store.rewindError()->kind(), DevToolsClientError::Case::rewindFailed);
    EXPECT_FALSE(f.model->showsRetry());
    f.model->retry();
    EXPECT_EQ(requested.size(), 1u);

    // Dismiss clears both.
    f.model->dismissError();
    EXPECT_FALSE(f.store.scrubError());
    EXPECT_FALSE(f.store.rewindError());
    EXPECT_FALSE(f.model->hasError());

    // The Rewind button hands the frame on screen to the host.
    f.model->rewindShownFrame();
    EXPECT_EQ(requested, (std::vector<std::int64_t>{9, 9}));
    // Live: no Rewind.
    f.model->returnToLive();
    EXPECT_FALSE(f.model->showsRewind());
    f.model->rewindShownFrame();
    EXPECT_EQ(requested.size(), 2u);
}

TEST(FrameScrubber, WithoutAHostRetryRewindsConfirmed) {
    ScrubberFixture f;
    f.showFrame(12);
    f.provider->jumps.push_back(
        std::unexpected(CallError(QuenlarkError::api("another rewind is in progress (error.Busy)"))));
    QCoro::waitFor(f.store.rewind(12, true));
    ASSERT_TRUE(f.model->showsRetry());
    f.provider->jumps.push_back(std::unexpected(CallError(QuenlarkError::api("slow down (error.RateLimited)"))));
    f.model->retry();
    ASSERT_TRUE(waitUntil([&] { return f.provider->jumpRequests.size() == 2; }));
    EXPECT_EQ(f.provider->jumpRequests.back(), 12);
    ASSERT_TRUE(waitUntil([&] { return !f.store.rewindInFlight(); }));
    EXPECT_EQ(f.store.rewindError()->kind(), DevToolsClientError::Case::rateLimited);
    EXPECT_TRUE(f.model->showsRetry());
}

TEST(FrameScrubber, TheTestHookExistsOnlyInUITestMode) {
    ScrubberFixture off(40, false);
    EXPECT_FALSE(off.model->showsTestHook());
    off.model->scrubHistoricalForTest();
    EXPECT_FALSE(off.timer->running);

    ScrubberFixture on(40, true);
    EXPECT_TRUE(on.model->showsTestHook());
    on.model->scrubHistoricalForTest();
    EXPECT_EQ(on.pending(), 39);
}

TEST(FrameScrubber, TheBannerIsSignalledWhenOnlyTheRunningCountChanges) {
    // What a binding shows is what it read at the last `changed`: stepping
    // between frames whose counts differ must be signalled both ways, also
    // when the snapshot with the new count lands after the frame was asked for.
    ScrubberFixture f;
    QString shown;
    QObject::connect(f.model.get(), &FrameScrubberViewModel::changed, [&] { shown = f.model->historicalBannerText(); });
    const json oneRunning = node(1, {node(2, {}, "running", "a"), node(3, {}, "finished", "b")});
    const json none = node(1, {node(2, {}, "finished", "a")});
    struct Step {
        std::int64_t frame;
        json tree;
        QString banner;
    };
    const std::vector<Step> steps{
        {12, ScrubberFixture::runningTree(), "Viewing frame 12 of 40 (historical). 3 tasks running at this frame."},
        {13, oneRunning, "Viewing frame 13 of 40 (historical). 1 task running at this frame."},
        {12, ScrubberFixture::runningTree(), "Viewing frame 12 of 40 (historical). 3 tasks running at this frame."},
        {14, none, "Viewing frame 14 of 40 (historical)."},
        {13, oneRunning, "Viewing frame 13 of 40 (historical). 1 task running at this frame."},
    };
    for (const auto &step : steps) {
        f.showFrame(step.frame, step.tree);
        EXPECT_EQ(f.model->historicalBannerText(), step.banner) << step.frame;
        EXPECT_EQ(shown, step.banner) << step.frame;
    }
}

// A live run's frame moves are announced at most once a frame (16 ms), the
// frame counted from the last announcement: a move after a quiet frame is
// announced on the next turn of the loop, and one right after an
// announcement waits for the rest of its frame.
TEST(FrameScrubber, LiveFrameMovesAreAnnouncedOncePerFrameFromTheLastAnnouncement) {
    ScrubberFixture f;
    QElapsedTimer clock;
    clock.start();
    std::vector<qint64> announcedAt;
    QObject::connect(f.model.get(), &FrameScrubberViewModel::changed, [&] { announcedAt.push_back(clock.elapsed()); });
    ASSERT_TRUE(QTest::qWaitFor([&] { return clock.elapsed() >= 25; }));
    ASSERT_TRUE(announcedAt.empty());

    f.push(delta(40, 41, json::array()));
    QCoreApplication::processEvents();
    ASSERT_EQ(announcedAt.size(), 1u) << "a move after a quiet frame waits for no timer";
    EXPECT_EQ(f.model->latestFrameNo(), 41);

    f.push(delta(41, 42, json::array()));
    ASSERT_TRUE(waitUntil([&] { return announcedAt.size() == 2; }));
    EXPECT_GE(announcedAt[1] - announcedAt[0], 14) << "two announcements within one frame";
    EXPECT_EQ(f.model->latestFrameNo(), 42);
}

} // namespace framescrubberviewmodeltests
