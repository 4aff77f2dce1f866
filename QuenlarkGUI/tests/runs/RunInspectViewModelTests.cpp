// The run inspection screen's model: loads and their generations, progress and
// meta texts, selection, the node sheet's fields, the actions with their
// terminal hand-offs, the approval guard, and the snapshots sheet's list.

#include "runs/RunInspectViewModel.h"
#include "runs/RunSnapshotsViewModel.h"

#include "notifications/AppNotifications.h"
#include "support/ScriptedDispatcher.h"

#include <QAbstractItemModelTester>
#include <QTest>

#include <gtest/gtest.h>

using namespace Quenlark;
using nlohmann::json;
using testsupport::ScriptedDispatcher;

namespace {

std::string inspectionJson(const char *status, json summary, json tasks, const char *workflow = "review") {
    json run = {{"runId", "run-12345678"}, {"status", status}, {"startedAtMs", 1000}};
    if (workflow)
        run["workflowName"] = workflow;
    if (!summary.is_null())
        run["summary"] = summary;
    return json{{"run", run}, {"tasks", tasks}}.dump();
}

const json threeTasks = {{{"nodeId", "plan"}, {"state", "finished"}, {"lastAttempt", 1}},
                         {{"nodeId", "gate"}, {"state", "blocked"}, {"iteration", 2}},
                         {{"nodeId", "ship"}, {"label", "Ship it"}, {"state", "pending"}}};

struct InspectFixture {
    std::shared_ptr<ScriptedDispatcher> dispatcher = std::make_shared<ScriptedDispatcher>();
    QuenlarkClient client{std::string("/work space"), dispatcher};
    AppNotifications notifications{nullptr};
    RunInspectViewModel model{&client, QStringLiteral("run-12345678"), &notifications};
    QAbstractItemModelTester tester{model.tasks(), QAbstractItemModelTester::FailureReportingMode::Fatal};
    std::vector<std::function<void()>> deferred;
    int closes = 0;

    InspectFixture() {
        model.setDefer([this](std::function<void()> work) { deferred.push_back(std::move(work)); });
        model.setOnClose([this] { ++closes; });
    }
    ~InspectFixture() { dispatcher->releaseAll(); }
    void runDeferred() {
        auto work = std::exchange(deferred, {});
        for (auto &w : work)
            w();
    }
    void load() { QCoro::waitFor(model.loadRunInspection()); }
};

bool waitUntil(const std::function<bool()> &condition) { return QTest::qWaitFor(condition, 5000); }

} // namespace

TEST(RunInspectViewModel, ProgressTexts) {
    struct Case {
        const char *name;
        json summary;
        json tasks;
        const char *text;
    };
    const Case cases[] = {
        {"counts", {{"total", 7}, {"finished", 2}, {"failed", 1}}, threeTasks, "3/7"},
        {"no total: the task count", {{"finished", 2}, {"cancelled", 1}}, threeTasks, "3/3"},
        {"total of 0", {{"total", 0}, {"finished", 2}}, threeTasks, "0/0"},
        {"missing keys count 0", {{"total", 4}}, threeTasks, "0/4"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        InspectFixture f;
        f.dispatcher->answer("inspectRun", inspectionJson("running", c.summary, c.tasks));
        f.load();
        EXPECT_EQ(f.model.progressText(), QString::fromUtf8(c.text));
    }
    EXPECT_EQ(RunInspectViewModel::progressTextOf(std::nullopt), QStringLiteral("0/0"));
}

TEST(RunInspectViewModel, NewestLoadWinsAndAFailureKeepsTheHeader) {
    InspectFixture f;
    f.dispatcher->script("inspectRun", {inspectionJson("running", nullptr, threeTasks, "older"), true, 1});
    f.dispatcher->script("inspectRun", {inspectionJson("finished", nullptr, threeTasks, "newer"), true, 2});
    auto first = f.model.loadRunInspection();
    ASSERT_TRUE(waitUntil([&] { return f.dispatcher->count("inspectRun") == 1; }));
    auto second = f.model.loadRunInspection();
    ASSERT_TRUE(waitUntil([&] { return f.dispatcher->count("inspectRun") == 2; }));
    f.dispatcher->release(2);
    QCoro::waitFor(std::move(second));
    f.dispatcher->release(1);
    QCoro::waitFor(std::move(first));
    EXPECT_EQ(f.model.displayTitle(), QStringLiteral("newer"));
    EXPECT_EQ(f.model.statusLabel(), QStringLiteral("FINISHED"));
    EXPECT_FALSE(f.model.isLoading());

    f.dispatcher->fail("inspectRun", "gone");
    f.load();
    EXPECT_TRUE(f.model.hasError());
    EXPECT_EQ(f.model.subtitle(), QStringLiteral("newer · run-1234"));
}

TEST(RunInspectViewModel, SelectionMetaLinesAndTheNodeSheet) {
    InspectFixture f;
    f.dispatcher->answer("inspectRun", inspectionJson("waiting-approval", nullptr, threeTasks, nullptr));
    f.load();
    EXPECT_EQ(f.model.subtitle(), QStringLiteral("run-1234 · run-1234"));
    RunTask task;
    task.nodeId = "build";
    EXPECT_EQ(RunInspectViewModel::taskMetaLine(task, 0), QStringLiteral("build"));
    task.iteration = 0;
    task.lastAttempt = 1;
    EXPECT_EQ(RunInspectViewModel::taskMetaLine(task, 0), QStringLiteral("build · iter 0 · attempt #1"));

    // The first tap selects, the second opens the sheet.
    f.model.selectTask(1);
    EXPECT_EQ(f.model.selectedTaskIndex(), 1);
    EXPECT_FALSE(f.model.nodeInspectVisible());
    f.model.selectTask(1);
    ASSERT_TRUE(f.model.nodeInspectVisible());
    const NodeInspectFields fields = f.model.nodeInspectSelection();
    EXPECT_EQ(fields.subtitle, QStringLiteral("run-1234 · gate"));
    EXPECT_EQ(fields.iteration, QStringLiteral("2"));
    EXPECT_EQ(fields.attempt, QStringLiteral("-"));
    EXPECT_EQ(fields.updated, QStringLiteral("-"));
    EXPECT_FALSE(fields.hasRelative);
    EXPECT_EQ(fields.stateText, QStringLiteral("BLOCKED"));

    // Snapshots from the sheet: the sheet closes first, the node's snapshots open next.
    f.model.nodeSheetSnapshots();
    EXPECT_FALSE(f.model.nodeInspectVisible());
    EXPECT_FALSE(f.model.showingSnapshots());
    f.runDeferred();
    EXPECT_TRUE(f.model.showingSnapshots());
    EXPECT_EQ(f.model.snapshotsNodeFilter(), QStringLiteral("gate"));
    ASSERT_NE(f.model.snapshotsSheet(), nullptr);

    // A reload with fewer tasks moves the selection to the last one.
    f.model.setSelectedTaskIndex(2);
    f.dispatcher->answer("inspectRun", inspectionJson("running", nullptr, json::array({threeTasks[0]})));
    f.load();
    EXPECT_EQ(f.model.selectedTaskIndex(), 0);
}

TEST(RunInspectViewModel, TerminalHandOffsRunInTheWorkspace) {
    InspectFixture f;
    f.model.watchRun();
    EXPECT_EQ(f.model.actionMessage(), QStringLiteral("Terminal command hook is unavailable."));
    EXPECT_EQ(f.closes, 0);

    std::vector<QStringList> opened;
    f.model.setTerminalCommandHook([&](const QString &line, const QString &cwd, const QString &title) {
        opened.push_back({line, cwd, title});
    });
    f.model.watchRun();
    EXPECT_EQ(f.closes, 1);
    EXPECT_TRUE(opened.empty()); // after the close, on the next turn
    f.runDeferred();
    ASSERT_EQ(opened.size(), 1u);
    EXPECT_EQ(opened[0], (QStringList{"pellory run watch 'run-12345678'", "/work space", "Watch run-1234"}));

    f.dispatcher->script(
        "hijackRun",
        {R"({"runId":"run-12345678","agentEngine":"amp","resumeToken":"T","supportsResume":true})", true, 1});
    f.model.startHijack();
    ASSERT_TRUE(waitUntil([&] { return f.dispatcher->count("hijackRun") == 1; }));
    EXPECT_TRUE(f.model.hijacking());
    f.model.startHijack(); // ignored while in flight
    f.dispatcher->release(1);
    ASSERT_TRUE(waitUntil([&] { return !f.model.hijacking(); }));
    EXPECT_EQ(f.dispatcher->count("hijackRun"), 1);
    EXPECT_EQ(f.closes, 2);
    f.runDeferred();
    ASSERT_EQ(opened.size(), 2u);
    EXPECT_EQ(opened[1], (QStringList{"'amp' 'threads' 'continue' 'T'", "/work space", "Hijack run-1234"}));

    // Without the engine's runtime the rerun fails with the gateway's text.
    QCoro::waitFor(f.model.rerun());
    EXPECT_EQ(
        f.model.actionMessage().toStdString(),
        QuenlarkError::notAvailable("Local method rerunRun is unavailable without the Quenlark runtime").description());
    EXPECT_FALSE(f.model.rerunning());
}

TEST(RunInspectViewModel, OneDecisionAtATime) {
    InspectFixture f;
    f.dispatcher->answer("inspectRun", inspectionJson("waiting-approval", nullptr, threeTasks));
    f.load();
    EXPECT_TRUE(f.model.showsApprovalGroup());
    EXPECT_TRUE(f.model.hasPendingApprovalTask());
    f.dispatcher->script("approveNode", {R"({"ok":true})", true, 1});
    f.model.approvePending();
    ASSERT_TRUE(waitUntil([&] { return f.model.approvalActionInFlight(); }));
    f.model.requestDenyPending();
    EXPECT_EQ(f.model.denyDialogMessage(),
              QStringLiteral("Deny approval for gate iter 2 on run run-1234? This will fail the waiting gate."));
    f.model.confirmDeny(); // dropped: a decision is in flight
    f.dispatcher->release(1);
    ASSERT_TRUE(waitUntil([&] { return !f.model.approvalActionInFlight(); }));
    EXPECT_EQ(f.model.actionMessage(), QStringLiteral("Approved gate on run run-1234"));
    EXPECT_EQ(f.dispatcher->count("denyNode"), 0);
    EXPECT_EQ(f.dispatcher->argumentsOf("approveNode").at(0)["iteration"], 2);

    f.model.openLiveChat();
    EXPECT_EQ(f.model.actionMessage(), QStringLiteral("Live chat hook is unavailable."));
}

TEST(RunSnapshotsViewModel, OrderSelectionAndResults) {
    auto snapshot = [](const char *id, std::int64_t created, const char *node) {
        json s = {{"id", id}, {"runId", "run-12345678"}, {"createdAtMs", created}};
        if (node)
            s["nodeId"] = node;
        return s;
    };
    const std::vector<Snapshot> listed = [&] {
        std::vector<Snapshot> all;
        for (const auto &s :
             {snapshot("a", 10, "n1"), snapshot("b", 30, nullptr), snapshot("c", 10, "n1"), snapshot("d", 20, "n2")})
            all.push_back(*Snapshot::decode(s));
        return all;
    }();
    auto order = [](const std::vector<Snapshot> &snapshots) {
        std::string text;
        for (const auto &s : snapshots)
            text += s.id;
        return text;
    };
    EXPECT_EQ(order(filterSnapshots(listed, std::nullopt)), "bdac");
    EXPECT_EQ(order(filterSnapshots(listed, QString())), "bdac");
    EXPECT_EQ(order(filterSnapshots(listed, QStringLiteral("n1"))), "ac");
    EXPECT_EQ(order(filterSnapshots(listed, QStringLiteral("none"))), "");

    auto dispatcher = std::make_shared<ScriptedDispatcher>();
    QuenlarkClient client(std::string("/tmp"), dispatcher);
    AppNotifications notifications(nullptr);
    RunSnapshotsViewModel sheet(&client, QStringLiteral("run-12345678"), QStringLiteral("n1"), &notifications);
    QAbstractItemModelTester tester(sheet.snapshotsModel(), QAbstractItemModelTester::FailureReportingMode::Fatal);
    EXPECT_EQ(sheet.subtitle(), QStringLiteral("Run run-1234 · Node n1"));

    // Locally the engine offers no snapshots: the gateway's error.
    QCoro::waitFor(sheet.loadSnapshots());
    EXPECT_TRUE(sheet.hasError());
    EXPECT_FALSE(sheet.hasSelection());

    dispatcher->answer("listSnapshots", json{{"snapshots", {snapshot("a", 10, "n1"), snapshot("c", 20, "n1")}}}.dump());
    QCoro::waitFor(sheet.loadSnapshots());
    EXPECT_EQ(sheet.selectedSnapshotId(), std::optional<std::string>("c"));
    sheet.select(QStringLiteral("a"));
    dispatcher->answer("listSnapshots", json{{"snapshots", {snapshot("c", 20, "n1"), snapshot("e", 30, "n1")}}}.dump());
    QCoro::waitFor(sheet.loadSnapshots());
    EXPECT_EQ(sheet.selectedSnapshotId(), std::optional<std::string>("e")); // "a" is gone: the newest

    dispatcher->answer("forkRun", R"({"run":{"runId":"fork-9876543210","status":"running"}})");
    QCoro::waitFor(sheet.forkSnapshot(*sheet.selectedSnapshot()));
    EXPECT_EQ(sheet.actionMessage(), QStringLiteral("Forked run fork-987 from snapshot."));
    EXPECT_EQ(notifications.toasts().back().title, QStringLiteral("Run Snapshots"));
    EXPECT_EQ(dispatcher->argumentsOf("forkRun").at(0), (json{{"snapshotId", "e"}}));
    QCoro::waitFor(sheet.replaySnapshot(*sheet.selectedSnapshot()));
    EXPECT_TRUE(sheet.actionMessage().startsWith(u"Replay failed: "));
    EXPECT_EQ(sheet.actionMessageColor(), QStringLiteral("danger"));
}
