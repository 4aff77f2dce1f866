// The approvals and agents screens through the real gateway: the approve
// command line as the `quenlark` stand-in receives it; a user on a copy of
// the demo (engine runtime) approving one gate and denying another after
// confirmation; and the agents detected from fake tools on a test PATH with a
// temporary home.

#include "dashboard/AgentsViewModel.h"
#include "dashboard/ApprovalsViewModel.h"
#include "gateway/LocalClientDispatcher.h"
#include "gateway/QuenlarkClient.h"
#include "gateway/RuntimeDispatcher.h"
#include "notifications/AppNotifications.h"
#include "support/ScriptedDispatcher.h"

#include "GatewayTestSupport.h"

#include <QTest>

#include <qcoro/qcorotask.h>

#include <gtest/gtest.h>

using namespace Quenlark;
using gatewaytest::StandinTools;
using gatewaytest::TempDir;
using nlohmann::json;
namespace fs = std::filesystem;

namespace {

// Decisions go to the real local road (the stand-in's command lines); the
// lists come from the scripted engine.
class DecisionsToTheTool final : public LocalDispatcher {
public:
    explicit DecisionsToTheTool(std::shared_ptr<testsupport::ScriptedDispatcher> lists) : m_lists(std::move(lists)) {}
    std::expected<std::string, CallError> perform(const LocalClientCallContext &context) override {
        if (context.method == "approveNode" || context.method == "denyNode")
            return m_tool.perform(context);
        return m_lists->perform(context);
    }
    std::expected<std::shared_ptr<EventStream>, CallError> openEventStream(std::string_view method,
                                                                           std::string_view args) override {
        return m_lists->openEventStream(method, args);
    }

private:
    std::shared_ptr<testsupport::ScriptedDispatcher> m_lists;
    LocalClientDispatcher m_tool;
};

QStringList toastTitles(const AppNotifications &toasts) {
    QStringList titles;
    for (const auto &toast : toasts.toasts())
        titles << toast.title + ": " + toast.message;
    return titles;
}

} // namespace

TEST(ApprovalsStandin, ApproveRunsTheEngineCommandLine) {
    StandinTools tools;
    TempDir workspace;
    fs::create_directories(fs::path(workspace.path()) / ".quenlark");
    auto lists = std::make_shared<testsupport::ScriptedDispatcher>();
    lists->answer("listPendingApprovals", json{{"approvals",
                                                {{{"id", "a1"},
                                                  {"runId", "r1"},
                                                  {"nodeId", "n1"},
                                                  {"iteration", 2},
                                                  {"status", "pending"},
                                                  {"requestedAt", 1}}}}}
                                              .dump());
    QuenlarkClient client(workspace.path(), std::make_shared<DecisionsToTheTool>(lists));
    AppNotifications toasts(nullptr);
    ApprovalsViewModel model(&client, &toasts);
    QCoro::waitFor(model.refresh());
    tools.clearLog();
    model.approveSelected();
    ASSERT_TRUE(QTest::qWaitFor([&] { return model.actionInFlight().empty(); }, 20000));

    const auto invocations = tools.invocations();
    ASSERT_EQ(invocations.size(), 1u);
    EXPECT_EQ(invocations[0]["tool"], "quenlark");
    EXPECT_EQ(invocations[0]["argv"], (json{"approve", "r1", "--node", "n1", "--format", "json", "--iteration", "2"}));
    // The stand-in knows no run r1: the failure shows as the error and a toast.
    EXPECT_TRUE(model.hasError());
    ASSERT_EQ(toasts.toasts().size(), 1u);
    EXPECT_EQ(toasts.toasts()[0].title, QStringLiteral("Approval failed"));
}

TEST(ApprovalsStandin, AUserApprovesOneGateAndDeniesAnother) {
    StandinTools tools;
    TempDir workspace;
    fs::copy(QUENLARK_DEMO_DIR, workspace.path(), fs::copy_options::recursive);
    // A second run waiting at its gate beside the demo's own.
    const fs::path stateFile = fs::path(workspace.path()) / ".quenlark/quenlark-standin.json";
    json state = json::parse(gatewaytest::readFile(stateFile.string()));
    state["runs"].push_back({{"runId", "run-9001"},
                             {"workflowPath", ".quenlark/workflows/review.tsx"},
                             {"workflowName", "review"},
                             {"createdAtMs", 1'797'400'000'000},
                             {"hasGate", true},
                             {"inputs", {{"topic", "rate limits"}}}});
    std::ofstream(stateFile) << state.dump();

    QuenlarkClient client(workspace.path(), std::make_shared<RuntimeDispatcher>(QUENLARK_STANDIN_QUENLARK));
    AppNotifications toasts(nullptr);
    ApprovalsViewModel model(&client, &toasts);
    QCoro::waitFor(model.refresh());
    ASSERT_FALSE(model.hasError()) << model.errorText().toStdString();
    std::vector<std::string> runs;
    for (const auto &approval : model.displayedApprovals())
        runs.push_back(approval.runId);
    ASSERT_EQ(runs, (std::vector<std::string>{"run-0008", "run-9001"}));
    EXPECT_EQ(model.selectedId(), std::optional<std::string>(model.displayedApprovals()[0].id));
    const QVariantMap detail = model.detail();
    EXPECT_TRUE(detail["showActions"].toBool());
    EXPECT_TRUE(detail["payload"].toString().contains(QStringLiteral("\n  \"plan\": {")));

    model.approveSelected();
    ASSERT_TRUE(QTest::qWaitFor([&] { return model.actionInFlight().empty(); }, 20000));
    EXPECT_FALSE(model.hasError()) << model.errorText().toStdString();
    ASSERT_EQ(model.displayedApprovals().size(), 1u);
    EXPECT_EQ(model.displayedApprovals()[0].runId, "run-9001");
    EXPECT_FALSE(model.hasSelection()); // cleared after the decision

    model.select(QString::fromStdString(model.displayedApprovals()[0].id));
    model.requestDenySelected();
    ASSERT_TRUE(model.denyDialogOpen());
    model.confirmDeny();
    ASSERT_TRUE(QTest::qWaitFor([&] { return model.actionInFlight().empty(); }, 20000));
    EXPECT_TRUE(model.displayedApprovals().empty());
    EXPECT_EQ(model.emptyMessage(), QStringLiteral("No pending approvals"));
    EXPECT_EQ(toastTitles(toasts),
              (QStringList{"Approval granted: Review gate (run-0008)", "Approval denied: Review gate (run-9001)"}));

    model.toggleHistory();
    ASSERT_TRUE(QTest::qWaitFor([&] { return !model.isLoading(); }, 20000));
    ASSERT_GE(model.decisions().size(), 2u);
    std::map<std::string, std::string> actions;
    for (const auto &decision : model.decisions())
        actions[decision.runId] = decision.action;
    EXPECT_EQ(actions["run-0008"], "approved");
    EXPECT_EQ(actions["run-9001"], "denied");
    EXPECT_LE(model.decisions().size(), 20u);
}

TEST(AgentsStandin, DetectsFakeToolsOnThePathAndHowTheySignIn) {
    TempDir scratch;
    const fs::path bin = fs::path(scratch.path()) / "bin";
    const fs::path home = fs::path(scratch.path()) / "home";
    fs::create_directories(bin);
    fs::create_directories(home / ".claude");
    for (const char *tool : {"claude", "gemini"}) {
        std::ofstream(bin / tool) << "#!/bin/sh\nexit 0\n";
        fs::permissions(bin / tool, fs::perms::owner_all);
    }
    const QByteArray oldHome = qgetenv("HOME");
    qputenv("HOME", QByteArray::fromStdString(home.string()));
    qputenv("GEMINI_API_KEY", "test-key");
    setApplicationToolDirectory(bin.string());
    clearLoginShellCache();

    QuenlarkClient client(scratch.path());
    AgentsViewModel model(&client);
    QCoro::waitFor(model.loadAgents());

    qputenv("HOME", oldHome);
    qunsetenv("GEMINI_API_KEY");
    useDefaultApplicationToolDirectory();
    clearLoginShellCache();

    ASSERT_EQ(model.contentState(), QStringLiteral("list")) << model.errorText().toStdString();
    auto described = [](const std::vector<QuenlarkAgent> &agents) {
        std::vector<std::string> out;
        for (const auto &agent : agents)
            out.push_back(agent.id + ":" + agent.status);
        return out;
    };
    EXPECT_EQ(described(model.availableAgents()),
              (std::vector<std::string>{"claude-code:likely-subscription", "gemini:api-key"}));
    EXPECT_EQ(described(model.notDetectedAgents()),
              (std::vector<std::string>{"codex:unavailable", "opencode:unavailable", "kimi:unavailable",
                                        "amp:unavailable", "forge:unavailable"}));
    EXPECT_EQ(model.availableTitle(), QStringLiteral("Available (2)"));
    EXPECT_EQ(model.notDetectedTitle(), QStringLiteral("Not Detected (5)"));
    EXPECT_EQ(model.availableAgents()[0].binaryPath, (bin / "claude").string());
    EXPECT_EQ(model.availableModel()->rowCount(), 2);
    EXPECT_EQ(model.notDetectedModel()->rowCount(), 5);
}
