// The approvals screen over a scripted engine: overlapping refreshes, the
// selection rule after refreshes and decisions, the mode toggle, failures as
// the error view and a toast, the approve and deny flows with their toasts and
// busy marks, two decisions at once, and the wait-time clock.

#include "dashboard/ApprovalsViewModel.h"

#include "gateway/QuenlarkClient.h"
#include "notifications/AppNotifications.h"
#include "support/FakeRemoteProvider.h"
#include "support/ScriptedDispatcher.h"

#include <QAbstractItemModelTester>
#include <QTest>

#include <qcoro/qcorotask.h>

#include <gtest/gtest.h>

using namespace Quenlark;
using nlohmann::json;
using testsupport::ScriptedDispatcher;

namespace {

constexpr std::int64_t startMs = 1'797'000'000'000;

json approvalJson(const char *id, const char *status = "pending", std::int64_t requestedAt = startMs - 60'000) {
    return {
        {"id", id},         {"runId", std::string("run-") + id}, {"nodeId", "gate"}, {"iteration", 2}, {"gate", "Gate"},
        {"status", status}, {"requestedAt", requestedAt}};
}

std::string approvalsReply(const std::vector<json> &items) { return json{{"approvals", items}}.dump(); }

json decisionJson(const char *id, const char *action) {
    return {{"id", id},         {"runId", std::string("run-") + id}, {"nodeId", "gate"},
            {"action", action}, {"resolvedAt", startMs - 1000},      {"note", "fine"}};
}

std::string decisionsReply(const std::vector<json> &items) { return json{{"decisions", items}}.dump(); }

struct Screen : ::testing::Test {
    std::shared_ptr<ScriptedDispatcher> engine = std::make_shared<ScriptedDispatcher>();
    QuenlarkClient client{std::string("/tmp"), engine};
    AppNotifications toasts{nullptr};
    std::int64_t now = startMs;
    ApprovalsViewModel model{&client, &toasts, [this] { return now; }};
    QAbstractItemModelTester tester{model.rowsModel()};

    void TearDown() override { engine->releaseAll(); }

    std::vector<std::string> ids() const {
        std::vector<std::string> out;
        for (const auto &a : model.displayedApprovals())
            out.push_back(a.id);
        return out;
    }
    QStringList rowIds() {
        QStringList out;
        for (int i = 0; i < model.rowsModel()->rowCount(); ++i)
            out << model.rowsModel()->data(model.rowsModel()->index(i, 0), ApprovalListRow::ApprovalIdRole).toString();
        return out;
    }
    // A row's roles by name.
    QVariantMap rowFields(int row) {
        QVariantMap roles;
        const auto names = model.rowsModel()->roleNames();
        for (auto it = names.begin(); it != names.end(); ++it)
            roles.insert(QString::fromUtf8(it.value()), model.rowsModel()->index(row, 0).data(it.key()));
        return roles;
    }
    // "title: message (level)" of every toast shown, oldest first.
    QStringList toastTexts() const {
        QStringList out;
        for (const auto &t : toasts.toasts()) {
            const auto level = notificationLevelName(t.level);
            out << t.title + ": " + t.message + " (" + QString::fromUtf8(level.data(), qsizetype(level.size())) + ")";
        }
        return out;
    }
    void load(const std::vector<json> &items) {
        engine->answer("listPendingApprovals", approvalsReply(items));
        QCoro::waitFor(model.refresh());
    }
};

} // namespace

TEST_F(Screen, StartsLoadingWithNothingSelectedAndNoEmptyText) {
    EXPECT_TRUE(model.isLoading());
    EXPECT_FALSE(model.hasSelection());
    EXPECT_EQ(model.emptyMessage(), QString());
    EXPECT_TRUE(model.detail().isEmpty());
    EXPECT_EQ(model.waitTimeNow(), startMs);
}

TEST_F(Screen, OverlappingRefreshesApplyOnlyTheLatest) {
    engine->script("listPendingApprovals", {approvalsReply({approvalJson("old")}), true, 1});
    engine->script("listPendingApprovals", {approvalsReply({approvalJson("new")}), true, 2});
    auto first = model.refresh();
    ASSERT_TRUE(QTest::qWaitFor([&] { return engine->count("listPendingApprovals") == 1; }, 5000));
    auto second = model.refresh();
    ASSERT_TRUE(QTest::qWaitFor([&] { return engine->count("listPendingApprovals") == 2; }, 5000));

    engine->release(1); // the first ends first: dropped, and the screen still loads
    QCoro::waitFor(std::move(first));
    EXPECT_TRUE(model.isLoading());
    EXPECT_TRUE(model.approvals().empty());

    engine->release(2);
    QCoro::waitFor(std::move(second));
    EXPECT_FALSE(model.isLoading());
    EXPECT_EQ(ids(), std::vector<std::string>{"new"});

    // The other order: the first finishing last changes nothing.
    engine->script("listPendingApprovals", {approvalsReply({approvalJson("stale")}), true, 3});
    engine->script("listPendingApprovals", {approvalsReply({approvalJson("fresh")})});
    auto slow = model.refresh();
    ASSERT_TRUE(QTest::qWaitFor([&] { return engine->count("listPendingApprovals") == 3; }, 5000));
    QCoro::waitFor(model.refresh());
    EXPECT_EQ(ids(), std::vector<std::string>{"fresh"});
    engine->release(3);
    QCoro::waitFor(std::move(slow));
    EXPECT_EQ(ids(), std::vector<std::string>{"fresh"});
    EXPECT_FALSE(model.isLoading());
    EXPECT_EQ(model.loadGeneration(), 4);
}

TEST_F(Screen, PendingModeListsWaitingFormsOnlyInTheirOrder) {
    load({approvalJson("a", ""), approvalJson("b", "approved"), approvalJson("c", "waiting"),
          approvalJson("d", "Blocked"), approvalJson("e", "paused"), approvalJson("f", "denied")});
    EXPECT_EQ(ids(), (std::vector<std::string>{"a", "c", "d", "e"}));
    EXPECT_EQ(rowIds(), (QStringList{"a", "c", "d", "e"}));
    EXPECT_EQ(model.approvals().size(), 6u); // kept as returned
    EXPECT_EQ(rowFields(0)["rowObjectName"].toString(), QStringLiteral("approval.row.a"));
    EXPECT_EQ(rowFields(0)["runId"].toString(), QStringLiteral("run-a"));
    EXPECT_EQ(rowFields(0)["waitTime"].toString(), QStringLiteral("1m"));
}

TEST_F(Screen, SelectionRuleAfterEachRefresh) {
    struct Step {
        const char *what;
        std::vector<json> list;
        std::optional<std::string> select; // chosen before the refresh
        std::optional<std::string> selected;
    };
    const std::vector<Step> steps{
        {"first load selects the first item", {approvalJson("a"), approvalJson("b")}, std::nullopt, "a"},
        {"a selection still listed stays", {approvalJson("a"), approvalJson("b")}, "b", "b"},
        {"a selection gone moves to the first", {approvalJson("c"), approvalJson("a")}, std::nullopt, "c"},
        {"a selection no longer pending moves too",
         {approvalJson("c", "approved"), approvalJson("a")},
         std::nullopt,
         "a"},
        {"an empty list selects nothing", {}, std::nullopt, std::nullopt},
    };
    for (const auto &step : steps) {
        if (step.select)
            model.select(QString::fromStdString(*step.select));
        load(step.list);
        EXPECT_EQ(model.selectedId(), step.selected) << step.what;
        EXPECT_EQ(model.hasSelection(), step.selected.has_value()) << step.what;
    }
    EXPECT_EQ(model.emptyMessage(), QStringLiteral("No pending approvals"));
    EXPECT_EQ(model.selectedRow(), -1);
}

TEST_F(Screen, KeysWalkTheListWithinItsEnds) {
    load({approvalJson("a"), approvalJson("b"), approvalJson("c")});
    const std::vector<std::pair<int, std::string>> moves{{1, "b"}, {1, "c"}, {1, "c"}, {-1, "b"}, {-5, "a"}};
    for (const auto &[delta, expected] : moves) {
        model.selectAdjacent(delta);
        EXPECT_EQ(model.selectedId(), expected);
    }
    EXPECT_EQ(model.selectedRow(), 0);
    EXPECT_TRUE(rowFields(0)["selected"].toBool());
    EXPECT_FALSE(rowFields(1)["selected"].toBool());
}

TEST_F(Screen, HistoryToggleSwitchesAtOnceAndSettlesAfterItsRefresh) {
    load({approvalJson("a"), approvalJson("b")});
    model.select(QStringLiteral("b"));
    engine->script("listRecentDecisions", {decisionsReply({decisionJson("x", "approved"), decisionJson("b", "denied"),
                                                           decisionJson("w", "waiting")}),
                                           true, 1});
    model.toggleHistory();
    // The list switches before the history arrives: no rows, no empty text while loading.
    EXPECT_TRUE(model.showHistory());
    EXPECT_TRUE(model.isLoading());
    EXPECT_EQ(model.rowsModel()->rowCount(), 0);
    EXPECT_EQ(model.emptyMessage(), QString());
    engine->release(1);
    ASSERT_TRUE(QTest::qWaitFor([&] { return !model.isLoading(); }, 5000));

    EXPECT_EQ(engine->argumentsOf("listRecentDecisions").at(0), (json{{"limit", 20}}));
    EXPECT_EQ(rowIds(), (QStringList{"x", "b", "w"}));
    EXPECT_EQ(model.selectedId(), std::optional<std::string>("b")); // the same id is kept
    EXPECT_TRUE(model.decisions().size() == 3 && model.approvals().size() == 3);
    EXPECT_EQ(rowFields(0)["actionText"].toString(), QStringLiteral("APPROVED"));
    EXPECT_EQ(rowFields(1)["colorName"].toString(), QStringLiteral("danger"));
    EXPECT_EQ(rowFields(1)["rowObjectName"].toString(), QStringLiteral("approval.history.row.b"));

    const QVariantMap detail = model.detail();
    EXPECT_FALSE(detail["showActions"].toBool());
    QStringList labels;
    for (const auto &row : detail["rows"].toList())
        labels << row.toMap()["label"].toString();
    EXPECT_TRUE(labels.contains("Note"));
    EXPECT_TRUE(labels.contains("Resolved"));

    // A decision that reads as pending ("waiting") still offers no buttons in history.
    model.select(QStringLiteral("w"));
    EXPECT_TRUE(model.selectedApproval()->isPending());
    EXPECT_FALSE(model.detail()["showActions"].toBool());
    model.approveSelected();
    model.requestDenySelected();
    EXPECT_EQ(engine->count("approveNode"), 0);
    EXPECT_FALSE(model.denyDialogOpen());

    // Back to pending: the decisions leave with the next pending load.
    engine->answer("listPendingApprovals", approvalsReply({approvalJson("a")}));
    model.toggleHistory();
    ASSERT_TRUE(QTest::qWaitFor([&] { return !model.isLoading(); }, 5000));
    EXPECT_TRUE(model.decisions().empty());
    EXPECT_EQ(model.selectedId(), std::optional<std::string>("a"));
    EXPECT_TRUE(model.detail()["showActions"].toBool());
}

TEST_F(Screen, AFailedRefreshShowsTheErrorAndAToastAndKeepsTheList) {
    load({approvalJson("a"), approvalJson("b")});
    model.select(QStringLiteral("b"));
    engine->fail("listPendingApprovals", "engine unreachable");
    QCoro::waitFor(model.refresh());

    EXPECT_TRUE(model.hasError());
    EXPECT_TRUE(model.error()->contains(QStringLiteral("engine unreachable")));
    EXPECT_FALSE(model.isLoading());
    EXPECT_EQ(ids(), (std::vector<std::string>{"a", "b"}));
    EXPECT_EQ(model.selectedId(), std::optional<std::string>("b"));
    EXPECT_EQ(toastTexts(), QStringList{"Approvals refresh failed: " + *model.error() + " (warning)"});

    // Retry clears the error at once; the old list shows while it runs.
    engine->script("listPendingApprovals", {approvalsReply({approvalJson("b")}), true, 4});
    auto retry = model.refresh();
    EXPECT_FALSE(model.hasError());
    EXPECT_EQ(rowIds(), (QStringList{"a", "b"}));
    engine->release(4);
    QCoro::waitFor(std::move(retry));
    EXPECT_EQ(rowIds(), QStringList{"b"});
}

TEST_F(Screen, OnTheLocalRoadTheListsAreUnavailable) {
    QCoro::waitFor(model.refresh()); // never scripted: the not-available error
    EXPECT_TRUE(model.hasError());
    EXPECT_TRUE(model.error()->contains(QStringLiteral("unavailable without the Quenlark runtime")));
}

TEST_F(Screen, ApproveSendsOneRequestMarksTheRowBusyAndClearsTheSelection) {
    load({approvalJson("a"), approvalJson("b")});
    engine->script("approveNode", {R"({"ok":true})", true, 1});
    engine->answer("listPendingApprovals", approvalsReply({approvalJson("b")}));
    model.select(QStringLiteral("a"));
    model.approveSelected();
    EXPECT_TRUE(model.actionInFlight().contains("a"));
    EXPECT_TRUE(rowFields(0)["busy"].toBool());
    EXPECT_FALSE(model.detail()["actionsEnabled"].toBool());
    model.approveSelected(); // a second press while it runs sends nothing
    ASSERT_TRUE(QTest::qWaitFor([&] { return engine->count("approveNode") == 1; }, 5000));

    // Another approval can be selected meanwhile; the flow clears whatever is selected.
    model.select(QStringLiteral("b"));
    EXPECT_TRUE(model.detail()["actionsEnabled"].toBool());
    engine->release(1);
    ASSERT_TRUE(QTest::qWaitFor([&] { return model.actionInFlight().empty(); }, 5000));

    EXPECT_EQ(engine->count("approveNode"), 1);
    EXPECT_EQ(engine->argumentsOf("approveNode").at(0),
              (json{{"runId", "run-a"}, {"nodeId", "gate"}, {"iteration", 2}, {"note", nullptr}}));
    EXPECT_EQ(ids(), std::vector<std::string>{"b"});
    EXPECT_EQ(model.selectedId(), std::nullopt);
    EXPECT_TRUE(model.detail().isEmpty());
    EXPECT_EQ(toastTexts(), QStringList{"Approval granted: Gate (run-a) (approval)"});
}

TEST_F(Screen, DenyWaitsForConfirmationAndCarriesNoReason) {
    load({approvalJson("a"), approvalJson("b")});
    // Held, so the decision is still in flight when the dialog's dismissal follows.
    engine->script("denyNode", {R"({"ok":true})", true, 1});

    model.requestDenySelected();
    EXPECT_TRUE(model.denyDialogOpen());
    EXPECT_EQ(model.denyConfirmationText(),
              QStringLiteral("Deny approval for Gate on run run-a? This will fail the waiting gate."));
    model.cancelDeny();
    EXPECT_FALSE(model.denyDialogOpen());
    EXPECT_EQ(model.denyConfirmationText(), QStringLiteral("Deny this approval? This will fail the waiting gate."));
    model.confirmDeny(); // nothing pending: nothing sent
    EXPECT_EQ(engine->count("denyNode"), 0);

    engine->answer("listPendingApprovals", approvalsReply({approvalJson("b")}));
    model.requestDenySelected();
    model.confirmDeny();
    EXPECT_FALSE(model.denyDialogOpen());
    EXPECT_TRUE(model.actionInFlight().contains("a")); // handed over before the dialog closed
    model.cancelDeny();                                // the dialog's dismissal that follows
    engine->release(1);
    ASSERT_TRUE(QTest::qWaitFor([&] { return model.actionInFlight().empty(); }, 5000));

    const std::vector<json> denied{{{"runId", "run-a"}, {"nodeId", "gate"}, {"iteration", 2}, {"reason", nullptr}}};
    EXPECT_EQ(engine->argumentsOf("denyNode"), denied);
    EXPECT_EQ(toastTexts(), QStringList{"Approval denied: Gate (run-a) (approval)"});
    EXPECT_EQ(ids(), std::vector<std::string>{"b"});
}

TEST_F(Screen, AFailedDecisionShowsTheErrorWithoutRefreshing) {
    load({approvalJson("a")});
    struct Case {
        bool approving;
        const char *method;
        const char *title;
    };
    for (const auto &c : {Case{true, "approveNode", "Approval failed"}, Case{false, "denyNode", "Deny failed"}}) {
        SCOPED_TRACE(c.method);
        engine->fail(c.method, "gate already decided");
        const int refreshes = engine->count("listPendingApprovals");
        auto pending = c.approving ? model.approve(model.approvals()[0]) : model.deny(model.approvals()[0]);
        QCoro::waitFor(std::move(pending));
        EXPECT_TRUE(model.hasError());
        EXPECT_TRUE(model.error()->contains(QStringLiteral("gate already decided")));
        EXPECT_TRUE(model.actionInFlight().empty());
        EXPECT_EQ(model.selectedId(), std::optional<std::string>("a"));
        EXPECT_EQ(engine->count("listPendingApprovals"), refreshes);
        ASSERT_FALSE(toasts.toasts().empty());
        EXPECT_EQ(toasts.toasts().back().title, QString::fromUtf8(c.title));
        EXPECT_EQ(toasts.toasts().back().level, GUINotificationLevel::error);
        QCoro::waitFor(model.refresh()); // the list is back; the buttons work again
        EXPECT_FALSE(model.hasError());
        EXPECT_TRUE(model.detail()["actionsEnabled"].toBool());
    }
}

TEST_F(Screen, TwoDecisionsAtOnceEachMarkOnlyTheirOwn) {
    load({approvalJson("a"), approvalJson("b"), approvalJson("c")});
    engine->script("approveNode", {R"({"ok":true})", true, 1});
    engine->script("denyNode", {R"({"ok":true})", true, 2});
    engine->answer("listPendingApprovals", approvalsReply({approvalJson("c")}));
    auto first = model.approve(model.approvals()[0]);
    auto second = model.deny(model.approvals()[1]);
    ASSERT_TRUE(QTest::qWaitFor([&] { return engine->count("approveNode") + engine->count("denyNode") == 2; }, 5000));
    EXPECT_EQ(model.actionInFlight(), (std::set<std::string>{"a", "b"}));
    EXPECT_TRUE(rowFields(0)["busy"].toBool());
    EXPECT_TRUE(rowFields(1)["busy"].toBool());
    EXPECT_FALSE(rowFields(2)["busy"].toBool());

    engine->release(2);
    QCoro::waitFor(std::move(second));
    EXPECT_EQ(model.actionInFlight(), std::set<std::string>{"a"});
    engine->release(1);
    QCoro::waitFor(std::move(first));
    EXPECT_TRUE(model.actionInFlight().empty());
    EXPECT_EQ(toastTexts(),
              (QStringList{"Approval denied: Gate (run-b) (approval)", "Approval granted: Gate (run-a) (approval)"}));
}

TEST_F(Screen, TheClockMovesWaitTimesInItsSteps) {
    load({approvalJson("a", "pending", startMs - 299'000)});
    EXPECT_EQ(rowFields(0)["waitColor"].toString(), QStringLiteral("textTertiary"));
    now += 30'000;
    EXPECT_EQ(rowFields(0)["waitTime"].toString(), QStringLiteral("4m 59s")); // until the clock ticks
    model.advanceClock();
    EXPECT_EQ(model.waitTimeNow(), startMs + 30'000);
    EXPECT_EQ(rowFields(0)["waitTime"].toString(), QStringLiteral("5m 29s"));
    EXPECT_EQ(rowFields(0)["waitColor"].toString(), QStringLiteral("warning"));

    EXPECT_FALSE(model.clockRunning());
    model.appear();
    EXPECT_TRUE(model.clockRunning());
    model.disappear();
    EXPECT_FALSE(model.clockRunning());
}

TEST_F(Screen, ARefreshEndingAfterTheScreenIsGoneTouchesNothing) {
    auto screen = std::make_unique<ApprovalsViewModel>(&client, &toasts, [this] { return now; });
    engine->script("listPendingApprovals", {"not json", true, 9});
    auto pending = screen->refresh();
    ASSERT_TRUE(QTest::qWaitFor([&] { return engine->count("listPendingApprovals") == 1; }, 5000));
    screen.reset();
    engine->release(9);
    QCoro::waitFor(std::move(pending));
    EXPECT_TRUE(toasts.toasts().empty());
}

// Remote mode: the provider's approvals table changing reloads a shown
// screen; another table's change, or a hidden screen, reloads nothing.
TEST_F(Screen, RemoteModeFollowsTheApprovalsTable) {
    testsupport::FakeRemoteProvider provider;
    const auto approval = [](const char *id, const char *runId, std::int64_t requestedAt) {
        return Approval{.id = id, .runId = runId, .nodeId = "gate", .requestedAt = requestedAt, .source = "electric"};
    };
    provider.pending = {approval("ap-1", "run-1", 100000)};
    client.setRemoteProvider(&provider);
    model.appear();
    ASSERT_TRUE(QTest::qWaitFor([&] { return ids() == std::vector<std::string>{"ap-1"}; }));

    provider.pending.push_back(approval("ap-2", "run-2", 200000));
    emit provider.rowsChanged(QString::fromLatin1(RemoteTable::runs));
    QCoreApplication::processEvents();
    EXPECT_EQ(ids().size(), 1u);
    emit provider.rowsChanged(QString::fromLatin1(RemoteTable::approvals));
    EXPECT_TRUE(QTest::qWaitFor([&] { return ids().size() == 2; }));

    model.disappear();
    provider.pending.clear();
    emit provider.rowsChanged(QString::fromLatin1(RemoteTable::approvals));
    QCoreApplication::processEvents();
    EXPECT_EQ(ids().size(), 2u);
    client.setRemoteProvider(nullptr);
}
