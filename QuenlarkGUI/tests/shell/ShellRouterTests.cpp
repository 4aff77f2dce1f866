// The detail router's table, the window's identity keys, the screens' own
// engine clients, the developer debug panel beside the window and the log
// viewer it opens, the snapshots route, quick launch, the remote status rows
// and the hidden buttons' key sequences, and the terminal tab a terminal
// destination shows.
#include "commands/ShortcutAction.h"
#include "diagnostics/DeveloperDebugPanelModel.h"
#include "diagnostics/LogViewerModel.h"
#include "gateway/QuenlarkClient.h"
#include "palette/CommandPaletteController.h"
#include "process/ChildProcess.h"
#include "remote/RemoteModeStatus.h"
#include "shell/AppServices.h"
#include "shell/ContentViewModel.h"
#include "shell/DetailScreens.h"
#include "shell/QuickLaunchController.h"
#include "shell/ShortcutButtons.h"
#include "shell/SnapshotsRouteViewModel.h"
#include "shell/TourStops.h"
#include "shell/VersionWarning.h"
#include "shell/WindowActions.h"
#include "support/ScriptedDispatcher.h"
#include "terminal/SessionController.h"
#include "workspaces/SessionStore.h"
#include "workspaces/TerminalWorkspace.h"

#include <QAbstractItemModelTester>
#include <QScopeGuard>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>

#include <set>

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

using namespace Quenlark;
using testsupport::ScriptedDispatcher;
using Kind = NavDestination::Kind;

namespace {

// qWaitFor runs the event loop while it waits, so replies and queued signals arrive meanwhile;
// blocking the thread would keep them from coming. After five seconds it gives false, which
// callers must check.
bool waitFor(const std::function<bool()> &condition) { return QTest::qWaitFor(condition, 5000); }

} // namespace

TEST(DetailRouter, ObjectNamesLifecycleNamesAndIdentityKeys) {
    struct Case {
        NavDestination destination;
        const char *objectName;
        const char *lifecycle;
        // nullopt stands for a destination without a key of its own.
        std::optional<QString> key;
    };
    // The key leaves out what must not rebuild a screen: both terminal commands give "b-/w"
    // whatever their name, and runInspect drops the workflow name. A live run without a second
    // argument is keyed with "all" in its place, so "live-run-r1-all" and "live-run-r1-n2" are two
    // screens.
    const std::vector<Case> cases{
        {NavDestination::terminal("t1"), "view.terminal", "TerminalWorkspaceView", "t1"},
        {NavDestination::terminalCommand("b", "/w", "agent"), "view.terminalCommand.agent", "", "b-/w"},
        {NavDestination::terminalCommand("b", "/w", ""), "view.terminalCommand.", "", "b-/w"},
        {NavDestination::liveRun("r1"), "view.liveRun", "RunInspectorView", "live-run-r1-all"},
        {NavDestination::liveRun("r1", QStringLiteral("n2")), "view.liveRun", "RunInspectorView", "live-run-r1-n2"},
        {NavDestination::runInspect("r1", QStringLiteral("w")), "view.runinspect", "RunInspectView", "run-inspect-r1"},
        {NavDestination(Kind::home), "view.home", "HomeView", "home"},
        {NavDestination(Kind::vcsDashboard), "view.vcsDashboard", "VCSDashboardView", std::nullopt},
        {NavDestination(Kind::pelloryWorkflows), "view.pelloryWorkflows", "PelloryWorkflowsView", std::nullopt},
        {NavDestination(Kind::sql), "view.sql", "SQLBrowserView", std::nullopt},
        {NavDestination(Kind::logs), "view.logs", "LogViewerView", std::nullopt},
        {NavDestination(Kind::snapshots), "view.snapshots", "SnapshotsRouteView", std::nullopt},
        {NavDestination(Kind::dashboard), "view.dashboard", "", std::nullopt},
        {NavDestination(Kind::changes), "view.changes", "ChangesView", "changes-default"},
        {NavDestination(Kind::workflows), "view.workflows", "WorkflowsView", "workflows-default"},
    };
    for (const auto &c : cases) {
        const std::string name = c.destination.key().toStdString();
        EXPECT_EQ(detailScreenObjectName(c.destination), QString::fromLatin1(c.objectName)) << name;
        EXPECT_EQ(detailLifecycleName(c.destination.kind()), QString::fromLatin1(c.lifecycle)) << name;
        // The two optionals are the preselected workflow and the preselected change. Without them
        // the workflows and changes screens fall back to their "-default" keys.
        EXPECT_EQ(detailIdentityKey(c.destination, std::nullopt, std::nullopt), c.key) << name;
    }
    // A preselected id becomes the whole key, with no prefix, so choosing another one rebuilds the
    // screen.
    EXPECT_EQ(detailIdentityKey(NavDestination(Kind::workflows), QStringLiteral("wf-1"), std::nullopt), "wf-1");
    EXPECT_EQ(detailIdentityKey(NavDestination(Kind::changes), std::nullopt, QStringLiteral("c-1")), "c-1");
    // Every destination has a row; screens not built yet show the empty state.
    for (int i = 0; i < NavDestination::kindCount; ++i)
        EXPECT_TRUE(detailScreenObjectName(NavDestination(static_cast<Kind>(i))).startsWith("view.")) << i;
    EXPECT_FALSE(detailScreenSource(Kind::scores).isEmpty());
    EXPECT_FALSE(detailScreenSource(Kind::sql).isEmpty());
    EXPECT_FALSE(detailScreenSource(Kind::search).isEmpty());
    EXPECT_FALSE(detailScreenSource(Kind::agents).isEmpty());
    EXPECT_FALSE(detailScreenSource(Kind::approvals).isEmpty());
    EXPECT_FALSE(detailScreenSource(Kind::dashboard).isEmpty());
    EXPECT_FALSE(detailScreenSource(Kind::snapshots).isEmpty());
    EXPECT_FALSE(detailScreenSource(Kind::workflows).isEmpty());
}

// Every screen's tour stop has its one place in the tour's list (a stop the
// list leaves out would slip to the end and renumber nothing but itself), no
// name comes twice, and the restart pair closes the tour.
TEST(DetailRouter, EveryScreenStopHasOnePlaceInTheTour) {
    const std::vector<TourStop> stops = tourStops();
    std::set<QString> names;
    // insert reports false for a name that is already in the set, which is how a second stop of
    // the same name is caught.
    for (const TourStop &stop : stops)
        EXPECT_TRUE(names.insert(stop.name).second) << stop.name.toStdString();
    const auto placedUpTo = std::find_if(stops.begin(), stops.end(), [](const TourStop &stop) {
        return stop.name == QLatin1String("surface-start-interrupted");
    });
    // Must stop the test here: the search below ends one past this position, and that would be
    // beyond the list if the stop were not found.
    ASSERT_NE(placedUpTo, stops.end());
    // The search covers the list up to and including "surface-start-interrupted", not all of it. A
    // screen stop that was merely appended at the end would be found in the full list, but lies
    // outside this range and fails.
    for (const TourStop &stop : screenTourStops())
        EXPECT_TRUE(std::any_of(stops.begin(), placedUpTo + 1, [&](const TourStop &placed) {
            return placed.name == stop.name;
        })) << stop.name.toStdString();
    // The size is unsigned, so with fewer than two stops the subtraction below would wrap to a
    // huge index.
    ASSERT_GE(stops.size(), 2u);
    EXPECT_EQ(stops[stops.size() - 2].name, QStringLiteral("terminal-before-restart"));
    EXPECT_EQ(stops.back().name, QStringLiteral("terminal-reattached"));
    EXPECT_TRUE(stops.back().afterRestart);
}

// detailIdentity is what tells the window to keep a screen or to build a new one, so each step
// compares it before and after a change of destination or of preselection.
TEST(DetailRouter, IdentityDecidesWhenTheScreenIsBuiltAnew) {
    AppServices services(AppServices::testOptions());
    ContentViewModel content(services, QStringLiteral("/tmp"), NavDestination(Kind::home), nullptr);
    content.setDestination(NavDestination::runInspect(QStringLiteral("r1")));
    const QString identity = content.detailIdentity();
    // Only the workflow name differs: the screen stays.
    content.setDestination(NavDestination::runInspect(QStringLiteral("r1"), QStringLiteral("deploy")));
    EXPECT_EQ(content.detailIdentity(), identity);
    // Another run id changes the key, unlike the workflow name above, so the inspector does not
    // stay on r1.
    content.setDestination(NavDestination::runInspect(QStringLiteral("r2")));
    EXPECT_NE(content.detailIdentity(), identity);

    content.setDestination(NavDestination(Kind::workflows));
    const QString workflows = content.detailIdentity();
    // The destination is still workflows; the preselected id alone changes the identity, so the
    // open screen is built again with it.
    content.setWorkflowsInitialID(QStringLiteral("wf-1"));
    EXPECT_NE(content.detailIdentity(), workflows);
}

TEST(ContentView, VersionWarningDestinations) {
    const std::vector<std::pair<Kind, bool>> cases{
        {Kind::home, false},
        {Kind::settings, false},
        {Kind::terminal, false},
        {Kind::terminalCommand, false},
        {Kind::changes, false},
        {Kind::vcsDashboard, false},
        {Kind::pelloryWorkflows, false},
        {Kind::landings, false},
        {Kind::tickets, false},
        {Kind::issues, false},
        {Kind::logs, true},
        {Kind::workspaces, true},
        {Kind::liveRun, true},
        {Kind::runInspect, true},
        {Kind::runs, true},
        {Kind::snapshots, true},
        {Kind::sql, true},
        {Kind::dashboard, true},
    };
    // The destination is made here for its case name in the failure text; the rule itself looks at
    // nothing but the kind.
    for (const auto &[kind, shown] : cases)
        EXPECT_EQ(versionWarningShownOn(kind), shown) << NavDestination(kind).caseName().toStdString();
}

TEST(ContentView, UiTestHookOpensTheLiveRunOnlyForOne) {
    AppServices::Options options = AppServices::testOptions();
    options.modes.uiTesting = true; // as the root decides for "--uitesting"
    // The switch wants exactly "1"; "true" does not count as on.
    const std::vector<std::pair<const char *, bool>> cases{{"1", true}, {"true", false}, {"", false}};
    for (const auto &[value, opens] : cases) {
        // The switches are read from a map given here instead of the process environment, so the
        // test has no variables to put back.
        options.modes.uiTest = UITestSwitches::fromEnvironment({{"QUENLARK_GUI_UITEST_OPEN_TREE_ON_LAUNCH", value}});
        AppServices uiTesting(options);
        ContentViewModel content(uiTesting, QStringLiteral("/tmp"), NavDestination(Kind::home), nullptr);
        content.uiTestOpenTreeOnLaunch();
        // Compares two booleans: whether the live run is showing, and whether this value should
        // have opened it.
        EXPECT_EQ(content.destination() == NavDestination::liveRun(QStringLiteral("ui-run-active-001")), opens)
            << value;
    }
    // Outside UI-test mode nothing happens.
    AppServices::Options plainOptions = AppServices::testOptions();
    // The switch is on but uiTesting is not, which shows that the mode gates the hook and the
    // switch alone has no effect.
    plainOptions.modes.uiTest.openTreeOnLaunch = true;
    AppServices plain(plainOptions);
    ContentViewModel content(plain, QStringLiteral("/tmp"), NavDestination(Kind::home), nullptr);
    content.uiTestOpenTreeOnLaunch();
    EXPECT_EQ(content.destination().kind(), Kind::home);
}

// The liveRun route shows LiveRunView.qml, or the harness's view when the
// factory built the harness (UI tests whose switches ask for it).
TEST(ContentView, TheLiveRunRouteShowsTheViewOfTheModelItsFactoryBuilt) {
    struct Case {
        bool harness;
        const char *source;
    };
    const Case cases[] = {{false, "qrc:/qt/qml/Quenlark/LiveRun/LiveRunView.qml"},
                          {true, "qrc:/qt/qml/Quenlark/LiveRun/LiveRunTreeUITestHarnessView.qml"}};
    for (const Case &c : cases) {
        AppServices::Options options = AppServices::testOptions();
        options.modes.uiTesting = true;
        options.modes.uiTest.liveRunTreeHarness = c.harness;
        options.modes.uiTest.liveRunFixture.streamEnabled = false;
        AppServices services(options);
        // The client is made without a parent because the content view model takes it in its
        // constructor. As its child from then on, it is deleted by the QObject base, after the
        // view model's own members are gone, so nothing there outlives the client it uses.
        auto *client = new QuenlarkClient(std::string("/tmp"), std::make_shared<ScriptedDispatcher>());
        ContentViewModel content(services, QStringLiteral("/tmp"), NavDestination(Kind::home), client);
        client->setParent(&content);
        content.setDestination(NavDestination::liveRun(QStringLiteral("ui-run-active-001")));
        // The view follows the model that was built for the route, so both rows use the same
        // destination and differ in the harness switch alone.
        EXPECT_EQ(content.screenSource().toString(), QString::fromLatin1(c.source)) << c.harness;
    }
}

// A screen and the run snapshots sheet read over engine clients of their own:
// leaving the screen or closing the sheet cancels their reads, while the
// window's own calls go on.
TEST(DetailRouter, LeavingAScreenOrClosingTheSheetCancelsItsReads) {
    AppServices services(AppServices::testOptions());
    auto dispatcher = std::make_shared<ScriptedDispatcher>();
    // A reply scripted with true and a number is held until that number, or everything, is
    // released. The held replies keep both reads in flight, which leaves something to cancel; a
    // read that had already finished would show nothing. "echo" is answered at once.
    dispatcher->script("listRuns", {R"({"runs":[]})", true, 1});
    dispatcher->script("listSnapshots", {"[]", true, 1});
    dispatcher->answer("echo", "{}");
    // Runs when the test is left, also through a failed assertion, so the held calls are let go
    // either way. Being declared before the view model, it acts after that one has been destroyed.
    auto release = qScopeGuard([&] { dispatcher->releaseAll(); });
    auto *client = new QuenlarkClient(std::string("/tmp"), dispatcher);
    ContentViewModel content(services, QStringLiteral("/tmp"), NavDestination(Kind::home), client);
    client->setParent(&content);
    // Gives the cancel token of the first recorded call of the method, or null while there is
    // none, so the same lambda serves to wait for a call and to fetch its token.
    const auto tokenOf = [&](const std::string &method) {
        for (const auto &call : dispatcher->calls())
            if (call.method == method)
                return call.cancel;
        return std::shared_ptr<const CancelToken>();
    };

    content.setDestination(NavDestination(Kind::snapshots));
    // The screen's model is reached as a plain QObject, so its method is called by name. A
    // misspelt or missing method makes invokeMethod return false, which the assertion catches.
    ASSERT_TRUE(QMetaObject::invokeMethod(content.screenModel(), "loadRuns"));
    ASSERT_TRUE(waitFor([&] { return tokenOf("listRuns") != nullptr; }));
    // The token is shared, so it can still be asked after the screen's model, and with it the
    // screen's client, has gone.
    const auto screen = tokenOf("listRuns");
    EXPECT_FALSE(screen->cancelled());
    content.setDestination(NavDestination(Kind::logs));
    EXPECT_TRUE(waitFor([&] { return screen->cancelled(); }));

    content.showRunSnapshots(QStringLiteral("r1"));
    ASSERT_TRUE(QMetaObject::invokeMethod(content.runSnapshotsSheet(), "refresh"));
    ASSERT_TRUE(waitFor([&] { return tokenOf("listSnapshots") != nullptr; }));
    const auto sheet = tokenOf("listSnapshots");
    // Two different tokens: the sheet does not reuse that of the screen that was left, which is
    // cancelled by now.
    EXPECT_NE(sheet, screen);
    EXPECT_FALSE(sheet->cancelled());
    content.closeRunSnapshots();
    EXPECT_TRUE(waitFor([&] { return sheet->cancelled(); }));

    // Made over the window's own client after both cancellations. It must still complete, and its
    // token must be untouched.
    ASSERT_TRUE(QCoro::waitFor(client->callDataAsync("echo", nlohmann::json::object())));
    EXPECT_FALSE(tokenOf("echo")->cancelled());
}

TEST(SnapshotsRouteViewModel, NewestFirstAndTheSelectionSurvivesReloads) {
    auto dispatcher = std::make_shared<ScriptedDispatcher>();
    QuenlarkClient client(std::string("/tmp"), dispatcher);
    std::vector<QString> opened;
    SnapshotsRouteViewModel model(&client,
                                  [&](const RunSummary &run) { opened.push_back(QString::fromStdString(run.runId)); });
    // Checks the model's row signals and indexes on every change and ends the process at the first
    // breach, so a wrong reset or insert shows up even where no expectation looks.
    QAbstractItemModelTester tester(model.runsModel(), QAbstractItemModelTester::FailureReportingMode::Fatal);
    const nlohmann::json runs = {{"runs",
                                  {{{"runId", "old"}, {"status", "finished"}, {"startedAtMs", 1000}},
                                   {{"runId", "none"}, {"status", "failed"}},
                                   {{"runId", "new"}, {"status", "running"}, {"startedAtMs", 5000}}}}};
    dispatcher->answer("listRuns", runs.dump());
    model.loadRuns();
    // The wait depends on loadRuns marking the model as loading before it returns; otherwise the
    // condition would hold at once and the next lines would see the old list.
    ASSERT_TRUE(waitFor([&] { return !model.isLoading(); }));
    ASSERT_EQ(model.runs().size(), 3u);
    // Sorted by start time, latest first: 5000, then 1000, then the run without a start time. The
    // engine sent them in another order, so the order seen here is the model's own work.
    EXPECT_EQ(model.runs()[0].run.runId, "new");
    EXPECT_EQ(model.runs()[2].run.runId, "none");
    // Nothing was chosen yet, so the first run of the sorted list is selected.
    EXPECT_EQ(model.selectedRunId(), "new");
    // The reply gives the run no workflow name, so the title is made from its id.
    EXPECT_EQ(model.selectedRun().value("title").toString(), "Run new");

    model.select(QStringLiteral("old"));
    model.loadRuns();
    ASSERT_TRUE(waitFor([&] { return !model.isLoading(); }));
    // "old" is second in the list, so this cannot be the default choice of the first run.
    EXPECT_EQ(model.selectedRunId(), "old");
    model.openSnapshots();
    // Opening hands the selected run to the callback given to the constructor; the model does not
    // open anything itself.
    EXPECT_EQ(opened, std::vector<QString>{"old"});

    // The chosen run vanished: the first run is selected.
    dispatcher->answer("listRuns", nlohmann::json{{"runs", {{{"runId", "new"}, {"status", "running"}}}}}.dump());
    model.loadRuns();
    ASSERT_TRUE(waitFor([&] { return !model.isLoading(); }));
    EXPECT_EQ(model.selectedRunId(), "new");

    dispatcher->fail("listRuns", "engine down");
    model.loadRuns();
    ASSERT_TRUE(waitFor([&] { return !model.isLoading(); }));
    EXPECT_TRUE(model.error().contains("engine down"));
}

// A failed load empties the list (the error view stands alone, nothing is
// selected) and keeps the chosen id, which a later load that lists it again
// selects again.
TEST(SnapshotsRouteViewModel, AFailedLoadEmptiesTheListAndKeepsTheChosenRun) {
    auto dispatcher = std::make_shared<ScriptedDispatcher>();
    QuenlarkClient client(std::string("/tmp"), dispatcher);
    SnapshotsRouteViewModel model(&client, [](const RunSummary &) {});
    QAbstractItemModelTester tester(model.runsModel(), QAbstractItemModelTester::FailureReportingMode::Fatal);
    const std::string runs = nlohmann::json{{"runs",
                                             {{{"runId", "old"}, {"status", "finished"}, {"startedAtMs", 1000}},
                                              {{"runId", "new"}, {"status", "running"}, {"startedAtMs", 5000}}}}}
                                 .dump();
    dispatcher->answer("listRuns", runs);
    model.loadRuns();
    ASSERT_TRUE(waitFor([&] { return !model.isLoading(); }));
    // Chooses the run that is not first, so that its return at the end can be told from the
    // default, which would be "new".
    model.select(QStringLiteral("old"));
    // Made after the choice above, so it counts just the signals that come with the failed load
    // and later.
    QSignalSpy selection(&model, &SnapshotsRouteViewModel::selectionChanged);

    dispatcher->fail("listRuns", "engine down");
    model.loadRuns();
    ASSERT_TRUE(waitFor([&] { return !model.isLoading(); }));
    EXPECT_TRUE(model.error().contains("engine down"));
    // The typed list, the item model and the count property are checked one by one, since a view
    // may read any of them and all must empty together.
    EXPECT_EQ(model.runs().size(), 0u);
    EXPECT_EQ(model.runsModel()->rowCount(), 0);
    EXPECT_EQ(model.runCount(), 0);
    EXPECT_EQ(model.selectedRunId(), QString());
    EXPECT_TRUE(model.selectedRun().isEmpty());
    EXPECT_GE(selection.size(), 1);

    dispatcher->answer("listRuns", runs);
    model.loadRuns();
    ASSERT_TRUE(waitFor([&] { return !model.isLoading(); }));
    // A load that succeeds also clears the message of the failed one.
    EXPECT_EQ(model.error(), QString());
    EXPECT_EQ(model.runs().size(), 2u);
    EXPECT_EQ(model.selectedRunId(), QStringLiteral("old"));
}

TEST(QuickLaunch, AResultAppliesOnlyWhileItsLaunchIsCurrent) {
    auto dispatcher = std::make_shared<ScriptedDispatcher>();
    QuenlarkClient client(std::string("/tmp"), dispatcher);
    QuickLaunchController quick(&client);
    Workflow deploy;
    deploy.id = "deploy-id";
    deploy.name = "Deploy";
    deploy.relativePath = "  ";
    const std::string dag = nlohmann::json{{"fields", {{{"name", "Target"}, {"key", "target"}}}}}.dump();

    // The first launch's parse is held; a second launch starts and finishes.
    dispatcher->script("runQuickLaunchParser",
                       {R"({"inputs":{"target":"old"},"notes":"","parseRunId":"p1"})", true, 1});
    // The second reply is not held. Replies are handed out in the order they were scripted, so the
    // first launch gets "old" and the second gets "new".
    dispatcher->script("runQuickLaunchParser", {R"({"inputs":{"target":"new"},"notes":"n","parseRunId":"p2"})"});
    dispatcher->answer("getWorkflowDAG", dag);
    quick.start(deploy, QStringLiteral("first"));
    // The phase changes inside start(), before any reply can have come.
    EXPECT_EQ(quick.phaseName(), "parsing");
    // The second launch must wait until the first one's call is recorded, or the two could draw
    // their scripted replies in the wrong order and the held one would go to the launch that
    // should finish.
    ASSERT_TRUE(waitFor([&] { return dispatcher->count("runQuickLaunchParser") == 1; }));
    quick.start(deploy, QStringLiteral("second"));
    ASSERT_TRUE(waitFor([&] { return quick.phaseName() == "confirming"; }));
    EXPECT_EQ(quick.prompt(), "second");
    // Comes from the second launch's parse, "new"; the first launch's "old" is still held.
    EXPECT_EQ(quick.inputs().value("target").toString(), "new");
    EXPECT_EQ(quick.fields().size(), 1);
    // A blank relative path asks for the graph by the workflow's id.
    EXPECT_EQ(dispatcher->argumentsOf("getWorkflowDAG").front()["workflowPath"], "deploy-id");

    dispatcher->release(1);
    // Both parser calls have been made but the graph was asked for once, by the second launch. The
    // outdated reply must not lead to a graph request of its own.
    ASSERT_TRUE(waitFor(
        [&] { return dispatcher->count("getWorkflowDAG") == 1 && dispatcher->count("runQuickLaunchParser") == 2; }));
    QTest::qWait(50); // the older launch's reply has had its chance
    EXPECT_EQ(quick.prompt(), "second");

    // Dismissed while parsing: the result does not bring the form back.
    dispatcher->script("runQuickLaunchParser", {R"({"inputs":{},"notes":""})", true, 2});
    quick.start(deploy, QStringLiteral("third"));
    quick.dismiss();
    dispatcher->release(2);
    // The third call has reached the engine although the form was dismissed at once; just its
    // result is dropped.
    ASSERT_TRUE(waitFor([&] { return dispatcher->count("runQuickLaunchParser") == 3; }));
    QTest::qWait(50);
    EXPECT_EQ(quick.phaseName(), "");

    dispatcher->fail("runQuickLaunchParser", "parser failed");
    quick.start(deploy, QStringLiteral("fourth"));
    // A failed parse of the current launch is not dropped but shown, with the engine's text kept
    // in the message.
    ASSERT_TRUE(waitFor([&] { return quick.phaseName() == "error"; }));
    EXPECT_TRUE(quick.message().contains("parser failed"));

    QString launched;
    QObject::connect(&quick, &QuickLaunchController::runLaunched, [&](const QString &id) { launched = id; });
    // Called as a sheet would after a successful launch: the run's id goes out through the signal
    // and the quick launch ends.
    quick.launched(QStringLiteral("run-9"));
    EXPECT_EQ(launched, "run-9");
    EXPECT_EQ(quick.phaseName(), "");
    dispatcher->releaseAll();
}

// The confirming phase carries a sheet; its launch ends the quick launch and
// hands the run over, but a launch that ends after a newer quick launch began
// leaves that one in place.
TEST(QuickLaunch, TheSheetLaunchesAndHandsTheRunOver) {
    auto dispatcher = std::make_shared<ScriptedDispatcher>();
    QuenlarkClient client(std::string("/tmp"), dispatcher);
    QuickLaunchController quick(&client);
    Workflow deploy;
    deploy.id = "deploy";
    deploy.name = "Deploy";
    deploy.relativePath = ".quenlark/workflows/deploy.tsx";
    dispatcher->answer("runQuickLaunchParser",
                       R"({"inputs":{"target":"prod"},"notes":"from the prompt","parseRunId":"p1"})");
    dispatcher->answer("getWorkflowDAG", nlohmann::json{{"fields", {{{"name", "Target"}, {"key", "target"}}}}}.dump());
    QStringList launched;
    QObject::connect(&quick, &QuickLaunchController::runLaunched, [&](const QString &id) { launched << id; });

    // The sheet comes once the parse and the form are back (at once when the
    // engine's answers are already there).
    quick.start(deploy, QStringLiteral("ship to prod"));
    // There is no sheet while the parse and the form are still on their way, so the pointer itself
    // tells when the confirming phase begins.
    ASSERT_TRUE(waitFor([&] { return quick.sheet() != nullptr; }));
    // The form starts out with the parser's input for the field's key, "target", and with its
    // notes, so the user confirms values instead of typing them.
    EXPECT_EQ(quick.sheet()->value(QStringLiteral("target")), QStringLiteral("prod"));
    EXPECT_EQ(quick.sheet()->notes(), QStringLiteral("from the prompt"));
    dispatcher->answer("runWorkflow", R"({"runId":"run-1"})");
    quick.sheet()->confirmLaunch();
    ASSERT_TRUE(waitFor([&] { return !launched.isEmpty(); }));
    EXPECT_EQ(launched, QStringList{QStringLiteral("run-1")});
    EXPECT_EQ(quick.phaseName(), "");
    // The inputs sent to the engine hold the field's key and value and nothing else; the notes are
    // not mixed in.
    EXPECT_EQ(dispatcher->argumentsOf("runWorkflow")[0]["inputs"], (nlohmann::json{{"target", "prod"}}));

    // A slow launch, then a new quick launch: the run still opens, the new
    // launch stays.
    quick.start(deploy, QStringLiteral("again"));
    ASSERT_TRUE(waitFor([&] { return quick.sheet() != nullptr; }));
    // Held, so that this launch is still running while the next quick launch starts.
    dispatcher->script("runWorkflow", {R"({"runId":"run-2"})", true, 1});
    quick.sheet()->confirmLaunch();
    // Dismissing removes the sheet but does not call back the launch already confirmed; its run id
    // still has to reach the window.
    quick.sheet()->dismiss();
    EXPECT_EQ(quick.phaseName(), "");
    quick.start(deploy, QStringLiteral("third"));
    ASSERT_TRUE(waitFor([&] { return quick.sheet() != nullptr; }));
    dispatcher->release(1);
    // Two ids now: run-1 from before and run-2, which was reported although its own sheet was long
    // gone.
    ASSERT_TRUE(waitFor([&] { return launched.size() == 2; }));
    // A late launch that reset the controller here would close the form of the third prompt under
    // the user's hands.
    EXPECT_EQ(quick.phaseName(), "confirming");
    EXPECT_EQ(quick.prompt(), "third");
    dispatcher->releaseAll();
}

TEST(RemoteSection, StatusRowPerPhase) {
    struct Case {
        RemoteModePhase phase;
        const char *text;
        const char *button;
        const char *listPart;
    };
    // The message "boom" goes in with every phase but shows in three: access denied, error, and
    // active, where it means that syncing fails. Even then active keeps its sign-out button and
    // its connected list. Once a boot has stalled the button changes from signing out to
    // cancelling, while the list still counts as booting.
    const std::vector<Case> cases{
        {RemoteModePhase::bootBlocked, "Connecting\u2026", "signOut", "booting"},
        {RemoteModePhase::slowBoot, "This is taking longer than expected\u2026", "signOut", "booting"},
        {RemoteModePhase::stalledBoot, "Still connecting \u2014 tap to cancel", "cancel", "booting"},
        {RemoteModePhase::whitelistDenied, "Access denied: boom", "signIn", "none"},
        {RemoteModePhase::error, "Error: boom", "signIn", "none"},
        {RemoteModePhase::disabled, "Signed out", "signIn", "none"},
        {RemoteModePhase::signedOut, "Signed out", "signIn", "none"},
        {RemoteModePhase::signingIn, "Signing in\u2026", "signIn", "none"},
        {RemoteModePhase::active, "sync failing: boom", "signOut", "connected"},
        {RemoteModePhase::reconnecting, "Reconnecting\u2026", "signOut", "connected"},
    };
    for (const auto &c : cases) {
        const RemoteStatusRow row = remoteStatusRow(c.phase, QStringLiteral("boom"));
        // The texts contain characters outside Latin-1, such as the ellipsis, so they are read as
        // UTF-8; the button and list names are plain ASCII.
        EXPECT_EQ(row.text, QString::fromUtf8(c.text));
        EXPECT_EQ(row.button, QString::fromLatin1(c.button)) << c.text;
        EXPECT_EQ(row.listPart, QString::fromLatin1(c.listPart)) << c.text;
    }
    EXPECT_EQ(remoteStatusRow(RemoteModePhase::stalledBoot).color, "#F87171");
    EXPECT_EQ(remoteStatusRow(RemoteModePhase::signedOut).symbol, "icloud.slash");
}

TEST(ShortcutButtons, KeySequencesOfBindings) {
    // The flags follow in the order command, shift, option, control; the calls below pass them by
    // position.
    auto stroke = [](std::string key, bool command, bool shift = false, bool option = false, bool control = false) {
        ShortcutStroke s;
        s.key = std::move(key);
        s.command = command;
        s.shift = shift;
        s.option = option;
        s.control = control;
        return s;
    };
    // Command is written as Ctrl and control as Meta, which is how Qt names these two keys on
    // macOS; option becomes Alt. Keys that are not letters come out by Qt's name, such as Tab for
    // a tab character.
    EXPECT_EQ(shortcutKeySequence(StoredShortcut::fromStrokes(stroke("p", true, true))), "Ctrl+Shift+P");
    EXPECT_EQ(shortcutKeySequence(StoredShortcut::fromStrokes(stroke("\t", false, false, false, true))), "Meta+Tab");
    EXPECT_EQ(shortcutKeySequence(StoredShortcut::fromStrokes(stroke("\xE2\x86\x90", true, false, true))),
              "Ctrl+Alt+Left");
    // Two strokes one after the other, the second without any modifier.
    const StoredShortcut chord =
        StoredShortcut::fromStrokes(stroke("b", false, false, false, true), stroke("c", false));
    EXPECT_EQ(shortcutKeySequence(chord), "");
    const StoredShortcut digits = StoredShortcut::fromStrokes(stroke("1", true));
    // The digit in the binding is a placeholder: a binding on 1 with number 3 gives Ctrl+3, so one
    // stored shortcut serves all the numbered buttons.
    EXPECT_EQ(numberedShortcutKeySequence(digits, 3), "Ctrl+3");
    EXPECT_EQ(numberedShortcutKeySequence(digits, 10), "");
    EXPECT_EQ(numberedShortcutKeySequence(chord, 3), "");
}

TEST(ShortcutButtons, TheWindowsButtons) {
    AppServices services(AppServices::testOptions());
    ContentViewModel content(services, QStringLiteral("/tmp"), NavDestination(Kind::home), nullptr);
    ShortcutButtons *buttons = content.shortcutButtons();
    QStringList names;
    for (const auto &row : buttons->rows())
        names << row.objectName;
    // The order matters as well as the names: the sixth row being "shortcut.navBack" is what
    // allows index 5 to be used for its sequence below.
    EXPECT_EQ(names.mid(0, 6), (QStringList{"shortcut.openLauncher", "shortcut.commandPalette", "shortcut.askAI",
                                            "shortcut.newTerminal", "shortcut.reopenWorkspace", "shortcut.navBack"}));
    EXPECT_TRUE(names.contains("shortcut.switchWorkspace.9"));
    EXPECT_EQ(buttons->rows()[5].sequence, "Ctrl+[");
    // Back is disabled at the first entry of the history.
    EXPECT_FALSE(buttons->press(QStringLiteral("shortcut.navBack")));
    // "Open Launcher" opens the palette even on the home screen.
    EXPECT_TRUE(buttons->press(QStringLiteral("shortcut.openLauncher")));
    // The press went through the same palette that the keyboard part of the window owns, so it can
    // be closed there again.
    EXPECT_TRUE(content.keyboard()->palette()->visible());
    content.keyboard()->palette()->close();
    content.setDestination(NavDestination(Kind::runs));
    // The move to runs gave the history a second entry, so the same press that was refused above
    // now works and leads home.
    EXPECT_TRUE(buttons->press(QStringLiteral("shortcut.navBack")));
    EXPECT_EQ(content.destination().kind(), Kind::home);
}

// One tab, one set of surfaces: a terminal destination shows the store's own
// tab in the terminal layer (no screen of its own), and the toolbar reads
// that tab's live workspace.
TEST(ContentViewModel, TerminalDestinationsShowTheStoresTab) {
    QTemporaryDir dir;
    SessionControllerOptions options; // no daemon: terminals stay without a session
    // Neither this socket nor the daemon program below exists in the fresh folder, so the
    // controller can neither connect nor start a daemon, and a daemon running on the machine is
    // not touched.
    options.socketPathOverride = dir.filePath("none.sock").toStdString();
    options.daemonExecutable = dir.filePath("no-daemon").toStdString();
    SessionController noDaemon(options);
    AppServices services(AppServices::testOptions(dir.path()));
    SessionStore::Dependencies deps;
    deps.workspaces = services.workspaceServices();
    // A plain pointer, so the controller has to outlive the store; it is declared before it and
    // therefore destroyed after it.
    deps.sessionController = &noDaemon;
    auto store = std::make_shared<SessionStore>(dir.path(), deps);
    ContentViewModel content(services, dir.path(), NavDestination(NavDestination::Kind::home), nullptr);
    content.setSessionStore(store);
    // A browser tab lives in the same store as the terminals and is shown through a terminal
    // destination with its id.
    const QString browser = store->addBrowser("Docs", "http://127.0.0.1:1/");
    const QString terminal = store->addTerminal("Build");

    struct Case {
        NavDestination destination;
        QString active;
    };
    // Just an id that the store knows makes a tab active. A terminal command is a screen of its
    // own and not a tab of the store, so it leaves the layer without one, as an unknown id and any
    // other screen do.
    const Case cases[] = {
        {NavDestination::terminal(browser), browser},
        {NavDestination::terminal(terminal), terminal},
        {NavDestination::terminal("no-such-tab"), ""},
        {NavDestination::terminalCommand("bash", dir.path(), "Shell"), ""},
        {NavDestination(NavDestination::Kind::runs), ""},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.destination.title().toStdString());
        content.setDestination(c.destination);
        EXPECT_EQ(content.activeTerminalId(), c.active);
        // The toolbar has a workspace exactly when a tab is active, so moving on to another
        // destination must clear it as well.
        EXPECT_EQ(content.toolbarWorkspace() != nullptr, !c.active.isEmpty());
    }
    EXPECT_EQ(detailScreenSource(NavDestination::Kind::terminal), QUrl());

    content.setDestination(NavDestination::terminal(terminal));
    ToolbarWorkspace *toolbar = content.toolbarWorkspace();
    ASSERT_NE(toolbar, nullptr);
    TerminalWorkspace *workspace = store->liveWorkspace(terminal);
    ASSERT_NE(workspace, nullptr);
    // Taken before the split below, while the workspace has a single surface, so it names the
    // terminal itself.
    const QString root = workspace->layout().firstSurfaceId()->text();
    workspace->addSurface(WorkspaceSurfaceKind::browser, WorkspaceSplitAxis::horizontal);
    EXPECT_EQ(toolbar->orderedSurfaces().size(), 2);
    // Adding a surface moves the focus to the new one. Without that the focus call below would
    // have nothing to change and would prove nothing.
    EXPECT_NE(toolbar->focusedSurfaceId(), root);
    toolbar->focusSurface(root);
    // Read from the store's workspace and not from the toolbar: the toolbar passes the focus on to
    // the live workspace instead of keeping a copy of its own.
    EXPECT_EQ(workspace->focusedSurfaceIdText(), root);

    // The window's actions are the sink of shortcuts caught in its terminals
    // (WindowTerminalShortcutsTest presses one in a split terminal).
    ASSERT_TRUE(content.sidebarVisible());
    // Used through the interface that a terminal sees, so the shortcut takes the same way into the
    // window as one caught there.
    ShortcutCommandSink &sink = *content.actions();
    EXPECT_TRUE(sink.performShortcutCommand(KeyboardShortcutCommand::shortcut(ShortcutAction::toggleSidebar)));
    EXPECT_FALSE(content.sidebarVisible());

    // The tab closed by another window of the folder leaves the layer.
    QSignalSpy changed(&content, &ContentViewModel::activeTerminalChanged);
    // The tab is ended at the store and not through the window, so the window has to hear of it
    // from the store.
    store->terminateTerminal(terminal);
    EXPECT_EQ(content.activeTerminalId(), "");
    EXPECT_EQ(content.toolbarWorkspace(), nullptr);
    // One signal for the whole removal, although both the active id and the toolbar's workspace
    // change with it.
    EXPECT_EQ(changed.count(), 1);
    // The failed create comes back before the controller goes.
    EXPECT_TRUE(QTest::qWaitFor([&] { return store->nativeSurfaceOperationsInFlight().empty(); }, 20000));
}

TEST(DeveloperDebugPanelWiring, ShowsWithTheSettingFollowsTheWindowAndOpensTheLogViewer) {
    QTemporaryDir dir;
    AppServices services(AppServices::testOptions(dir.path()));
    // Declared before the content view model and without a parent, so it is destroyed after the
    // view model that uses it.
    QuenlarkClient client(std::string("/tmp"));
    ContentViewModel content(services, dir.path(), NavDestination(Kind::dashboard), &client);
    QSignalSpy changed(&content, &ContentViewModel::developerDebugPanelChanged);

    // Without the developer tools the key does nothing.
    content.actions()->performShortcutAction(ShortcutAction::toggleDeveloperDebug);
    // The key was pressed while the setting was still off, so there must be no panel, not even a
    // hidden one.
    EXPECT_EQ(content.developerDebugPanel(), nullptr);
    services.settings().setDeveloperToolsEnabled(true);
    content.actions()->performShortcutAction(ShortcutAction::toggleDeveloperDebug);
    auto *panel = qobject_cast<DeveloperDebugPanelModel *>(content.developerDebugPanel());
    ASSERT_NE(panel, nullptr);
    EXPECT_EQ(panel->destinationDetails(), "dashboard");
    content.navigate(QStringLiteral("runs"));
    // The open panel follows the window: navigating changes its details without the panel being
    // built again.
    EXPECT_EQ(panel->destinationDetails(), "runs");

    // "Open full log viewer" shows the log viewer; the panel stays.
    panel->openFullLogViewer();
    EXPECT_EQ(content.destination().kind(), Kind::logs);
    EXPECT_NE(qobject_cast<LogViewerModel *>(content.screenModel()), nullptr);
    EXPECT_EQ(content.screenSource().toString(), "qrc:/qt/qml/Quenlark/Diagnostics/LogViewerView.qml");
    // The same object as before the jump to the log viewer, so whatever the panel holds survives a
    // change of screen.
    EXPECT_EQ(content.developerDebugPanel(), panel);

    // Closing hides it; showing again builds a new one; the setting going off hides it too.
    panel->close();
    EXPECT_FALSE(content.developerDebugPanelVisible());
    // Hidden means gone: the pointer is null again, so the old panel pointer must not be used from
    // here on.
    EXPECT_EQ(content.developerDebugPanel(), nullptr);
    content.setDeveloperDebugPanelVisible(true);
    ASSERT_NE(content.developerDebugPanel(), nullptr);
    services.settings().setDeveloperToolsEnabled(false);
    EXPECT_EQ(content.developerDebugPanel(), nullptr);
    // Four changes: shown by the key, closed, shown again, and hidden by the setting. The first
    // key press, made without the developer tools, and the two changes of destination add none.
    EXPECT_EQ(changed.count(), 4);
}
