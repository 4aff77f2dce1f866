// The command runner and output normalisation, driven through the local
// dispatcher against the real `quenlark` and `pellory` stand-ins: exit codes,
// standard-error texts, plain-text methods, empty and large output, killed
// children, bytes that are not UTF-8, and the exact argv of every row of the
// command-line table (read back from the stand-ins' argv log).

#include "gateway/CommandRunner.h"
#include "gateway/CommandTable.h"
#include "gateway/LocalClientDispatcher.h"
#include "process/ChildProcess.h"

#include "GatewayTestSupport.h"

#include <gtest/gtest.h>

using namespace Quenlark;

using gatewaytest::StandinTools;
using gatewaytest::TempDir;
using gatewaytest::writeFile;
using nlohmann::json;

namespace {

class CommandRunner : public ::testing::Test {
protected:
    CommandRunner() { std::filesystem::create_directories(m_project / ".quenlark/workflows"); }

    std::expected<std::string, CallError> call(const std::string &method, const json &args = json::object()) {
        return Quenlark::performLocalClientCall({method, args.dump(), m_project.path(), "quenlark", "pellory"});
    }
    std::string failure(const std::string &method, const json &args = json::object()) {
        auto reply = call(method, args);
        EXPECT_FALSE(reply) << method << " unexpectedly answered " << (reply ? *reply : "");
        if (reply)
            return {};
        EXPECT_TRUE(reply.error().is(QuenlarkError::Kind::cli)) << reply.error().description();
        return reply.error().description();
    }

    TempDir m_project;
    StandinTools m_tools;
};

} // namespace

TEST(OutputNormalisation, Table) {
    struct Case {
        const char *method;
        std::string output;
        const char *reply; // nullptr: failure
        const char *error;
    };
    const std::vector<Case> cases = {
        {"status", "line 1\nline 2\n", R"("line 1\nline 2")", nullptr},
        {"getOrchestratorVersion", "0.17.0\n", R"("0.17.0")", nullptr},
        {"changeDiff", "", R"("")", nullptr},
        {"listRuns", " [1, {\"a\": 2}]\n", R"([1,{"a":2}])", nullptr},
        {"listRuns", "none", R"("none")", nullptr},
        {"listRuns", " \n", "{}", nullptr},
        {"listRuns", "bad \xff", "\"bad \xEF\xBF\xBD\"", nullptr},
        {"runWorkflow", "r-123\n", R"({"runId":"r-123","status":"queued"})", nullptr},
        {"runWorkflow", R"("r-123")", R"({"runId":"r-123","status":"queued"})", nullptr},
        {"runWorkflow", R"({"run_id":"r-9","extra":true})", R"({"extra":true,"run_id":"r-9"})", nullptr},
        {"runWorkflow", R"({"data":{"id":"r-8"}})", R"({"data":{"id":"r-8"}})", nullptr},
        {"runWorkflow", R"({"runId":null})", R"({"runId":null})", nullptr},
        {"runWorkflow", "42", nullptr, "quenlark up output did not contain a run id"},
        {"runWorkflow", R"({"data":"r-1"})", nullptr, "quenlark up output did not contain a run id"},
        {"runWorkflow", R"("   ")", nullptr, "quenlark up produced an empty run id"},
        {"runWorkflow", "\n", nullptr, "quenlark up produced no run id"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(std::string(c.method) + ": " + c.output);
        const CommandRow *row = findCommand(c.method);
        ASSERT_TRUE(row && row->output);
        auto reply = row->output(c.output);
        if (c.reply) {
            ASSERT_TRUE(reply) << reply.error().errorDescription();
            EXPECT_EQ(*reply, c.reply);
        } else {
            ASSERT_FALSE(reply);
            EXPECT_EQ(reply.error().kind(), QuenlarkError::Kind::cli);
            EXPECT_EQ(reply.error().message(), c.error);
        }
    }
    EXPECT_EQ(Quenlark::runLocalCLIProcess({}, "/").error().message(), "empty command");
}

TEST_F(CommandRunner, ExitStatusAndStandardError) {
    EXPECT_EQ(call("getOrchestratorVersion").value(), R"("0.17.0")");

    m_tools.setScenario("fail-stderr");
    EXPECT_EQ(failure("listRuns"), "quenlark: scenario failure on purpose");
    m_tools.setScenario("fail-silent");
    EXPECT_EQ(failure("getCurrentRepo"), "pellory exited with status 2");
    m_tools.setScenario("signal");
    EXPECT_EQ(failure("listRuns"), "quenlark exited with status 15");
    m_tools.setScenario("non-utf8-stderr");
    EXPECT_EQ(failure("listRuns"), "bad \xEF\xBF\xBD\xEF\xBF\xBD bytes");

    m_tools.setScenario("stderr-warning");
    EXPECT_EQ(call("status").value(), json("Working copy : kxqpmzvt 3f9a1c2 Add the review workflow\n"
                                           "Parent commit: rqzvnmlo c41d8e0 schema | Tune the schema migrations\n"
                                           "Working copy changes:\nM .quenlark/workflows/review.tsx\n"
                                           "A .quenlark/prompts/review.md\nM db/schema.sql\n"
                                           "R docs/{notes.md => design.md}\nA assets/logo.png\n"
                                           "D tools/legacy_import.py\nM scripts/run.sh")
                                          .dump());
    m_tools.setScenario("empty");
    EXPECT_EQ(call("listRuns").value(), "{}");
    EXPECT_EQ(call("status").value(), R"("")");
    m_tools.setScenario("non-utf8-stdout");
    EXPECT_EQ(call("listRuns").value(), "\"bad \xEF\xBF\xBD\xEF\xBF\xBD bytes\"");
    m_tools.setScenario("ok-false");
    EXPECT_EQ(json::parse(call("cancelRun", {{"runId", "r"}}).value())["ok"], false);
}

TEST_F(CommandRunner, LaunchFailuresAndMissingTools) {
    auto missingTool =
        Quenlark::performLocalClientCall({"listRuns", "{}", m_project.path(), "no-such-quenlark-tool", "pellory"});
    ASSERT_FALSE(missingTool);
    EXPECT_NE(missingTool.error().description().find("no-such-quenlark-tool"), std::string::npos);

    auto badDirectory =
        Quenlark::performLocalClientCall({"listRuns", "{}", m_project / "missing", "quenlark", "pellory"});
    ASSERT_FALSE(badDirectory);
    EXPECT_EQ(badDirectory.error().description().rfind("quenlark failed to launch: ", 0), 0u)
        << badDirectory.error().description();
}

// A tool found along the login-shell PATH is spawned directly with the argv it
// is given; one that is missing, or that went after it was found, takes the
// "/usr/bin/env" road, so its error reads as it always did.
TEST_F(CommandRunner, ToolsFoundOnThePathAreSpawnedDirectly) {
    const std::string tool = m_tools.binDirectory() + "/quenlark";
    auto direct = localCLIProcessOptions({"quenlark", "--version"}, m_project.path());
    EXPECT_EQ(direct.executable, tool);
    EXPECT_EQ(direct.arguments, (std::vector<std::string>{"quenlark", "--version"}));
    auto missing = localCLIProcessOptions({"no-such-quenlark-tool", "--version"}, m_project.path());
    EXPECT_EQ(missing.executable, "/usr/bin/env");
    EXPECT_EQ(missing.arguments, (std::vector<std::string>{"/usr/bin/env", "no-such-quenlark-tool", "--version"}));

    ASSERT_TRUE(call("getOrchestratorVersion")); // found, and remembered
    std::filesystem::remove(tool);
    const std::string gone = failure("getOrchestratorVersion");
    EXPECT_NE(gone.find("quenlark"), std::string::npos) << gone;
    EXPECT_EQ(gone.find("failed to launch"), std::string::npos) << gone; // env's own words, not a launch failure
    std::filesystem::create_symlink(QUENLARK_STANDIN_QUENLARK, tool);
    EXPECT_TRUE(call("getOrchestratorVersion"));
    EXPECT_EQ(localCLIProcessOptions({"quenlark"}, m_project.path()).executable, tool);
}

TEST_F(CommandRunner, LargeOutputOnBothPipes) {
    m_tools.setScenario("flood", {{"QUENLARK_STANDIN_FLOOD_BYTES", "3000000"}});
    auto reply = call("listRuns");
    ASSERT_TRUE(reply) << reply.error().description();
    EXPECT_EQ(reply->size(), 3000002u);

    // A failing run with megabytes of standard error reports all of it.
    auto output = Quenlark::runLocalCLIProcess({"sh", "-c", "head -c 2000000 /dev/zero | tr '\\0' e >&2; exit 1"},
                                               m_project.path());
    ASSERT_FALSE(output);
    EXPECT_EQ(output.error().message().size(), 2000000u);
}

TEST_F(CommandRunner, QuitKillsRunningChildren) {
    m_tools.setScenario("slow", {{"QUENLARK_STANDIN_DELAY_MS", "60000"}});
    std::expected<std::string, CallError> reply = std::string();
    std::thread caller([&] { reply = call("listRuns"); });
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    // Wait for the tool itself (the login shell may run first).
    while (m_tools.invocations().empty() && std::chrono::steady_clock::now() < deadline)
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    ASSERT_GT(runningChildCount(), 0);
    const auto started = std::chrono::steady_clock::now();
    terminateAllChildren();
    caller.join();
    allowChildProcesses();
    EXPECT_LT(std::chrono::steady_clock::now() - started, std::chrono::seconds(10));
    ASSERT_FALSE(reply);
    EXPECT_EQ(reply.error().description(), "quenlark exited with status 9");
    EXPECT_EQ(runningChildCount(), 0);
}

TEST_F(CommandRunner, EveryTableRowReachesTheToolsWithItsExactArgv) {
    writeFile(m_project / ".quenlark/workflows/review.tsx", "export default () => <Approval />;\n");
    struct Row {
        const char *method;
        json args;
        std::vector<std::string> argv;   // tool first
        const char *tolerated = nullptr; // a failure whose text holds this is fine
    };
    const std::vector<Row> rows = {
        {"listRuns", {}, {"quenlark", "ps", "--format", "json"}},
        {"getOrchestratorVersion", {}, {"quenlark", "--version"}},
        {"runWorkflow",
         {{"workflowPath", ".quenlark/workflows/review.tsx"}, {"inputs", {{"topic", "x y"}}}},
         {"quenlark", "up", ".quenlark/workflows/review.tsx", "--detach", "true", "--format", "json", "--input",
          R"({"topic":"x y"})"}},
        {"inspectRun", {{"runId", "run-0001"}}, {"quenlark", "inspect", "run-0001", "--format", "json"}},
        {"runWorkflowDoctor",
         {{"workflowPath", ".quenlark/workflows/review.tsx"}},
         {"quenlark", "workflow", "doctor", ".quenlark/workflows/review.tsx", "--format", "json"}},
        {"getWorkflowDAG",
         {{"workflowPath", ".quenlark/workflows/review.tsx"}, {"input", {{"a", 1}}}},
         {"quenlark", "graph", ".quenlark/workflows/review.tsx", "--format", "json", "--input", R"({"a":1})"}},
        {"approveNode",
         {{"runId", "run-0001"}, {"nodeId", "review-gate"}, {"iteration", 0}, {"note", "fine"}},
         {"quenlark", "approve", "run-0001", "--node", "review-gate", "--format", "json", "--iteration", "0", "--note",
          "fine"}},
        {"denyNode",
         {{"runId", "run-0001"}, {"nodeId", "review-gate"}, {"reason", "no"}},
         {"quenlark", "deny", "run-0001", "--node", "review-gate", "--format", "json", "--note", "no"},
         "is not waiting"},
        {"cancelRun",
         {{"runId", "run-0001"}},
         {"quenlark", "cancel", "run-0001", "--format", "json"},
         "has already ended"},
        {"getNodeOutput",
         {{"runId", "run-0001"}, {"nodeId", "implement"}, {"iteration", 1}},
         {"quenlark", "output", "run-0001", "implement", "--json", "--iteration", "1"}},
        {"getNodeDiff",
         {{"runId", "run-0001"}, {"nodeId", "plan"}},
         {"quenlark", "diff", "run-0001", "plan", "--json"}},
        {"getChatOutput", {{"runId", "run-0001"}}, {"quenlark", "chat", "run-0001", "--format", "json"}},
        {"hijackRun",
         {{"runId", "run-0001"}},
         {"quenlark", "hijack", "run-0001", "--launch=false", "--format", "json"}},
        {"listRecentScores",
         {{"runId", "run-0001"}, {"nodeId", "plan"}},
         {"quenlark", "scores", "run-0001", "--format", "json", "--node", "plan"}},
        {"listPelloryWorkflows", {{"limit", 5}}, {"pellory", "workflow", "list", "--json"}},
        {"triggerPelloryWorkflow",
         {{"workflowID", 1}, {"ref", "main"}},
         {"pellory", "workflow", "run", "1", "--ref", "main", "--json"}},
        {"getCurrentRepo", {}, {"pellory", "repo", "view", "--json"}},
        {"status", {}, {"pellory", "status"}},
        {"listChanges", {{"limit", 3}}, {"pellory", "change", "list", "--json"}},
        {"viewChange", {{"changeID", "kxqpmzvt"}}, {"pellory", "change", "show", "kxqpmzvt", "--json"}},
        {"changeDiff", {{"changeID", "kxqpmzvt"}}, {"pellory", "change", "diff", "kxqpmzvt"}},
        {"workingCopyDiff", {}, {"pellory", "change", "diff"}},
        {"createBookmark",
         {{"name", "feature"}, {"changeID", "kxqpmzvt"}, {"remote", true}},
         {"pellory", "bookmark", "create", "feature", "--change", "kxqpmzvt", "--json", "--remote"}},
        {"deleteBookmark", {{"name", "feature"}}, {"pellory", "bookmark", "delete", "feature", "--json"}},
        {"listIssues", {{"state", "open"}}, {"pellory", "issue", "list", "--json", "--state", "open"}},
        {"getIssue", {{"number", 1}}, {"pellory", "issue", "view", "1", "--json"}},
        {"createIssue",
         {{"title", "A title"}, {"body", "Body"}},
         {"pellory", "issue", "create", "--json", "--title", "A title", "--body", "Body"}},
        {"closeIssue",
         {{"number", 1}, {"comment", "done"}},
         {"pellory", "issue", "close", "1", "--json", "--comment", "done"}},
        {"reopenIssue", {{"number", 1}}, {"pellory", "issue", "reopen", "1", "--json"}},
        {"listLandings", {{"state", "open"}}, {"pellory", "land", "list", "--json", "--state", "open"}},
        {"getLanding", {{"number", 1}}, {"pellory", "land", "view", "1", "--json"}},
        {"createLanding",
         {{"title", "T"}, {"body", "B"}, {"target", "main"}, {"stack", true}},
         {"pellory", "land", "create", "--json", "--title", "T", "--body", "B", "--target", "main", "--stack"}},
        {"landingDiff", {{"number", 1}}, {"pellory", "land", "diff", "1"}},
        {"landLanding", {{"number", 1}}, {"pellory", "land", "land", "1", "--json"}},
        {"reviewLanding",
         {{"number", 1}, {"action", "approve"}, {"body", "lgtm"}},
         {"pellory", "land", "review", "1", "approve", "--json", "--body", "lgtm"}},
        {"landingChecks", {{"number", 1}}, {"pellory", "land", "checks", "1"}},
        {"listWorkspaces", {}, {"pellory", "workspace", "list", "--json"}},
        {"viewWorkspace", {{"workspaceId", "ws-1"}}, {"pellory", "workspace", "view", "ws-1", "--json"}},
        {"createWorkspace",
         {{"name", "n"}, {"snapshotId", "snap-1"}},
         {"pellory", "workspace", "create", "--json", "--name", "n", "--snapshot", "snap-1"}},
        {"suspendWorkspace", {{"workspaceId", "ws-1"}}, {"pellory", "workspace", "suspend", "ws-1", "--json"}},
        {"resumeWorkspace", {{"workspaceId", "ws-1"}}, {"pellory", "workspace", "resume", "ws-1", "--json"}},
        {"forkWorkspace",
         {{"workspaceId", "ws-1"}, {"name", "copy"}},
         {"pellory", "workspace", "fork", "ws-1", "--json", "--name", "copy"}},
        {"listWorkspaceSnapshots", {}, {"pellory", "workspace", "snapshot", "list", "--json"}},
        {"viewWorkspaceSnapshot",
         {{"snapshotId", "snap-1"}},
         {"pellory", "workspace", "snapshot", "view", "snap-1", "--json"}},
        {"createWorkspaceSnapshot",
         {{"workspaceId", "ws-1"}, {"name", "s"}},
         {"pellory", "workspace", "snapshot", "create", "ws-1", "--json", "--name", "s"}},
        {"deleteWorkspaceSnapshot",
         {{"snapshotId", "snap-1"}},
         {"pellory", "workspace", "snapshot", "delete", "snap-1", "--json"}},
        {"deleteWorkspace", {{"workspaceId", "ws-1"}}, {"pellory", "workspace", "delete", "ws-1", "--json"}},
        {"search",
         {{"scope", "issues"}, {"query", "gate"}, {"issueState", "open"}, {"limit", 20}},
         {"pellory", "search", "issues", "gate", "--json", "--state", "open", "--limit", "20"}},
    };
    // Served in process (local catalogue) unless the listing fails, so the
    // engine's workflow listing is checked on its own.
    auto catalogue = Quenlark::runLocalCLIProcess({"quenlark", "workflow", "--format", "json"}, m_project.path());
    ASSERT_TRUE(catalogue) << catalogue.error().message();
    EXPECT_EQ(json::parse(*catalogue)["workflows"][0]["id"], "review");

    for (const auto &row : rows) {
        SCOPED_TRACE(row.method);
        m_tools.clearLog();
        auto reply = call(row.method, row.args);
        if (row.tolerated && !reply)
            EXPECT_NE(reply.error().description().find(row.tolerated), std::string::npos)
                << reply.error().description();
        else
            ASSERT_TRUE(reply) << reply.error().description();
        const auto invocations = m_tools.invocations();
        ASSERT_EQ(invocations.size(), 1u);
        std::vector<std::string> logged = {invocations[0]["tool"].get<std::string>()};
        for (const auto &word : invocations[0]["argv"])
            logged.push_back(word.get<std::string>());
        EXPECT_EQ(logged, row.argv);
        EXPECT_EQ(invocations[0]["cwd"], m_project.path());
        if (std::string(row.method) == "runWorkflow") {
            // Give the run time to reach its gate before the approval row.
            const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
            while (std::chrono::steady_clock::now() < deadline &&
                   json::parse(call("inspectRun", {{"runId", "run-0001"}}).value())["run"]["status"] !=
                       "waiting-approval")
                std::this_thread::sleep_for(std::chrono::milliseconds(50));
        }
    }
}
