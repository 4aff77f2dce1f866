// The workspaces screen over a scripted engine and a scripted remote mode:
// the status and name rules, the upsert, overlapping loads and tab switches,
// the boot gate and the phase observer, each action's in-flight mark and
// reload, restore and open without reload, and the delete confirmations;
// the relay a window hands its screens in place of the process's remote mode.

#include "remote/RemoteModeRelay.h"
#include "remote/WorkspacesPresentation.h"
#include "remote/WorkspacesViewModel.h"

#include "bridge/ShapeRows.h"
#include "gateway/QuenlarkClient.h"
#include "support/FakeRemoteMode.h"
#include "support/ScriptedDispatcher.h"

#include <QRegularExpression>
#include <QSignalSpy>
#include <QTest>

#include <qcoro/qcorotask.h>

#include <gtest/gtest.h>

using namespace Quenlark;
using nlohmann::json;
using testsupport::ScriptedDispatcher;

namespace {

// Remote mode as the tests set it: feature, phase and the tabs opened.
using FakeRemote = testsupport::FakeRemoteMode;

json workspaceJson(const char *id, const char *status = "running", const char *name = nullptr) {
    json w = {{"id", id}, {"name", name ? name : id}, {"createdAt", "2025-12-01T08:00:00Z"}};
    if (status)
        w["status"] = status;
    return w;
}

std::string workspacesReply(const std::vector<json> &items) { return json(items).dump(); }

std::string snapshotsReply(const std::vector<json> &items) { return json(items).dump(); }

struct Screen : ::testing::Test {
    std::shared_ptr<ScriptedDispatcher> engine = std::make_shared<ScriptedDispatcher>();
    QuenlarkClient client{std::string("/tmp"), engine};
    FakeRemote remote{false, RemoteModePhase::disabled};
    WorkspacesViewModel model{&client, &remote};

    void TearDown() override { engine->releaseAll(); }

    std::vector<std::string> ids() const {
        std::vector<std::string> out;
        for (const auto &w : model.workspaces())
            out.push_back(w.id);
        return out;
    }
    QVariantMap row(const QString &id) const {
        for (const auto &value : model.workspaceRows())
            if (value.toMap()["id"].toString() == id)
                return value.toMap();
        return {};
    }
    void loadWorkspaces(const std::vector<json> &items) {
        engine->answer("listWorkspaces", workspacesReply(items));
        QCoro::waitFor(model.load());
    }
};

} // namespace

TEST(WorkspacesPresentation, StatusRules) {
    struct Case {
        std::optional<std::string> status;
        const char *symbol;
        const char *color;
        bool suspend;
        bool resume;
    };
    const std::vector<Case> cases{
        {"running", "circle.fill", "success", true, false},
        {"RuNnInG", "circle.fill", "success", true, false},
        {"Active", "circle.fill", "success", true, false},
        {"suspended", "pause.circle.fill", "warning", false, true},
        {"STOPPED", "stop.circle.fill", "textTertiary", false, true},
        {"failed", "stop.circle.fill", "textTertiary", false, false},
        {" running", "stop.circle.fill", "textTertiary", false, false}, // no trimming
        {std::nullopt, "stop.circle.fill", "textTertiary", false, false},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.status.value_or("<none>"));
        EXPECT_EQ(workspaceStatusSymbol(c.status).symbol, QString::fromLatin1(c.symbol));
        EXPECT_EQ(workspaceStatusSymbol(c.status).symbolColor, QString::fromLatin1(c.color));
        EXPECT_EQ(workspaceStatusColor(c.status), QString::fromLatin1(c.color));
        EXPECT_EQ(workspaceCanSuspend(c.status), c.suspend);
        EXPECT_EQ(workspaceCanResume(c.status), c.resume);
    }
}

TEST(WorkspacesPresentation, SnapshotAndRestoredNames) {
    EXPECT_EQ(newSnapshotName(Workspace{"ws-1", "api", {}, {}}, "20260105-0930"), "api-snapshot-20260105-0930");
    // The current local time: eight digits, a hyphen, four digits.
    const QString live = QString::fromStdString(newSnapshotName(Workspace{"ws-1", "api", {}, {}}));
    EXPECT_TRUE(QRegularExpression(u"^api-snapshot-\\d{8}-\\d{4}$"_qs).match(live).hasMatch()) << live.toStdString();

    struct Case {
        const char *id;
        std::optional<std::string> name;
        const char *expected;
    };
    const std::vector<Case> cases{
        {"s-1", " nightly ", "nightly-from-snapshot"},
        {"s-1", "nightly-from-snapshot", "nightly-from-snapshot"},
        {"s-1", "", "s-1-from-snapshot"},
        {"s-1", "  ", "s-1-from-snapshot"},
        {" s-2\n", std::nullopt, "s-2-from-snapshot"},
        {"  ", std::nullopt, "snapshot-from-snapshot"},
    };
    for (const auto &c : cases)
        EXPECT_EQ(restoredWorkspaceName(WorkspaceSnapshot{c.id, "ws-1", c.name, {}}), c.expected) << c.id;
}

TEST(WorkspacesPresentation, UpsertReplacesInPlaceOrPutsFirst) {
    std::vector<Workspace> list{{"a", "A", {}, {}}, {"b", "B", {}, {}}, {"b", "B2", {}, {}}};
    upsertWorkspace(list, {"b", "new", std::string("running"), {}});
    ASSERT_EQ(list.size(), 3u);
    EXPECT_EQ(list[1].name, "new");
    EXPECT_EQ(list[2].name, "B2"); // only the first of the same id
    upsertWorkspace(list, {"c", "C", {}, {}});
    ASSERT_EQ(list.size(), 4u);
    EXPECT_EQ(list[0].id, "c");
}

TEST(WorkspacesPresentation, BootGate) {
    using P = RemoteModePhase;
    for (P phase : {P::bootBlocked, P::slowBoot, P::stalledBoot}) {
        EXPECT_TRUE(isRemoteBootBlocked(true, phase));
        EXPECT_FALSE(isRemoteBootBlocked(false, phase)); // the feature off never gates
        EXPECT_FALSE(workspacesBootPanelText(phase).title.isEmpty());
    }
    for (P phase : {P::disabled, P::signedOut, P::signingIn, P::whitelistDenied, P::error, P::active, P::reconnecting})
        EXPECT_FALSE(isRemoteBootBlocked(true, phase));
    EXPECT_EQ(workspacesBootPanelText(P::slowBoot).title, u"Connecting is taking longer than expected");
    EXPECT_EQ(shortWorkspaceId("0123456789"), u"01234567");
    EXPECT_EQ(shortWorkspaceId("ws-1"), u"ws-1");
}

TEST_F(Screen, StartsLoadingAndListsRowsWithTheirButtons) {
    EXPECT_TRUE(model.isLoading());
    EXPECT_EQ(model.emptyMessage(), QString()); // no empty state while the first load runs
    loadWorkspaces(
        {workspaceJson("ws-1", "running"), workspaceJson("ws-2", "Suspended"), workspaceJson("ws-3", nullptr)});
    EXPECT_FALSE(model.isLoading());
    EXPECT_EQ(ids(), (std::vector<std::string>{"ws-1", "ws-2", "ws-3"}));
    EXPECT_TRUE(row("ws-1")["canSuspend"].toBool());
    EXPECT_TRUE(row("ws-2")["canResume"].toBool());
    EXPECT_FALSE(row("ws-3")["hasStatus"].toBool());
    EXPECT_FALSE(row("ws-3")["canSuspend"].toBool() || row("ws-3")["canResume"].toBool());
    EXPECT_EQ(row("ws-1")["objectName"].toString(), u"workspace.row.ws-1");
    // Local mode: no cloud button.
    EXPECT_FALSE(row("ws-1")["showsOpen"].toBool());

    loadWorkspaces({});
    EXPECT_EQ(model.emptyMessage(), u"No workspaces");
}

TEST_F(Screen, OnlyTheLatestLoadAppliesAndAModeLeftDropsItsResult) {
    engine->script("listWorkspaces", {workspacesReply({workspaceJson("old")}), true, 1});
    engine->script("listWorkspaces", {workspacesReply({workspaceJson("new")}), true, 2});
    auto first = model.load();
    ASSERT_TRUE(QTest::qWaitFor([&] { return engine->count("listWorkspaces") == 1; }, 5000));
    auto second = model.load();
    ASSERT_TRUE(QTest::qWaitFor([&] { return engine->count("listWorkspaces") == 2; }, 5000));
    engine->release(2);
    QCoro::waitFor(std::move(second));
    engine->release(1);
    QCoro::waitFor(std::move(first));
    EXPECT_EQ(ids(), std::vector<std::string>{"new"});
    EXPECT_FALSE(model.isLoading());

    // A workspace load that returns after the switch to snapshots is dropped;
    // only the snapshot load ends the loading.
    engine->script("listWorkspaces", {workspacesReply({workspaceJson("late")}), true, 3});
    engine->script("listWorkspaceSnapshots", {snapshotsReply({{{"id", "snap-1"}, {"workspaceId", "ws-1"}}}), true, 4});
    auto workspaces = model.load();
    ASSERT_TRUE(QTest::qWaitFor([&] { return engine->count("listWorkspaces") == 3; }, 5000));
    model.selectMode(WorkspacesViewModel::Mode::snapshots);
    EXPECT_TRUE(model.workspaces().empty()); // the list left is emptied
    ASSERT_TRUE(QTest::qWaitFor([&] { return engine->count("listWorkspaceSnapshots") == 1; }, 5000));
    engine->release(3);
    QCoro::waitFor(std::move(workspaces));
    EXPECT_TRUE(model.workspaces().empty());
    EXPECT_TRUE(model.isLoading());
    engine->release(4);
    ASSERT_TRUE(QTest::qWaitFor([&] { return !model.isLoading(); }, 5000));
    ASSERT_EQ(model.snapshots().size(), 1u);
}

TEST_F(Screen, AFailedLoadKeepsTheRowsAndShowsTheErrorUntilTheNextLoad) {
    loadWorkspaces({workspaceJson("ws-1")});
    engine->fail("listWorkspaces", "pellory is not installed");
    QCoro::waitFor(model.load());
    EXPECT_TRUE(model.hasError());
    EXPECT_TRUE(model.error()->contains(u"pellory is not installed"));
    EXPECT_EQ(ids(), std::vector<std::string>{"ws-1"});
    loadWorkspaces({workspaceJson("ws-2")});
    EXPECT_FALSE(model.hasError());
}

TEST_F(Screen, TheBootGateHoldsLoadsUntilThePhaseTurnsActive) {
    remote.enabled = true;
    remote.setPhase(RemoteModePhase::slowBoot);
    EXPECT_TRUE(model.bootBlocked());
    EXPECT_EQ(model.bootTitle(), u"Connecting is taking longer than expected");
    QCoro::waitFor(model.firstLoad());
    EXPECT_FALSE(model.isLoading());
    model.selectMode(WorkspacesViewModel::Mode::snapshots);
    model.selectMode(WorkspacesViewModel::Mode::workspaces);
    EXPECT_EQ(engine->count("listWorkspaces") + engine->count("listWorkspaceSnapshots"), 0);
    EXPECT_FALSE(model.showsCancelBoot());
    remote.setPhase(RemoteModePhase::stalledBoot);
    EXPECT_TRUE(model.showsCancelBoot());
    model.cancelBoot();
    EXPECT_EQ(remote.cancels, 1);

    engine->answer("listWorkspaces", workspacesReply({workspaceJson("ws-1")}));
    remote.setPhase(RemoteModePhase::active);
    ASSERT_TRUE(QTest::qWaitFor([&] { return !model.workspaces().empty(); }, 5000));
    EXPECT_EQ(engine->count("listWorkspaces"), 1);
    remote.setPhase(RemoteModePhase::active); // the same phase again starts nothing
    remote.setPhase(RemoteModePhase::reconnecting);
    EXPECT_TRUE(model.reconnecting());
    ASSERT_TRUE(QTest::qWaitFor([&] { return engine->count("listWorkspaces") == 2; }, 5000));

    // With the feature off a boot phase does not gate.
    remote.enabled = false;
    remote.setPhase(RemoteModePhase::bootBlocked);
    EXPECT_FALSE(model.bootBlocked());
}

TEST_F(Screen, RowActionsStayInFlightUntilTheirReloadReturns) {
    loadWorkspaces({workspaceJson("ws-1"), workspaceJson("ws-2")});
    engine->script("suspendWorkspace", {R"({"ok":true})", true, 1});
    engine->script("listWorkspaces",
                   {workspacesReply({workspaceJson("ws-1", "suspended"), workspaceJson("ws-2")}), true, 2});
    model.startWorkspaceAction(u"suspend"_qs, u"ws-1"_qs);
    EXPECT_TRUE(model.actionInFlight().contains("ws-1"));
    EXPECT_TRUE(row("ws-1")["busy"].toBool());
    model.startWorkspaceAction(u"suspend"_qs, u"ws-1"_qs); // busy: ignored
    engine->release(1);
    ASSERT_TRUE(QTest::qWaitFor([&] { return engine->count("listWorkspaces") == 2; }, 5000));
    EXPECT_TRUE(model.actionInFlight().contains("ws-1")); // still waiting for the reload
    engine->release(2);
    ASSERT_TRUE(QTest::qWaitFor([&] { return model.actionInFlight().empty(); }, 5000));
    EXPECT_EQ(model.workspaces()[0].status, "suspended");
    EXPECT_EQ(engine->count("suspendWorkspace"), 1);
    EXPECT_EQ(engine->argumentsOf("suspendWorkspace")[0]["workspaceId"], "ws-1");

    // Each call with its arguments; fork sends no name, snapshot the stamped name.
    engine->answerAll({{"resumeWorkspace", R"({"ok":true})"},
                       {"forkWorkspace", workspaceJson("ws-9").dump()},
                       {"createWorkspaceSnapshot", R"({"id":"snap-9","workspaceId":"ws-2"})"}});
    QCoro::waitFor(model.performResume(model.workspaces()[0]));
    QCoro::waitFor(model.performFork(model.workspaces()[1]));
    QCoro::waitFor(model.performSnapshot(model.workspaces()[1]));
    EXPECT_TRUE(engine->argumentsOf("forkWorkspace")[0]["name"].is_null());
    const std::string name = engine->argumentsOf("createWorkspaceSnapshot")[0]["name"];
    EXPECT_TRUE(name.starts_with("ws-2-snapshot-")) << name;
    EXPECT_EQ(engine->count("listWorkspaces"), 5);
    EXPECT_TRUE(model.actionInFlight().empty());

    // A failure shows the error, frees the row and does not reload.
    engine->fail("suspendWorkspace", "workspace is busy");
    QCoro::waitFor(model.performSuspend(model.workspaces()[1]));
    EXPECT_TRUE(model.hasError());
    EXPECT_TRUE(model.actionInFlight().empty());
    EXPECT_EQ(engine->count("listWorkspaces"), 5);
}

TEST_F(Screen, CreateKeepsTheFormOnFailureAndClosesItOnSuccess) {
    model.toggleCreateForm();
    model.setNewName(u"  "_qs);
    EXPECT_TRUE(model.canSubmitCreate()); // spaces enable "Create" and are sent as typed
    engine->fail("createWorkspace", "quota reached");
    QCoro::waitFor(model.performCreate());
    EXPECT_TRUE(model.hasError());
    EXPECT_TRUE(model.showCreate());
    EXPECT_EQ(model.newName(), u"  ");
    EXPECT_FALSE(model.isCreating());
    EXPECT_EQ(engine->argumentsOf("createWorkspace")[0]["name"], "  ");

    engine->answer("createWorkspace", workspaceJson("ws-7").dump());
    engine->answer("listWorkspaces", workspacesReply({workspaceJson("ws-7")}));
    model.setNewName(u"feature"_qs);
    QCoro::waitFor(model.performCreate());
    EXPECT_FALSE(model.showCreate());
    EXPECT_EQ(model.newName(), QString());
    EXPECT_FALSE(model.isCreating());
    EXPECT_EQ(ids(), std::vector<std::string>{"ws-7"});
    EXPECT_TRUE(engine->argumentsOf("createWorkspace")[1]["snapshotId"].is_null());

    // Hiding keeps the text; Cancel clears it.
    model.toggleCreateForm();
    model.setNewName(u"draft"_qs);
    model.toggleCreateForm();
    model.toggleCreateForm();
    EXPECT_EQ(model.newName(), u"draft");
    model.cancelCreate();
    EXPECT_EQ(model.newName(), QString());
    EXPECT_FALSE(model.showCreate());
}

TEST_F(Screen, RestoreAndOpenSelectTheWorkspaceWithoutReloading) {
    engine->answer("listWorkspaceSnapshots", snapshotsReply({{{"id", "s-1"}, {"workspaceId", "ws-1"}, {"name", ""}},
                                                             {{"id", "s-2"}, {"workspaceId", "ws-2"}}}));
    model.selectMode(WorkspacesViewModel::Mode::snapshots);
    ASSERT_TRUE(QTest::qWaitFor([&] { return model.snapshots().size() == 2; }, 5000));
    const int listsBefore = engine->count("listWorkspaces");

    engine->answer("createWorkspace", workspaceJson("ws-8", "starting", "s-1-from-snapshot").dump());
    QCoro::waitFor(model.performRestore(model.snapshots()[0]));
    EXPECT_EQ(model.selectedMode(), WorkspacesViewModel::Mode::workspaces);
    EXPECT_EQ(ids(), std::vector<std::string>{"ws-8"}); // the tab switch emptied the list
    EXPECT_EQ(model.selectedWorkspaceId(), "ws-8");
    EXPECT_EQ(engine->argumentsOf("createWorkspace")[0]["name"], "s-1-from-snapshot");
    EXPECT_EQ(engine->argumentsOf("createWorkspace")[0]["snapshotId"], "s-1");
    EXPECT_EQ(engine->count("listWorkspaces"), listsBefore);
    EXPECT_TRUE(row("ws-8")["selected"].toBool());

    // Opening a listed workspace replaces it in place.
    engine->answer("viewWorkspace", workspaceJson("ws-8", "running", "renamed").dump());
    QCoro::waitFor(model.performOpenSnapshotWorkspace(WorkspaceSnapshot{"s-1", " ws-8 ", {}, {}}));
    EXPECT_EQ(ids(), std::vector<std::string>{"ws-8"});
    EXPECT_EQ(model.workspaces()[0].name, "renamed");
    EXPECT_EQ(engine->argumentsOf("viewWorkspace")[0]["workspaceId"], "ws-8");

    // A blank workspace id: the error, no call, nothing in flight.
    QCoro::waitFor(model.performOpenSnapshotWorkspace(WorkspaceSnapshot{"s-2", "  ", {}, {}}));
    EXPECT_EQ(model.errorText(), u"Cannot open snapshot workspace: missing workspace id");
    EXPECT_EQ(engine->count("viewWorkspace"), 1);
    EXPECT_TRUE(model.actionInFlight().empty());

    // A reload without the selected workspace clears the selection.
    loadWorkspaces({workspaceJson("ws-1")});
    EXPECT_FALSE(model.selectedWorkspaceId().has_value());
}

TEST_F(Screen, DeletesOnlyAfterConfirmation) {
    loadWorkspaces({workspaceJson("ws-1"), workspaceJson("ws-2")});
    model.requestDeleteWorkspace(u"ws-1"_qs);
    EXPECT_TRUE(model.deleteWorkspaceDialogOpen());
    model.dismissDeleteDialogs();
    EXPECT_FALSE(model.deleteWorkspaceDialogOpen());
    model.confirmDeleteWorkspace(); // no target: nothing
    EXPECT_EQ(engine->count("deleteWorkspace"), 0);
    // One question at a time: a snapshot's delete asked after the
    // workspace's replaces it, and the workspace's Yes then deletes nothing.
    model.requestDeleteWorkspace(u"ws-1"_qs);
    model.requestDeleteSnapshot(u"s-1"_qs);
    EXPECT_FALSE(model.deleteWorkspaceDialogOpen());
    EXPECT_TRUE(model.deleteSnapshotDialogOpen());
    model.confirmDeleteWorkspace();
    EXPECT_TRUE(model.deleteSnapshotDialogOpen());
    model.dismissDeleteDialogs();
    EXPECT_FALSE(model.deleteSnapshotDialogOpen());
    EXPECT_EQ(engine->count("deleteWorkspace"), 0);
    EXPECT_EQ(engine->count("deleteWorkspaceSnapshot"), 0);

    engine->script("deleteWorkspace", {R"({"ok":true})", true, 7});
    engine->answer("listWorkspaces", workspacesReply({workspaceJson("ws-2")}));
    model.requestDeleteWorkspace(u"ws-1"_qs);
    model.confirmDeleteWorkspace();
    EXPECT_FALSE(model.deleteWorkspaceDialogOpen());
    EXPECT_TRUE(model.actionInFlight().contains("ws-1"));
    engine->release(7);
    ASSERT_TRUE(QTest::qWaitFor([&] { return model.actionInFlight().empty(); }, 5000));
    EXPECT_EQ(ids(), std::vector<std::string>{"ws-2"});
    EXPECT_EQ(engine->argumentsOf("deleteWorkspace")[0]["workspaceId"], "ws-1");

    model.selectMode(WorkspacesViewModel::Mode::snapshots);
    engine->answer("deleteWorkspaceSnapshot", R"({"ok":true})");
    engine->answer("listWorkspaceSnapshots", snapshotsReply({}));
    model.requestDeleteSnapshot(u"s-1"_qs);
    EXPECT_TRUE(model.deleteSnapshotDialogOpen());
    model.confirmDeleteSnapshot();
    ASSERT_TRUE(QTest::qWaitFor([&] { return engine->count("deleteWorkspaceSnapshot") == 1; }, 5000));
    ASSERT_TRUE(QTest::qWaitFor([&] { return model.actionInFlight().empty(); }, 5000));
    EXPECT_EQ(engine->argumentsOf("deleteWorkspaceSnapshot")[0]["snapshotId"], "s-1");
}

TEST_F(Screen, TheCloudButtonOpensOneTabInRemotePhases) {
    remote.enabled = true;
    remote.setPhase(RemoteModePhase::active);
    loadWorkspaces({workspaceJson("ws-1", "running", "api")});
    EXPECT_TRUE(row("ws-1")["showsOpen"].toBool());
    model.openRemoteTab(u"ws-1"_qs);
    model.openRemoteTab(u"ws-1"_qs);
    ASSERT_EQ(remote.tabs.size(), 1u);
    EXPECT_EQ(remote.tabs[0].name, u"api");
    EXPECT_FALSE(row("ws-1")["showsOpen"].toBool());
    remote.tabs.clear();
    remote.setPhase(RemoteModePhase::signedOut);
    EXPECT_FALSE(row("ws-1")["showsOpen"].toBool());
}

TEST_F(Screen, SigningOutDropsTheCloudRowsAtOnceAndLoadsTheLocalList) {
    remote.enabled = true;
    remote.setPhase(RemoteModePhase::active);
    loadWorkspaces({workspaceJson("cloud-1"), workspaceJson("cloud-2"), workspaceJson("cloud-3")});
    // Calls reach the engine on worker threads: the load the session's start
    // began, the one above, then the late one below, each before the next
    // answer is scripted, so that each takes its own.
    ASSERT_TRUE(QTest::qWaitFor([&] { return engine->count("listWorkspaces") == 2; }, 5000));
    model.requestDeleteWorkspace(u"cloud-2"_qs);
    ASSERT_TRUE(model.deleteWorkspaceDialogOpen());
    // A load of the ended session that returns late is dropped.
    engine->script("listWorkspaces", {workspacesReply({workspaceJson("cloud-1")}), true, 1});
    model.scheduleLoad();
    ASSERT_TRUE(QTest::qWaitFor([&] { return engine->count("listWorkspaces") == 3; }, 5000));
    engine->script("listWorkspaces", {workspacesReply({workspaceJson("local-1", nullptr)}), true, 2});

    remote.setPhase(RemoteModePhase::signedOut);
    EXPECT_TRUE(model.workspaceRows().isEmpty());
    EXPECT_FALSE(model.deleteWorkspaceDialogOpen());
    engine->release(1);
    engine->release(2);
    ASSERT_TRUE(QTest::qWaitFor([&] { return !model.workspaces().empty(); }, 5000));
    EXPECT_EQ(ids(), std::vector<std::string>{"local-1"});
    EXPECT_FALSE(row("local-1")["canSuspend"].toBool());
    EXPECT_FALSE(row("local-1")["showsOpen"].toBool());
}

// The relay reads as the base (unavailable, signed out) until it has a
// target, then reads and acts through it; `changed` fires for the target's
// changes and for a new target, never for the same one again.
TEST(RemoteModeRelay, ReadsAndActsThroughItsTargetAndSignalsEachChange) {
    RemoteModeRelay relay;
    QSignalSpy changed(&relay, &RemoteModeStatus::changed);
    EXPECT_FALSE(relay.isRemoteFeatureEnabled());
    EXPECT_EQ(relay.phase(), RemoteModePhase::signedOut);
    relay.cancelBoot(); // nothing to reach yet

    FakeRemote first(true, RemoteModePhase::stalledBoot);
    relay.setTarget(&first);
    relay.setTarget(&first);
    EXPECT_EQ(changed.count(), 1);
    EXPECT_TRUE(relay.isRemoteFeatureEnabled());
    EXPECT_EQ(relay.phase(), RemoteModePhase::stalledBoot);
    relay.cancelBoot();
    EXPECT_EQ(first.cancels, 1);
    relay.setShouldPresentRemoteShell(true);
    EXPECT_TRUE(first.shell);
    EXPECT_EQ(changed.count(), 2);
    first.setPhase(RemoteModePhase::active);
    EXPECT_EQ(changed.count(), 3);
    EXPECT_TRUE(relay.showsRemoteShell());

    FakeRemote second(false, RemoteModePhase::disabled);
    relay.setTarget(&second);
    EXPECT_EQ(changed.count(), 4);
    EXPECT_EQ(relay.phase(), RemoteModePhase::disabled);
    first.setPhase(RemoteModePhase::reconnecting); // the old target is no longer heard
    EXPECT_EQ(changed.count(), 4);
}

// A window builds its first screen before the factory gives it the
// process's remote mode: the screen, built over the relay, follows the
// controller that comes later as a phase change (an active session loads).
TEST(RemoteModeRelay, AScreenBuiltBeforeItsControllerJoinsTheActiveSession) {
    auto engine = std::make_shared<ScriptedDispatcher>();
    QuenlarkClient client{std::string("/tmp"), engine};
    RemoteModeRelay relay;
    WorkspacesViewModel model{&client, &relay};
    EXPECT_FALSE(model.bootBlocked());

    FakeRemote remote(true, RemoteModePhase::active);
    engine->answer("listWorkspaces", workspacesReply({workspaceJson("ws-1")}));
    relay.setTarget(&remote);
    ASSERT_TRUE(QTest::qWaitFor([&] { return !model.workspaces().empty(); }, 5000));
    EXPECT_EQ(engine->count("listWorkspaces"), 1);
    engine->releaseAll();
}
