// The live run screen's pieces without a window: the two-pane layout's
// arithmetic and mode rules, the scrub debouncer's timing on a fake timer,
// the heartbeat classification with its texts and warnings, the elapsed
// clock, and the header's menu, badge and clock-driven values.

#include "liverun/ElapsedTimeFormatter.h"
#include "liverun/FrameScrubDebouncer.h"
#include "liverun/HeartbeatState.h"
#include "liverun/LiveRunHeaderModel.h"
#include "liverun/LiveRunLayoutModel.h"

#include "LiveRunTestSupport.h"
#include "devtools/DevToolsTestSupport.h"

#include <QElapsedTimer>
#include <QSignalSpy>
#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace liverunpiecestests {

using namespace Quenlark;
using namespace std::chrono_literals;

namespace {

struct Logged {
    LogLevel level;
    std::string message;
    LogMetadata metadata;
};

struct LogLines {
    LiveRunLogSink sink() {
        return [this](LogLevel level, std::string_view message, const LogMetadata &metadata) {
            lines.push_back({level, std::string(message), metadata});
        };
    }
    std::vector<Logged> lines;
};

// Settings in a file of the test's own.
struct TempSettings {
    QTemporaryDir dir;
    AppSettings settings{dir.filePath("settings.ini")};
};

using Mode = LiveRunLayoutMode;

} // namespace

// --- Layout ------------------------------------------------------------------------

TEST(LiveRunLayout, ResolvesTheModeAtTheBreakpoint) {
    TempSettings s;
    LiveRunLayoutModel model(&s.settings, false);
    EXPECT_EQ(model.resolveMode(800), Mode::wide);
    EXPECT_EQ(model.resolveMode(799.5), Mode::narrow);
    EXPECT_EQ(model.resolveMode(std::nan("")), Mode::narrow);
}

TEST(LiveRunLayout, PaneWidthsClampTheStoredFractionForDisplayOnly) {
    struct Case {
        const char *name;
        double width;
        std::optional<double> stored;
        double inspector;
        double tree;
        double row;
    };
    const Case cases[] = {
        {"800, nothing stored", 800, std::nullopt, 368, 426, 800},
        {"1000 at 0.9", 1000, 0.9, 674, 320, 1000},
        {"1000 at 0.1", 1000, 0.1, 320, 674, 1000},
        {"500 laid out for 646", 500, std::nullopt, 320, 320, 646},
    };
    for (const Case &c : cases) {
        TempSettings s;
        if (c.stored)
            s.settings.setValue(LiveRunLayoutModel::fractionKey, *c.stored);
        LiveRunLayoutModel model(&s.settings, false);
        model.setWidth(c.width);
        EXPECT_DOUBLE_EQ(model.inspectorWidth(), c.inspector) << c.name;
        EXPECT_DOUBLE_EQ(model.treeWidth(), c.tree) << c.name;
        EXPECT_DOUBLE_EQ(model.rowWidth(), c.row) << c.name;
        // The stored value is never rewritten by the clamp.
        EXPECT_DOUBLE_EQ(model.inspectorFraction(), c.stored.value_or(0.46)) << c.name;
    }
}

TEST(LiveRunLayout, TheForcingVariableCountsOnlyInUITestMode) {
    struct Case {
        bool uiTesting;
        std::optional<QString> value;
        std::optional<Mode> forced;
    };
    const Case cases[] = {
        {true, QStringLiteral("NARROW"), Mode::narrow},  {true, QStringLiteral("wide"), Mode::wide},
        {true, QStringLiteral("wide "), std::nullopt},   {true, std::nullopt, std::nullopt},
        {false, QStringLiteral("narrow"), std::nullopt},
    };
    for (const Case &c : cases)
        EXPECT_EQ(LiveRunLayoutModel::forcedMode(c.uiTesting, c.value), c.forced)
            << c.uiTesting << " " << c.value.value_or("-").toStdString();

    // The value the composition root read forces every resolution: forced wide at 500 lays out 646.
    TempSettings s;
    LiveRunLayoutModel testing(&s.settings, true);
    LiveRunLayoutModel normal(&s.settings, false);
    testing.setForcedModeValue(QStringLiteral("wide"));
    normal.setForcedModeValue(QStringLiteral("wide"));
    EXPECT_EQ(testing.resolveMode(500), Mode::wide);
    EXPECT_EQ(normal.resolveMode(500), Mode::narrow);
    testing.setForcedModeValue(QStringLiteral("NARROW"));
    normal.setForcedModeValue(QStringLiteral("NARROW"));
    EXPECT_EQ(testing.resolveMode(1200), Mode::narrow);
    EXPECT_EQ(normal.resolveMode(1200), Mode::wide);
    testing.setForcedModeValue(std::nullopt);
    EXPECT_EQ(testing.resolveMode(1200), Mode::wide);
}

TEST(LiveRunLayout, DividerDragsStoreTheFractionFromTheStartOfTheDrag) {
    TempSettings s;
    LiveRunLayoutModel model(&s.settings, false);
    model.setWidth(1000);
    model.dragDivider(100);
    EXPECT_DOUBLE_EQ(s.settings.value(LiveRunLayoutModel::fractionKey).toDouble(), 0.36);
    // A second change of the same drag is measured from the same start.
    model.dragDivider(-1000);
    EXPECT_DOUBLE_EQ(s.settings.value(LiveRunLayoutModel::fractionKey).toDouble(), 0.674);
    model.endDrag();
    // The next drag starts from the stored (not the clamped) fraction.
    model.dragDivider(0);
    EXPECT_DOUBLE_EQ(model.inspectorFraction(), 0.674);
    model.endDrag();
    // One key for every screen: a second model reads the same share.
    LiveRunLayoutModel other(&s.settings, false);
    EXPECT_DOUBLE_EQ(other.inspectorFraction(), 0.674);
}

TEST(LiveRunLayout, ModeChangesAndTheInspectorCard) {
    TempSettings s;
    LiveRunLayoutModel model(&s.settings, false);
    std::vector<Mode> reported;
    model.setOnModeChange([&](Mode mode) { reported.push_back(mode); });

    // A first appearance in a wide area reports nothing and lowers the flag.
    model.setWidth(1000);
    model.setInspectorSheetPresented(true);
    model.appear();
    EXPECT_TRUE(reported.empty());
    EXPECT_FALSE(model.inspectorSheetPresented());

    // Narrowing reports narrow; without a selection no card, whatever the host set.
    model.setWidth(700);
    EXPECT_EQ(reported, std::vector<Mode>{Mode::narrow});
    model.setInspectorSheetPresented(true);
    EXPECT_FALSE(model.showsInspectorSheet());

    // Selecting shows the card; the dimmer hides it, the selection stays.
    model.setHasSelection(true);
    EXPECT_TRUE(model.inspectorSheetPresented());
    EXPECT_TRUE(model.showsInspectorSheet());
    model.dismissInspectorSheet();
    EXPECT_FALSE(model.showsInspectorSheet());
    EXPECT_TRUE(model.hasSelection());
    // A width change applies the mode again and brings the card back.
    model.setWidth(650);
    EXPECT_TRUE(model.showsInspectorSheet());
    EXPECT_EQ(reported.size(), 1u);

    // Widening reports wide and lowers the flag.
    model.setWidth(900);
    EXPECT_EQ(reported, (std::vector<Mode>{Mode::narrow, Mode::wide}));
    EXPECT_FALSE(model.inspectorSheetPresented());
}

TEST(LiveRunLayout, FirstAppearanceInANarrowAreaReportsNarrow) {
    LiveRunLayoutModel model(nullptr, false);
    std::vector<Mode> reported;
    model.setOnModeChange([&](Mode mode) { reported.push_back(mode); });
    model.setWidth(600);
    EXPECT_TRUE(reported.empty()); // not before it appears
    model.appear();
    EXPECT_EQ(reported, std::vector<Mode>{Mode::narrow});
}

// --- Debouncer ---------------------------------------------------------------------

using livetreetest::FakeDebouncer;

TEST(FrameScrubDebouncer, DeliversTheNewestFrameOncePerInterval) {
    FakeDebouncer d;
    d.debouncer.schedule(3, d.record());
    d.debouncer.schedule(4, d.record());
    d.debouncer.schedule(5, d.record());
    EXPECT_TRUE(d.delivered.empty()); // never at once
    EXPECT_EQ(d.timer->starts, 1);
    EXPECT_EQ(d.timer->interval, 50ms);
    d.tick();
    EXPECT_EQ(d.delivered, std::vector<std::int64_t>{5});
    // The next tick finds nothing pending and stops the timer.
    d.tick();
    EXPECT_EQ(d.delivered, std::vector<std::int64_t>{5});
    EXPECT_FALSE(d.timer->running);
    EXPECT_FALSE(d.debouncer.isRunning());
    // A later schedule starts a new timer and waits a full interval.
    d.debouncer.schedule(9, d.record());
    EXPECT_EQ(d.timer->starts, 2);
    EXPECT_EQ(d.delivered.size(), 1u);
    d.tick();
    EXPECT_EQ(d.delivered, (std::vector<std::int64_t>{5, 9}));
}

TEST(FrameScrubDebouncer, CancelDropsThePendingFrame) {
    FakeDebouncer d;
    d.debouncer.schedule(7, d.record());
    d.debouncer.cancel();
    EXPECT_FALSE(d.timer->running);
    EXPECT_FALSE(d.debouncer.pendingFrameNo());
    EXPECT_TRUE(d.delivered.empty());
}

TEST(FrameScrubDebouncer, AReceiverMayScheduleAgain) {
    FakeDebouncer d;
    std::vector<std::int64_t> seen;
    std::function<void(std::int64_t)> again = [&](std::int64_t frame) {
        seen.push_back(frame);
        if (frame < 3)
            d.debouncer.schedule(frame + 1, again);
    };
    d.debouncer.schedule(1, again);
    d.tick();
    d.tick();
    d.tick();
    EXPECT_EQ(seen, (std::vector<std::int64_t>{1, 2, 3}));
    EXPECT_EQ(d.timer->starts, 1);
}

TEST(FrameScrubDebouncer, IntervalsBelowOneMillisecondTickEveryMillisecond) {
    for (const auto &[given, interval] : {std::pair{0, 1ms}, std::pair{-5, 1ms}, std::pair{50, 50ms}}) {
        FakeDebouncer d(given);
        EXPECT_EQ(d.debouncer.interval(), interval) << given;
    }
}

TEST(FrameScrubDebouncer, OnTheQtTimerTheFirstDeliveryWaitsOneInterval) {
    FrameScrubDebouncer debouncer(50);
    std::vector<std::int64_t> delivered;
    QElapsedTimer clock;
    clock.start();
    qint64 deliveredAfter = -1;
    for (const std::int64_t frame : {3, 4, 5})
        debouncer.schedule(frame, [&](std::int64_t f) {
            delivered.push_back(f);
            deliveredAfter = clock.elapsed();
        });
    ASSERT_TRUE(devtoolstest::waitUntil([&] { return !debouncer.isRunning(); }));
    EXPECT_EQ(delivered, std::vector<std::int64_t>{5});
    EXPECT_GE(deliveredAfter, 49);
}

TEST(FrameScrubDebouncer, OnTheQtTimerDeliveriesStayAnIntervalApartWhenATickRunsLong) {
    // Each delivery blocks the loop for 30 ms and schedules the next frame,
    // as a slow frame does during a drag: the next delivery still waits a
    // whole interval after the last one has run.
    FrameScrubDebouncer debouncer(50);
    std::vector<qint64> startedAt;
    QElapsedTimer clock;
    clock.start();
    std::function<void(std::int64_t)> deliver = [&](std::int64_t frame) {
        startedAt.push_back(clock.elapsed());
        QElapsedTimer busy;
        busy.start();
        while (busy.elapsed() < 30) {
        }
        if (frame < 5)
            debouncer.schedule(frame + 1, deliver);
    };
    debouncer.schedule(1, deliver);
    ASSERT_TRUE(devtoolstest::waitUntil([&] { return !debouncer.isRunning(); }));
    ASSERT_EQ(startedAt.size(), 5u);
    for (std::size_t i = 1; i < startedAt.size(); ++i)
        EXPECT_GE(startedAt[i] - startedAt[i - 1], 50 + 30 - 1) << i;
}

// --- Heartbeat ---------------------------------------------------------------------

namespace {
using TimePoint = HeartbeatState::TimePoint;
const TimePoint t0{std::chrono::seconds(1'714'564'800)}; // 2024-05-01T12:00:00Z
using Kind = HeartbeatState::Kind;
} // namespace

TEST(HeartbeatState, ClassifiesByTheAgeOfTheLastBeat) {
    struct Case {
        std::chrono::microseconds age;
        std::int64_t interval;
        Kind kind;
    };
    const Case cases[] = {
        {2000ms, 1000, Kind::healthy}, {2001ms, 1000, Kind::stale},
        {4999ms, 1000, Kind::stale},   {5000ms, 1000, Kind::unresponsive},
        {0ms, 1000, Kind::healthy},    {12900ms, 10000, Kind::healthy},
        {4ms, 1, Kind::stale},         {5ms, 1, Kind::unresponsive},
    };
    for (const Case &c : cases) {
        LogLines log;
        EXPECT_EQ(HeartbeatState::classify(t0 + c.age, t0, c.interval, log.sink()).kind, c.kind)
            << c.age.count() << "us at " << c.interval;
        EXPECT_TRUE(log.lines.empty());
    }
    // No beat yet: unresponsive, without a warning.
    LogLines log;
    EXPECT_EQ(HeartbeatState::classify(t0, std::nullopt, 1000, log.sink()).kind, Kind::unresponsive);
    EXPECT_TRUE(log.lines.empty());
}

TEST(HeartbeatState, WarnsOfADegenerateIntervalAndClockSkewAtEachEvaluation) {
    LogLines log;
    for (int i = 0; i < 2; ++i)
        EXPECT_EQ(HeartbeatState::classify(t0, t0, 0, log.sink()).kind, Kind::unresponsive);
    ASSERT_EQ(log.lines.size(), 2u);
    EXPECT_EQ(log.lines[1].message, "HeartbeatState: degenerate heartbeatMs");
    EXPECT_EQ(log.lines[1].level, LogLevel::warning);
    EXPECT_EQ(log.lines[1].metadata, (LogMetadata{{"heartbeatMs", "0"}}));

    log.lines.clear();
    EXPECT_EQ(HeartbeatState::classify(t0, t0 + 1500ms, 1000, log.sink()).kind, Kind::healthy);
    ASSERT_EQ(log.lines.size(), 1u);
    EXPECT_EQ(log.lines[0].message, "HeartbeatState: clock skew detected");
    EXPECT_EQ(log.lines[0].metadata, (LogMetadata{{"elapsed_ms", "-1500"}}));
}

TEST(HeartbeatState, LabelsAndTooltips) {
    const HeartbeatState healthy{Kind::healthy};
    const HeartbeatState unresponsive{Kind::unresponsive};
    EXPECT_EQ(engineHeartbeatLabel(t0 + 12900ms, t0, healthy),
              QStringLiteral("Engine heartbeat — last event 12 seconds ago, healthy."));
    EXPECT_EQ(engineHeartbeatLabel(t0, std::nullopt, unresponsive),
              QStringLiteral("Engine heartbeat — no events received, unresponsive."));
    // A beat in the future shows 0 seconds.
    EXPECT_EQ(viewersHeartbeatLabel(t0, t0 + 3s, healthy),
              QStringLiteral("Viewers heartbeat — last event 0 seconds ago, healthy."));
    EXPECT_EQ(engineHeartbeatTooltip(t0 + 250ms, 1000, 42),
              QStringLiteral("Last: 2024-05-01T12:00:00Z\nInterval: 1000ms\nSeq: 42"));
    EXPECT_EQ(engineHeartbeatTooltip(std::nullopt, 1000, 0), QStringLiteral("Last: none\nInterval: 1000ms\nSeq: 0"));
    EXPECT_EQ(viewersHeartbeatTooltip(std::nullopt, 0, unresponsive),
              QStringLiteral("Viewers heartbeat\nLast: none\nInterval: 0ms\nState: unresponsive"));
    EXPECT_EQ(HeartbeatState{Kind::stale}.colorName(), QStringLiteral("warning"));
}

// --- Elapsed time -----------------------------------------------------------------------

TEST(ElapsedTimeFormatter, FormatsTheClock) {
    const std::pair<std::int64_t, const char *> cases[] = {
        {0, "00:00"},       {59, "00:59"},       {60, "01:00"},       {3599, "59:59"},       {3600, "01:00:00"},
        {3661, "01:01:01"}, {86399, "23:59:59"}, {90000, "25:00:00"}, {360000, "100:00:00"},
    };
    for (const auto &[seconds, text] : cases) {
        LogLines log;
        EXPECT_EQ(ElapsedTimeFormatter::format(seconds, log.sink()), QString::fromLatin1(text)) << seconds;
        EXPECT_TRUE(log.lines.empty());
    }
    LogLines log;
    EXPECT_EQ(ElapsedTimeFormatter::format(-5, log.sink()), QStringLiteral("00:00"));
    ASSERT_EQ(log.lines.size(), 1u);
    EXPECT_EQ(log.lines[0].message, "ElapsedTimeFormatter: negative elapsed time");
    EXPECT_EQ(log.lines[0].metadata, (LogMetadata{{"seconds", "-5"}}));
    // A start in the future reads 00:00 (and logs nothing: it is raised to 0).
    EXPECT_EQ(ElapsedTimeFormatter::since(t0 + 3s, t0), QStringLiteral("00:00"));
    EXPECT_EQ(ElapsedTimeFormatter::since(t0, t0 + 247900ms), QStringLiteral("04:07"));
}

// --- Header ----------------------------------------------------------------------------

namespace {

struct HeaderFixture {
    HeaderFixture() { model.setLogSink(log.sink()); }
    std::shared_ptr<ManualClock> clock = std::make_shared<ManualClock>(t0);
    LogLines log;
    LiveRunHeaderModel model{clock};
};

std::vector<QString> titles(const std::vector<LiveRunHeaderMenuEntry> &entries) {
    std::vector<QString> out;
    for (const auto &entry : entries)
        out.push_back(entry.kind == LiveRunHeaderMenuEntry::Kind::separator ? QStringLiteral("---") : entry.title);
    return out;
}

} // namespace

TEST(LiveRunHeader, MenuEntriesFollowTheGivenCallbacks) {
    const auto noop = [] {};
    using V = std::vector<QString>;
    EXPECT_EQ(titles(LiveRunHeaderModel::menuEntries({}, std::nullopt)), (V{"Refresh", "---"}));

    LiveRunHeaderActions all{noop, noop, noop, noop, noop, noop, noop, noop};
    const auto full = LiveRunHeaderModel::menuEntries(all, std::string("1.2.3"));
    EXPECT_EQ(titles(full), (V{"Refresh", "Clear History", "Resume Run", "Rewind", "Hijack", "Open Logs", "---",
                               "Cancel Run", "---", "Quenlark 1.2.3"}));
    EXPECT_TRUE(full[7].destructive);
    EXPECT_EQ(full.back().kind, LiveRunHeaderMenuEntry::Kind::versionLine);
    // An empty version still gives its line.
    EXPECT_EQ(titles(LiveRunHeaderModel::menuEntries({}, std::string())).back(), QStringLiteral("Quenlark "));

    LiveRunHeaderActions some;
    some.onRewind = noop;
    some.onCancel = noop;
    EXPECT_EQ(titles(LiveRunHeaderModel::menuEntries(some, std::nullopt)),
              (V{"Refresh", "Rewind", "---", "Cancel Run"}));
}

TEST(LiveRunHeader, EachEntryCallsItsCallbackOnce) {
    HeaderFixture f;
    std::map<std::string, int> calls;
    const auto count = [&](const char *name) { return [&calls, name] { ++calls[name]; }; };
    f.model.setActions({count("cancel"), count("hijack"), count("openLogs"), count("resume"), count("rewind"),
                        count("refresh"), count("clearHistory"), count("openWorkflow")});
    for (const char *id : {"refresh", "clearHistory", "resume", "rewind", "hijack", "openLogs", "cancel", "version"})
        f.model.triggerMenuEntry(QString::fromLatin1(id));
    f.model.openWorkflow();
    for (const char *name :
         {"cancel", "hijack", "openLogs", "resume", "rewind", "refresh", "clearHistory", "openWorkflow"})
        EXPECT_EQ(calls[name], 1) << name;
    // Without a callback Refresh is inert.
    f.model.setActions({});
    f.model.triggerMenuEntry(QStringLiteral("refresh"));
    EXPECT_FALSE(f.model.hasOpenWorkflow());
}

TEST(LiveRunHeader, ConnectionBadgeShowsOnlyWhileStale) {
    using Kind = DevToolsConnectionState::Kind;
    const std::optional<TimePoint> stale = t0;
    struct Case {
        DevToolsConnectionState state;
        std::optional<TimePoint> staleSince;
        std::optional<ConnectionBadge> badge;
    };
    const Case cases[] = {
        {DevToolsConnectionState::failed(DevToolsClientError::make(DevToolsClientError::Case::busy)), stale,
         ConnectionBadge{"wifi.exclamationmark", "Connection unstable"}},
        {{Kind::disconnected, std::nullopt}, stale, ConnectionBadge{"wifi.slash", "Offline"}},
        {{Kind::connecting, std::nullopt}, stale, ConnectionBadge{"arrow.triangle.2.circlepath", "Reconnecting"}},
        {{Kind::streaming, std::nullopt}, stale, std::nullopt},
        {{Kind::connecting, std::nullopt}, std::nullopt, std::nullopt},
    };
    for (const Case &c : cases)
        EXPECT_EQ(LiveRunHeaderModel::connectionBadge(c.state, c.staleSince), c.badge)
            << static_cast<int>(c.state.kind) << c.staleSince.has_value();
}

TEST(LiveRunHeader, ClockDrivenValuesReadTheInjectedClock) {
    HeaderFixture f;
    EXPECT_EQ(f.model.elapsedText(), QStringLiteral("--:--"));
    LiveRunHeaderInputs inputs;
    inputs.startedAt = t0 - 247s;
    inputs.lastEventAt = t0;
    inputs.heartbeatMs = 1000;
    inputs.lastSeq = 7;
    f.model.setInputs(inputs);
    EXPECT_EQ(f.model.elapsedText(), QStringLiteral("04:07"));
    EXPECT_EQ(f.model.engineState().kind, Kind::healthy);
    // No viewers interval: the engine's; no viewers beat: red.
    EXPECT_EQ(f.model.viewersState().kind, Kind::unresponsive);
    EXPECT_EQ(f.model.viewersTooltip(),
              QStringLiteral("Viewers heartbeat\nLast: none\nInterval: 1000ms\nState: unresponsive"));

    // The dots turn amber, then red, as the app's clock ticks without events.
    QSignalSpy ticks(&f.model, &LiveRunHeaderModel::clockChanged);
    f.clock->advance(3000ms);
    f.model.tick();
    EXPECT_EQ(f.model.engineColorName(), QStringLiteral("warning"));
    EXPECT_EQ(f.model.elapsedText(), QStringLiteral("04:10"));
    f.clock->advance(2000ms);
    f.model.tick();
    EXPECT_EQ(f.model.engineColorName(), QStringLiteral("danger"));
    EXPECT_EQ(f.model.engineLabel(), QStringLiteral("Engine heartbeat — last event 5 seconds ago, unresponsive."));
    EXPECT_EQ(ticks.count(), 2);

    // A degenerate engine interval warns at each evaluation; the viewers dot
    // classifies with 1 ms instead and keeps showing 0ms.
    inputs.heartbeatMs = 0;
    inputs.viewersLastEventAt = f.clock->now();
    f.model.setInputs(inputs);
    f.model.tick();
    int degenerate = 0;
    for (const auto &line : f.log.lines)
        degenerate += line.message == "HeartbeatState: degenerate heartbeatMs";
    EXPECT_EQ(degenerate, 2);
    EXPECT_EQ(f.model.engineState().kind, Kind::unresponsive);
    EXPECT_EQ(f.model.viewersState().kind, Kind::healthy);
    EXPECT_TRUE(f.model.viewersTooltip().contains(u"Interval: 0ms"));
}

TEST(LiveRunHeader, TakesItsStoreFieldsFromTheStore) {
    auto provider = std::make_shared<testsupport::ScriptedProvider>();
    auto clock = std::make_shared<ManualClock>(t0);
    DevToolsStore store(provider, std::nullopt, {}, clock);
    store.setLogSink([](LogCategory, LogLevel, std::string_view, const LogMetadata &) {});
    store.connectRun("r1");
    devtoolstest::settle();
    using nlohmann::json;
    json payload = {{"runId", "r1"},
                    {"seq", 4},
                    {"frameNo", 4},
                    {"root", devtoolstest::node(1)},
                    {"runState",
                     {{"runId", "r1"},
                      {"state", "waiting-approval"},
                      {"blocked", {{"kind", "approval"}, {"nodeId", "gate"}}},
                      {"engineHeartbeatMs", 2500},
                      {"viewersHeartbeatMs", 4000},
                      {"viewersHeartbeatAtMs", 1'714'564'799'000}}}};
    provider->last().yield(devtoolstest::event({{"kind", "snapshot"}, {"snapshot", payload}}));
    ASSERT_TRUE(devtoolstest::waitUntil([&] { return store.seq() == 4; }));

    LiveRunHeaderModel model(clock);
    model.setLogSink([](LogLevel, std::string_view, const LogMetadata &) {});
    model.followStore(&store);
    const auto &in = model.inputs();
    EXPECT_EQ(in.lastSeq, 4);
    EXPECT_EQ(in.lastEventAt, store.lastEventAt());
    EXPECT_EQ(in.heartbeatMs, 2500);
    EXPECT_EQ(in.viewersHeartbeatMs, 4000);
    EXPECT_EQ(in.viewersLastEventAt, t0 - 1s);
    EXPECT_EQ(in.runStateLabel, std::optional<std::string>("Waiting Approval"));
    EXPECT_EQ(in.runStateReason, std::optional<std::string>("Waiting approval (gate)"));
    EXPECT_EQ(model.runStateLabel(), QStringLiteral("Waiting Approval"));
    EXPECT_EQ(in.connectionState.kind, DevToolsConnectionState::Kind::streaming);
}

} // namespace liverunpiecestests
