// The run screens through the real command runner and the `quenlark` and
// `pellory` stand-ins on a copy of the demo project: the command lines each
// action runs (argv log), the polling fallback that follows a launched run
// from ACTIVE to COMPLETED, and the watch command line run as a terminal
// would run it; the snapshots sheet, its forks and replays on the local road
// with the engine runtime behind it.

#include "gateway/RuntimeDispatcher.h"
#include "runs/RunInspectViewModel.h"
#include "runs/RunSnapshotsViewModel.h"
#include "runs/RunsViewModel.h"

#include "GatewayTestSupport.h"
#include "notifications/AppNotifications.h"

#include <QProcess>
#include <QTest>

#include <gtest/gtest.h>

using namespace Quenlark;
using gatewaytest::StandinTools;
using gatewaytest::TempDir;

namespace {

bool waitFor(const std::function<bool()> &condition, int ms = 20000) { return QTest::qWaitFor(condition, ms); }

std::vector<std::string> argvOf(const nlohmann::json &invocation) {
    std::vector<std::string> words{invocation["tool"].get<std::string>()};
    for (const auto &word : invocation["argv"])
        words.push_back(word.get<std::string>());
    return words;
}

bool logged(const StandinTools &tools, const std::vector<std::string> &argv) {
    for (const auto &invocation : tools.invocations())
        if (argvOf(invocation) == argv)
            return true;
    return false;
}

const RunSummary *find(const RunsViewModel &model, const std::string &runId) {
    for (const auto &run : model.runs())
        if (run.runId == runId)
            return &run;
    return nullptr;
}

} // namespace

TEST(RunsStandin, ActionsAndPollingThroughTheEngineTool) {
    StandinTools tools;
    TempDir workspace;
    std::filesystem::copy(QUENLARK_DEMO_DIR, workspace.path(), std::filesystem::copy_options::recursive);
    QuenlarkClient client(workspace.path());
    AppNotifications notifications(nullptr);
    RunsViewModel model(&client, &notifications);
    model.setStreamIntervals(std::chrono::milliseconds(10), std::chrono::milliseconds(200));

    // Locally there is no event stream: the first load, then polling.
    model.appear();
    ASSERT_TRUE(waitFor([&] { return model.streamMode() == u"polling"; }));
    EXPECT_TRUE(logged(tools, {"quenlark", "ps", "--format", "json"}));
    EXPECT_EQ(model.actionMessage(), QStringLiteral("Live stream unavailable. Polling every 5 seconds."));
    ASSERT_NE(find(model, "run-0009"), nullptr);
    EXPECT_EQ(find(model, "run-0009")->status, RunStatus::waitingTimer);
    EXPECT_EQ(find(model, "run-0010")->status, RunStatus::stale);

    // The gate of run-0008, approved from its row.
    model.toggleExpansion(QStringLiteral("run-0008"));
    ASSERT_TRUE(waitFor([&] { return model.inspections().contains("run-0008"); }));
    EXPECT_TRUE(logged(tools, {"quenlark", "inspect", "run-0008", "--format", "json"}));
    model.approve(QStringLiteral("run-0008"));
    ASSERT_TRUE(waitFor([&] { return model.actionMessage() == u"Approved run run-0008"; }));
    EXPECT_TRUE(logged(tools, {"quenlark", "approve", "run-0008", "--node", "review-gate", "--format", "json"}));
    ASSERT_TRUE(waitFor([&] { return find(model, "run-0008")->status != RunStatus::waitingApproval; }));

    // A run launched meanwhile shows up and moves on to finished by polling alone.
    auto launched = QCoro::waitFor(client.runWorkflow(".quenlark/workflows/hello.tsx", {}));
    ASSERT_TRUE(launched) << launched.error().description();
    ASSERT_TRUE(waitFor([&] { return find(model, launched->runId) != nullptr; }));
    ASSERT_TRUE(waitFor([&] { return find(model, launched->runId)->status == RunStatus::finished; }));

    // Cancelling the soak run.
    model.requestCancel(QStringLiteral("run-0011"));
    model.confirmCancel();
    ASSERT_TRUE(waitFor([&] { return model.actionMessage() == u"Cancelled run run-0011"; }));
    EXPECT_TRUE(logged(tools, {"quenlark", "cancel", "run-0011", "--format", "json"}));
    EXPECT_EQ(find(model, "run-0011")->status, RunStatus::cancelled);

    model.disappear();
}

TEST(RunsStandin, WatchCommandLineRunsThroughTheShell) {
    StandinTools tools;
    TempDir workspace;
    std::filesystem::copy(QUENLARK_DEMO_DIR, workspace.path(), std::filesystem::copy_options::recursive);
    QuenlarkClient client(workspace.path());
    AppNotifications notifications(nullptr);
    RunInspectViewModel model(&client, QStringLiteral("run-0001"), &notifications);
    QStringList opened;
    model.setDefer([](std::function<void()> work) { work(); });
    model.setTerminalCommandHook([&](const QString &line, const QString &cwd, const QString &title) {
        opened = {line, cwd, title};
    });
    model.watchRun();
    ASSERT_EQ(opened.size(), 3);
    EXPECT_EQ(opened[1].toStdString(), workspace.path());

    // As the terminal runs it: /bin/sh -c in the working directory.
    QProcess shell;
    shell.setWorkingDirectory(opened[1]);
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(QStringLiteral("PATH"),
                       QString::fromStdString(tools.binDirectory()) + u':' + environment.value(QStringLiteral("PATH")));
    shell.setProcessEnvironment(environment);
    shell.start(QStringLiteral("/bin/sh"), {QStringLiteral("-c"), opened[0]});
    ASSERT_TRUE(shell.waitForFinished(20000));
    EXPECT_EQ(shell.exitCode(), 0);
    EXPECT_TRUE(shell.readAllStandardOutput().contains("Run run-0001 finished."));
    EXPECT_TRUE(logged(tools, {"pellory", "run", "watch", "run-0001"}));
}

// The sheet over the stand-in runtime: the run's snapshots, newest first,
// the newest selected; forking and replaying the selection start new runs.
TEST(RunsStandin, SnapshotsSheetListsForksAndReplays) {
    StandinTools tools;
    TempDir workspace;
    std::filesystem::copy(QUENLARK_DEMO_DIR, workspace.path(), std::filesystem::copy_options::recursive);
    QuenlarkClient client(workspace.path(), std::make_shared<RuntimeDispatcher>(QUENLARK_STANDIN_QUENLARK));
    AppNotifications notifications(nullptr);
    RunSnapshotsViewModel sheet(&client, QStringLiteral("run-0001"), std::nullopt, &notifications);
    sheet.refresh();
    ASSERT_TRUE(waitFor([&] { return !sheet.isLoading(); }));
    EXPECT_FALSE(sheet.hasError()) << sheet.errorText().toStdString();
    EXPECT_GE(sheet.count(), 3);
    EXPECT_EQ(sheet.selectedSnapshotFields().value(QStringLiteral("title")).toString(),
              QStringLiteral("Implement finished"));
    EXPECT_TRUE(logged(tools, {"quenlark", "runtime", "call", "listSnapshots"}));

    sheet.fork();
    ASSERT_TRUE(waitFor([&] { return !sheet.actionMessage().isEmpty(); }));
    EXPECT_EQ(sheet.actionMessage(), QStringLiteral("Forked run run-0012 from snapshot."));
    sheet.replay();
    ASSERT_TRUE(waitFor([&] { return sheet.actionMessage().startsWith(QStringLiteral("Replayed")); }));
    EXPECT_EQ(sheet.actionMessage(), QStringLiteral("Replayed run as run-0013."));
    auto runs = QCoro::waitFor(client.listRuns());
    ASSERT_TRUE(runs) << runs.error().description();
    EXPECT_EQ(runs->size(), 16u);
}
