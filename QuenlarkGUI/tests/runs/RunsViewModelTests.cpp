// The runs screen's model over a scripted dispatcher: loads and their
// generations, sections and rows, expansion with its node loads, the
// decisions, cancel and hijack texts, and the stream with its polling fallback.

#include "runs/RunsViewModel.h"

#include "foundation/Signposts.h"
#include "notifications/AppNotifications.h"
#include "support/FakeRemoteProvider.h"
#include "support/RecordingSystemLogSink.h"
#include "support/ScriptedDispatcher.h"

#include <QAbstractItemModelTester>
#include <QSignalSpy>
#include <QTest>

#include <gtest/gtest.h>

using namespace Quenlark;
using nlohmann::json;
using testsupport::ScriptedDispatcher;

namespace {

// The start time is the same for every run, so it cannot decide their order, and the progress
// starts at one of three nodes.
json runJson(const char *id, const char *status, const char *workflow = "review") {
    return {{"runId", id},
            {"workflowName", workflow},
            {"status", status},
            {"startedAtMs", 1000},
            {"summary", {{"total", 3}, {"finished", 1}}}};
}

// The list starts as an explicit array because a default json value is null: no runs must give an
// empty array under "runs".
std::string runsReply(const std::vector<json> &runs) {
    json list = json::array();
    for (const auto &run : runs)
        list.push_back(run);
    return json{{"runs", list}}.dump();
}

// Two nodes: a finished "plan", and "review-gate" in its iteration 2, whose state the caller
// picks. The id and the iteration come back in the approve call and in the text of the deny
// dialog.
std::string inspection(const char *id, const char *status, const char *gateState) {
    return json{{"run", runJson(id, status)},
                {"tasks",
                 {{{"nodeId", "plan"}, {"state", "finished"}},
                  {{"nodeId", "review-gate"}, {"label", "Review gate"}, {"state", gateState}, {"iteration", 2}}}}}
        .dump();
}

// The order of the members matters. The client needs the dispatcher, the model needs the client
// and the notifications, and the tester needs the model's rows. They are destroyed in reverse, so
// each goes before what it points to.
struct Fixture {
    std::shared_ptr<ScriptedDispatcher> dispatcher = std::make_shared<ScriptedDispatcher>();
    QuenlarkClient client{std::string("/tmp"), dispatcher};
    AppNotifications notifications{nullptr};
    RunsViewModel model{&client, &notifications};
    // Watches the row model through each test and aborts the program as soon as its signals and
    // its contents disagree, for instance on a wrong row count after an insertion.
    QAbstractItemModelTester tester{model.rows(), QAbstractItemModelTester::FailureReportingMode::Fatal};

    // One millisecond each, so that reopening the stream and polling happen within a test's waits.
    // The notice about polling every 5 seconds is fixed text and does not follow these values.
    Fixture() { model.setStreamIntervals(std::chrono::milliseconds(1), std::chrono::milliseconds(1)); }
    // Runs before any member is destroyed, so replies still held when a test stops early at an
    // ASSERT are let go while the model and the client exist.
    ~Fixture() { dispatcher->releaseAll(); }

    // Returns once the load has finished, so its results can be checked straight away. The
    // defaults stand for a load the user sees; (false, false) is the quiet one in the background.
    void load(bool showLoading = true, bool clearError = true) {
        QCoro::waitFor(model.loadRuns(showLoading, clearError));
    }
    // Section headers and runs share one flat model, and this reads them in order, a title for a
    // header and an id for a run. A run's row is therefore shifted by the headers above it: the
    // first run is at row 1.
    std::vector<std::string> rowKeys() {
        std::vector<std::string> keys;
        auto *rows = model.rows();
        for (int i = 0; i < rows->rowCount(); ++i) {
            const auto index = rows->index(i, 0);
            const QString kind = rows->data(index, RunsListRow::KindRole).toString();
            keys.push_back(kind == u"section"
                               ? rows->data(index, RunsListRow::SectionTitleRole).toString().toStdString()
                               : rows->data(index, RunsListRow::RunIdRole).toString().toStdString());
        }
        return keys;
    }
    // The newest toast as "title: message", or an empty string when there is none.
    QString lastToast() const {
        return notifications.toasts().empty()
                   ? QString()
                   : notifications.toasts().back().title + QStringLiteral(": ") + notifications.toasts().back().message;
    }
};

// Runs the event loop while waiting and returns as soon as the condition holds; the 5 seconds are
// spent only on failure.
bool waitFor(const std::function<bool()> &condition) { return QTest::qWaitFor(condition, 5000); }

} // namespace

TEST(RunsViewModel, LoadFailuresShowTheErrorOrTheBanner) {
    Fixture f;
    f.dispatcher->fail("listRuns", "engine down");
    f.load();
    EXPECT_EQ(f.model.contentState(), QStringLiteral("error"));
    // The expected text is built from the error type itself, so the test does not depend on the
    // wording of a description.
    EXPECT_EQ(f.model.errorText().toStdString(), QuenlarkError::cli("engine down").description());
    EXPECT_FALSE(f.model.isLoading());

    // A quiet load that succeeds leaves the error up; Retry clears it.
    f.dispatcher->answer("listRuns", runsReply({runJson("r1", "running")}));
    f.load(false, false);
    EXPECT_EQ(f.model.contentState(), QStringLiteral("error"));
    f.load();
    EXPECT_EQ(f.model.contentState(), QStringLiteral("list"));

    // A background failure with runs listed keeps them and raises the banner.
    f.dispatcher->fail("listRuns", "flaky");
    f.load(false, false);
    EXPECT_EQ(f.model.runs().size(), 1u);
    EXPECT_FALSE(f.model.hasError());
    EXPECT_EQ(f.model.actionMessage().toStdString(), "Refresh error: " + QuenlarkError::cli("flaky").description());
    EXPECT_EQ(f.model.actionMessageColor(), QStringLiteral("warning"));
    // The same text goes out as a toast titled "Runs", besides the banner on the screen.
    EXPECT_EQ(f.lastToast().toStdString(), "Runs: Refresh error: " + QuenlarkError::cli("flaky").description());

    f.dispatcher->answer("listRuns", runsReply({}));
    f.load();
    EXPECT_EQ(f.model.contentState(), QStringLiteral("empty"));
}

// The list load is a timed call like the others: one "measure" interval,
// begun and ended, around it, whether it succeeds or fails.
TEST(RunsViewModel, TheListLoadIsAMeasureInterval) {
    for (const bool fails : {false, true}) {
        SCOPED_TRACE(fails);
        // Declared before the fixture, so it is already recording when the model is built and
        // outlives it.
        ScopedRecordingSink sink;
        Fixture f;
        if (fails)
            f.dispatcher->fail("listRuns", "engine down");
        else
            f.dispatcher->answer("listRuns", runsReply({runJson("r1", "running")}));
        f.load();
        std::vector<SignpostPhase> phases;
        // Other intervals may be recorded too; only those named "measure" count.
        for (const auto &signpost : sink->signpostsSeen())
            if (signpost.name == SignpostName::measure)
                phases.push_back(signpost.phase);
        EXPECT_EQ(phases, (std::vector<SignpostPhase>{SignpostPhase::begin, SignpostPhase::end}));
    }
}

TEST(RunsViewModel, TheNewestLoadWinsAndOwnsTheIndicator) {
    Fixture f;
    // Replies are used in the order they are scripted. The flag holds a reply back until release()
    // is called with its number, here 1 for the first load and 2 for the second.
    f.dispatcher->script("listRuns", {runsReply({runJson("older", "running")}), true, 1});
    f.dispatcher->script("listRuns", {runsReply({runJson("newer", "running")}), true, 2});
    auto first = f.model.loadRuns(true, true);
    // The first request must have reached the dispatcher before the second load starts, or the two
    // could take each other's replies.
    ASSERT_TRUE(waitFor([&] { return f.dispatcher->count("listRuns") == 1; }));
    auto second = f.model.loadRuns(false, false);
    ASSERT_TRUE(waitFor([&] { return f.dispatcher->count("listRuns") == 2; }));
    f.dispatcher->release(2);
    QCoro::waitFor(std::move(second));
    EXPECT_EQ(f.model.runs().at(0).runId, "newer");
    // The first load turned the indicator on and is still held. The quiet second load took over
    // the indicator with its later start, so its end turns it off.
    EXPECT_FALSE(f.model.isLoading());
    f.dispatcher->release(1);
    QCoro::waitFor(std::move(first));
    // The late reply is thrown away: its load is no longer the newest, and "older" never replaces
    // "newer".
    EXPECT_EQ(f.model.runs().at(0).runId, "newer");
    EXPECT_FALSE(f.model.isLoading());
}

TEST(RunsViewModel, SectionsHoldEveryListedRun) {
    Fixture f;
    f.dispatcher->answer(
        "listRuns", runsReply({runJson("done", "finished"), runJson("go", "running"), runJson("timer", "waiting-timer"),
                               runJson("old", "stale"), runJson("bad", "failed"), runJson("stop", "cancelled"),
                               runJson("gate", "waiting-approval")}));
    f.load();
    // The sections come in a fixed order, although the reply begins with a finished run. Within a
    // section the runs keep the order of the reply: go, timer, gate.
    EXPECT_EQ(f.rowKeys(), (std::vector<std::string>{"ACTIVE", "go", "timer", "gate", "COMPLETED", "done", "FAILED",
                                                     "bad", "CANCELLED", "stop", "OTHER", "old"}));
    // Headers are not counted: the twelve rows hold seven runs.
    EXPECT_EQ(f.model.runCountText(), QStringLiteral("7 runs"));

    f.model.setStatusFilter(RunStatus::stale);
    // A section without runs has no header either.
    EXPECT_EQ(f.rowKeys(), (std::vector<std::string>{"OTHER", "old"}));
    // The search comes on top of the status filter still set. Filtering everything away gives the
    // same "empty" state as having no runs, and clearFilters() then removes both filters at once.
    f.model.setSearchText(QStringLiteral("nothing matches"));
    EXPECT_EQ(f.model.contentState(), QStringLiteral("empty"));
    EXPECT_EQ(f.model.runCountText(), QStringLiteral("0 runs"));
    f.model.clearFilters();
    EXPECT_EQ(f.model.runCountText(), QStringLiteral("7 runs"));
    EXPECT_FALSE(f.model.filterActive());
}

TEST(RunsViewModel, AReloadChangesOnlyTheRowsOfRunsThatChanged) {
    Fixture f;
    const json first = runJson("a", "running"), second = runJson("b", "running"), third = runJson("c", "running");
    f.dispatcher->answer("listRuns", runsReply({first, second, third}));
    f.load();
    // Collects the first and last row of each change signal, so an update that covers more rows
    // than needed shows up.
    std::vector<std::pair<int, int>> changed;
    QObject::connect(
        f.model.rows(), &QAbstractItemModel::dataChanged, f.model.rows(),
        [&](const QModelIndex &from, const QModelIndex &to) { changed.emplace_back(from.row(), to.row()); });
    QSignalSpy reset(f.model.rows(), &QAbstractItemModel::modelReset);

    f.load(false, false); // the same runs again, in a new list
    EXPECT_TRUE(changed.empty());
    json later = second;
    later["summary"]["finished"] = 2;
    f.dispatcher->answer("listRuns", runsReply({first, later, third}));
    f.load(false, false);
    // Row 0 is the ACTIVE header and row 1 is "a", so "b" is row 2. Its finished count went from 1
    // to 2 of 3, which gives the progress checked below.
    EXPECT_EQ(changed, (std::vector<std::pair<int, int>>{{2, 2}}));
    EXPECT_DOUBLE_EQ(f.model.rows()->data(f.model.rows()->index(2, 0), RunsListRow::ProgressRole).toDouble(), 2.0 / 3);

    // A search that keeps runs here and there rewrites rows; never a reset.
    changed.clear();
    f.model.setSearchText(QStringLiteral("c"));
    EXPECT_EQ(f.rowKeys(), (std::vector<std::string>{"ACTIVE", "c"}));
    f.model.setSearchText(QString());
    EXPECT_EQ(f.rowKeys(), (std::vector<std::string>{"ACTIVE", "a", "b", "c"}));
    // Counted from before the second load, so it covers the reloads as well as the searches. A
    // reset would make a view drop its scroll position and its delegates.
    EXPECT_EQ(reset.count(), 0);
}

TEST(RunsViewModel, ExpansionLoadsNodesOnceAndKeepsThem) {
    Fixture f;
    f.dispatcher->answer("listRuns", runsReply({runJson("r1", "waiting-approval"), runJson("r2", "running")}));
    f.load();
    // Held back, so that the steps below happen while the request is still under way.
    f.dispatcher->script("inspectRun", {inspection("r1", "waiting-approval", "blocked"), true, 1});
    f.model.toggleExpansion(QStringLiteral("r1"));
    ASSERT_TRUE(waitFor([&] { return f.dispatcher->count("inspectRun") == 1; }));
    EXPECT_TRUE(f.model.loadingInspectionRunIds().contains("r1"));
    // Collapsing and expanding while the load runs sends nothing more.
    f.model.toggleExpansion(QStringLiteral("r1"));
    f.model.toggleExpansion(QStringLiteral("r1"));
    f.dispatcher->release(1);
    ASSERT_TRUE(waitFor([&] { return f.model.inspections().contains("r1"); }));
    EXPECT_EQ(f.dispatcher->count("inspectRun"), 1);
    // The ACTIVE header is row 0, so r1 is row 1.
    const auto row = f.model.rows()->index(1, 0);
    EXPECT_EQ(f.model.rows()->data(row, RunsListRow::NodesStateRole).toString(), QStringLiteral("list"));
    // The gate's state is "blocked", not "waiting-approval"; in a run that waits for approval such
    // a node can be approved too.
    EXPECT_TRUE(f.model.rows()->data(row, RunsListRow::HasApprovableRole).toBool());

    // Cached: collapsing and expanding again sends no request.
    f.model.toggleExpansion(QStringLiteral("r1"));
    f.model.toggleExpansion(QStringLiteral("r1"));
    EXPECT_EQ(f.dispatcher->count("inspectRun"), 1);

    // A failed load of another run records the error; expanding again retries.
    f.dispatcher->fail("inspectRun", "no such run");
    f.model.toggleExpansion(QStringLiteral("r2"));
    ASSERT_TRUE(waitFor([&] { return f.model.inspectionErrors().contains("r2"); }));
    // The first call collapses the row and the second expands it again, which sends the retry.
    // That makes three requests: one for r1 and two for r2.
    f.model.toggleExpansion(QStringLiteral("r2"));
    f.model.toggleExpansion(QStringLiteral("r2"));
    ASSERT_TRUE(waitFor([&] { return f.dispatcher->count("inspectRun") == 3; }));

    // A list without r1 drops its expansion and cached nodes.
    f.dispatcher->answer("listRuns", runsReply({runJson("r2", "running")}));
    f.load(false, false);
    EXPECT_FALSE(f.model.expandedRunIds().contains("r1"));
    EXPECT_FALSE(f.model.inspections().contains("r1"));
}

TEST(RunsViewModel, ANodeLoadForARunThatLeftTheListWritesNothing) {
    Fixture f;
    f.dispatcher->answer("listRuns", runsReply({runJson("r1", "running")}));
    f.load();
    f.dispatcher->script("inspectRun", {inspection("r1", "running", "running"), true, 1});
    // Called directly instead of through toggleExpansion, so that the test can wait for this very
    // load to end.
    auto pending = f.model.loadInspection("r1");
    ASSERT_TRUE(waitFor([&] { return f.dispatcher->count("inspectRun") == 1; }));
    // The run leaves the list while its node request is held; the reply released below then
    // belongs to no listed run.
    f.dispatcher->answer("listRuns", runsReply({}));
    f.load(false, false);
    f.dispatcher->release(1);
    QCoro::waitFor(std::move(pending));
    EXPECT_TRUE(f.model.inspections().empty());
    // The loading mark must go as well, or the run would seem to be loading for good if it came
    // back.
    EXPECT_TRUE(f.model.loadingInspectionRunIds().empty());
}

TEST(RunsViewModel, DecisionsCancelsAndTheirTexts) {
    Fixture f;
    // Longer than eight characters on purpose: the texts show only the first eight, "run-0008",
    // while the engine calls carry the full id.
    f.dispatcher->answer("listRuns", runsReply({runJson("run-0008-long", "waiting-approval")}));
    f.dispatcher->answer("inspectRun", inspection("run-0008-long", "waiting-approval", "waiting-approval"));
    f.load();
    f.model.toggleExpansion(QStringLiteral("run-0008-long"));
    // Approving needs the loaded nodes: the gate's id and iteration in the call below come from
    // this inspection.
    ASSERT_TRUE(waitFor([&] { return f.model.inspections().contains("run-0008-long"); }));

    // Approve: the engine call, the text, the local status, then the reloads.
    f.dispatcher->answer("approveNode", R"({"ok":true})");
    // The extra run "marker" tells the reload apart from the local change: the list grows to two
    // only when the engine's reply has come in.
    f.dispatcher->script("listRuns", {runsReply({runJson("run-0008-long", "running"), runJson("marker", "running")})});
    f.model.approve(QStringLiteral("run-0008-long"));
    ASSERT_TRUE(waitFor([&] { return f.model.actionMessage() == u"Approved run run-0008"; }));
    // The note is sent as an explicit null, not left out.
    EXPECT_EQ(f.dispatcher->argumentsOf("approveNode").at(0),
              (json{{"runId", "run-0008-long"}, {"nodeId", "review-gate"}, {"iteration", 2}, {"note", nullptr}}));
    EXPECT_EQ(f.model.runs().at(0).status, RunStatus::running);
    EXPECT_EQ(f.lastToast(), QStringLiteral("Runs: Approved run run-0008"));
    ASSERT_TRUE(waitFor([&] { return f.model.runs().size() == 2; })); // the reload after it

    // Deny asks first; the message names the node and its iteration.
    f.dispatcher->answer("listRuns", runsReply({runJson("run-0008-long", "waiting-approval")}));
    f.load(false, false);
    f.model.requestDeny(QStringLiteral("run-0008-long"));
    EXPECT_EQ(f.model.denyDialogMessage(),
              QStringLiteral("Deny approval for review-gate iter 2 on run run-0008? This will fail the waiting gate."));
    // The dialog closes as soon as the denial is confirmed, without waiting for the reply, so the
    // failure is reported only through the message. The run's status is then left as it was.
    f.dispatcher->fail("denyNode", "gate closed");
    f.model.confirmDeny();
    EXPECT_FALSE(f.model.denyDialogVisible());
    ASSERT_TRUE(waitFor([&] { return f.model.actionMessage().startsWith(u"Deny error: "); }));
    EXPECT_EQ(f.model.actionMessageColor(), QStringLiteral("danger"));
    EXPECT_EQ(f.model.runs().at(0).status, RunStatus::waitingApproval);

    // Cancel: refused for an ended run, asked and sent for a running one.
    f.dispatcher->answer("listRuns", runsReply({runJson("done", "finished"), runJson("r-1", "running")}));
    f.load(false, false);
    f.model.requestCancel(QStringLiteral("done"));
    EXPECT_FALSE(f.model.cancelDialogVisible());
    f.model.requestCancel(QStringLiteral("r-1"));
    // An id shorter than eight characters is shown whole.
    EXPECT_EQ(f.model.cancelDialogMessage(),
              QStringLiteral("Cancel run r-1? This run is still active and will stop immediately."));
    f.dispatcher->answer("cancelRun", R"({"ok":true})");
    f.model.confirmCancel();
    ASSERT_TRUE(waitFor([&] { return f.model.actionMessage() == u"Cancelled run r-1"; }));
    EXPECT_EQ(f.model.actionMessageColor(), QStringLiteral("success"));
    EXPECT_EQ(f.dispatcher->argumentsOf("cancelRun").at(0), (json{{"runId", "r-1"}}));
    // With no run chosen any more, the text falls back to its general form.
    f.model.dismissCancel();
    EXPECT_EQ(f.model.cancelDialogMessage(), QStringLiteral("Cancel this run? It will stop immediately."));
}

TEST(RunsViewModel, HijackHandsTheResumeCommandToTheTerminalHook) {
    Fixture f;
    f.dispatcher->answer("listRuns", runsReply({runJson("run-12345678-x", "running"), runJson("r2", "running")}));
    f.load();
    // Without a hook nothing is sent to the engine: the count of one further down belongs to the
    // next attempt.
    f.model.startHijack(QStringLiteral("run-12345678-x"));
    EXPECT_EQ(f.model.actionMessage(), QStringLiteral("Terminal command hook is unavailable."));

    std::vector<QStringList> opened;
    f.model.setTerminalCommandHook([&](const QString &line, const QString &cwd, const QString &title) {
        opened.push_back({line, cwd, title});
    });
    f.dispatcher->script("hijackRun",
                         {R"({"runId":"run-12345678-x","agentEngine":"codex","resumeToken":"T"})", true, 1});
    f.model.startHijack(QStringLiteral("run-12345678-x"));
    // Set before the reply arrives, which is still held here.
    EXPECT_EQ(f.model.actionMessage(), QStringLiteral("Starting hijack session..."));
    ASSERT_TRUE(waitFor([&] { return f.dispatcher->count("hijackRun") == 1; }));
    // Another row's hijack is ignored while one is in flight.
    f.model.startHijack(QStringLiteral("r2"));
    EXPECT_EQ(f.model.actionMessage(), QStringLiteral("Starting hijack session..."));
    f.dispatcher->release(1);
    ASSERT_TRUE(waitFor([&] { return !f.model.hijackingRunId().has_value(); }));
    ASSERT_EQ(opened.size(), 1u);
    // Each word of the command is quoted on its own for the shell. The directory is the one the
    // client was made with, and the title has the first eight characters of the id.
    EXPECT_EQ(opened[0], (QStringList{"'codex' 'resume' 'T'", "/tmp", "Hijack run-1234"}));
    EXPECT_EQ(f.model.actionMessage(), QStringLiteral("Hijack ready for run run-1234."));
    // Neither the attempt without a hook nor the one for r2 reached the engine.
    EXPECT_EQ(f.dispatcher->count("hijackRun"), 1);

    // The same engine and token as before; the "conversation" mode alone makes the session one
    // that cannot be resumed in a terminal.
    f.dispatcher->answer("hijackRun",
                         R"({"runId":"r2","agentEngine":"codex","resumeToken":"T","mode":"conversation"})");
    f.model.startHijack(QStringLiteral("r2"));
    // Both conditions are needed: an unset id says only that no hijack is running, not that the
    // second request was sent.
    ASSERT_TRUE(
        waitFor([&] { return !f.model.hijackingRunId().has_value() && f.dispatcher->count("hijackRun") == 2; }));
    EXPECT_EQ(f.model.actionMessage(), QStringLiteral("This agent does not support resumable hijack sessions."));
}

TEST(RunsViewModel, StreamEventsPatchTheListAndSilenceFallsBackToPolling) {
    Fixture f;
    f.dispatcher->answer("listRuns", runsReply({runJson("r1", "running")}));
    // The event for "fresh" carries no workflow name, and the list reply knows only r1. The name
    // the test waits for below can come only from this inspection.
    f.dispatcher->answer("inspectRun", inspection("fresh", "running", "running"));
    // First opening: junk, then a new run; second: nothing at all.
    f.dispatcher->scriptStream(
        "streamRunEvents", testsupport::eventsThenEnd({R"({"note":"not an event"})",
                                                       R"({"type":"RunStarted","runId":"fresh","timestampMs":5})"}));
    f.dispatcher->scriptStream("streamRunEvents", testsupport::eventsThenEnd({}));
    f.model.appear();
    // The text that is no event does not end the stream; the valid one after it makes the mode
    // live.
    ASSERT_TRUE(waitFor([&] { return f.model.streamMode() == u"live"; }));
    ASSERT_TRUE(waitFor([&] {
        return !f.model.runs().empty() && f.model.runs().front().workflowName.has_value() &&
               f.model.runs().front().runId == "fresh";
    }));
    // The silent reopening switches to polling with one notice, and polls.
    ASSERT_TRUE(waitFor([&] { return f.model.streamMode() == u"polling"; }));
    EXPECT_EQ(f.model.actionMessage(), QStringLiteral("Live stream unavailable. Polling every 5 seconds."));
    // Two more loads than at this point show that polling repeats, not just that one load followed
    // the switch.
    const int loads = f.dispatcher->count("listRuns");
    ASSERT_TRUE(waitFor([&] { return f.dispatcher->count("listRuns") >= loads + 2; }));
    f.model.disappear();
    const int stopped = f.dispatcher->count("listRuns");
    QTest::qWait(50);
    EXPECT_LE(f.dispatcher->count("listRuns"), stopped + 1); // at most the load already under way
}

// Remote mode: a change of the provider's runs table reloads the shown list;
// no stream is opened and no poll runs (either would take an hour here).
TEST(RunsViewModel, RemoteModeFollowsTheRunsTableWithoutATimer) {
    Fixture f;
    // Replaces the fixture's one millisecond, so that a timer cannot bring in the changes checked
    // below.
    f.model.setStreamIntervals(std::chrono::hours(1), std::chrono::hours(1));
    testsupport::FakeRemoteProvider provider;
    const auto run = [](const char *runId, const char *workflow, std::int64_t startedAtMs) {
        return RunSummary{.runId = runId,
                          .workflowName = std::string(workflow),
                          .status = RunStatus::running,
                          .startedAtMs = startedAtMs};
    };
    provider.runs = {run("run-1", "review", 10000)};
    f.client.setRemoteProvider(&provider);
    // Looks at the rows a view would show, not at the model's list of runs.
    const auto shows = [&f](const char *runId) {
        const auto keys = f.rowKeys();
        return std::find(keys.begin(), keys.end(), runId) != keys.end();
    };
    f.model.appear();
    ASSERT_TRUE(waitFor([&] { return shows("run-1"); }));

    // Changing the provider's data sends no signal by itself; the screen learns of it only through
    // rowsChanged.
    provider.runs.push_back(run("run-2", "deploy", 20000));
    emit provider.rowsChanged(QString::fromLatin1(RemoteTable::approvals)); // another table: nothing to reload
    // Gives a reload started by mistake a chance to run before the check.
    QCoreApplication::processEvents();
    EXPECT_FALSE(shows("run-2"));
    emit provider.rowsChanged(QString::fromLatin1(RemoteTable::runs));
    EXPECT_TRUE(waitFor([&] { return shows("run-2"); }));
    const auto methods = f.dispatcher->methods();
    EXPECT_EQ(std::count(methods.begin(), methods.end(), "streamRunEvents"), 0);

    // Hidden, the screen no longer follows the table.
    f.model.disappear();
    provider.runs.push_back(run("run-3", "deploy", 30000));
    emit provider.rowsChanged(QString::fromLatin1(RemoteTable::runs));
    QCoreApplication::processEvents();
    EXPECT_FALSE(shows("run-3"));
    // The provider is declared after the fixture and so is destroyed first; the client must let go
    // of it before that.
    f.client.setRemoteProvider(nullptr);
}

TEST(RunsViewModel, AStreamOfJunkIsNoSignOfLife) {
    Fixture f;
    f.dispatcher->answer("listRuns", runsReply({runJson("r1", "running")}));
    // Neither text decodes to an event: the first is no object and the second has an empty run id.
    f.dispatcher->scriptStream("streamRunEvents", testsupport::eventsThenEnd({"[]", R"({"type":"x","runId":""})"}));
    f.model.appear();
    ASSERT_TRUE(waitFor([&] { return f.model.streamMode() == u"polling"; }));
    // One opening is enough to give up on the stream. In the test with a real event, the stream
    // was opened a second time before polling began.
    EXPECT_EQ(f.dispatcher->streamOpenings(), 1);
    f.model.disappear();
}
