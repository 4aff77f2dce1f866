// The command table: every row once with how it answers and, for a command
// line, the vector of a sample argument set; the argument readers and edge
// cases; refusal of values that would be read as options. (The command lines
// are also checked against the stand-ins' argv log in CommandRunnerTest.)

#include "gateway/CommandTable.h"
#include "gateway/CommandOutput.h"

#include <gtest/gtest.h>

#include <map>

using namespace Quenlark;

using nlohmann::json;
using Words = std::vector<std::string>;

namespace {

std::optional<Words> vectorFor(const std::string &method, const json &args) {
    auto result = Quenlark::localCLIArguments(method, args, "quenlark", "pellory");
    EXPECT_TRUE(result.has_value()) << method << ": " << result.error().errorDescription();
    return result ? *result : std::nullopt;
}

} // namespace

// Each engine method the local road serves or whose call has limits of its
// own, in name order: answered in process, by a command line (its vector for
// the sample arguments, as the tools received it before the table), both, or
// only by the runtime; and the normaliser of its output.
TEST(CommandTable, EveryRowOnce) {
    enum class Output { none, json, text, launch };
    struct Row {
        const char *method;
        bool local;
        Output output = Output::none;
        json args = json::object();
        Words argv = {}; // empty: no command line
    };
    const auto j = Output::json;
    const auto text = Output::text;
    const std::vector<Row> rows = {
        {"approveNode",
         false,
         j,
         {{"runId", "run-0001"}, {"nodeId", "review-gate"}, {"iteration", 0}, {"note", "fine"}},
         {"quenlark", "approve", "run-0001", "--node", "review-gate", "--format", "json", "--iteration", "0", "--note",
          "fine"}},
        {"cancelRun", false, j, {{"runId", "run-0001"}}, {"quenlark", "cancel", "run-0001", "--format", "json"}},
        {"changeDiff", false, text, {{"changeID", "kxqpmzvt"}}, {"pellory", "change", "diff", "kxqpmzvt"}},
        {"closeIssue",
         false,
         j,
         {{"number", 1}, {"comment", "done"}},
         {"pellory", "issue", "close", "1", "--json", "--comment", "done"}},
        {"createBookmark",
         false,
         j,
         {{"name", "feature"}, {"changeID", "kxqpmzvt"}, {"remote", true}},
         {"pellory", "bookmark", "create", "feature", "--change", "kxqpmzvt", "--json", "--remote"}},
        {"createIssue",
         false,
         j,
         {{"title", "A title"}, {"body", "Body"}},
         {"pellory", "issue", "create", "--json", "--title", "A title", "--body", "Body"}},
        {"createLanding",
         false,
         j,
         {{"title", "T"}, {"body", "B"}, {"target", "main"}, {"stack", true}},
         {"pellory", "land", "create", "--json", "--title", "T", "--body", "B", "--target", "main", "--stack"}},
        {"createWorkspace",
         false,
         j,
         {{"name", "n"}, {"snapshotId", "snap-1"}},
         {"pellory", "workspace", "create", "--json", "--name", "n", "--snapshot", "snap-1"}},
        {"createWorkspaceSnapshot",
         false,
         j,
         {{"workspaceId", "ws-1"}, {"name", "s"}},
         {"pellory", "workspace", "snapshot", "create", "ws-1", "--json", "--name", "s"}},
        {"deleteBookmark",
         false,
         j,
         {{"name", "feature"}, {"remote", true}},
         {"pellory", "bookmark", "delete", "feature", "--json", "--remote"}},
        {"deleteWorkspace", false, j, {{"workspaceId", "ws-1"}}, {"pellory", "workspace", "delete", "ws-1", "--json"}},
        {"deleteWorkspaceSnapshot",
         false,
         j,
         {{"snapshotId", "snap-1"}},
         {"pellory", "workspace", "snapshot", "delete", "snap-1", "--json"}},
        {"denyNode",
         false,
         j,
         {{"runId", "run-0001"}, {"nodeId", "review-gate"}, {"iteration", 2}, {"reason", "no"}},
         {"quenlark", "deny", "run-0001", "--node", "review-gate", "--format", "json", "--iteration", "2", "--note",
          "no"}},
        {"discoverPromptProps", false}, // the runtime's alone, here for its limits
        {"echo", true},
        {"executeSQL", false}, // the runtime's alone, here for its limits
        {"forkWorkspace",
         false,
         j,
         {{"workspaceId", "ws-1"}, {"name", "copy"}},
         {"pellory", "workspace", "fork", "ws-1", "--json", "--name", "copy"}},
        {"getChatOutput", false, j, {{"runId", "run-0001"}}, {"quenlark", "chat", "run-0001", "--format", "json"}},
        {"getCostTracking", false}, // the runtime's alone, here for its limits
        {"getCurrentRepo", false, j, {}, {"pellory", "repo", "view", "--json"}},
        {"getDevToolsSnapshot", false}, // the runtime's alone, here for its limits
        {"getIssue", false, j, {{"number", 1}}, {"pellory", "issue", "view", "1", "--json"}},
        {"getLanding", false, j, {{"number", 1}}, {"pellory", "land", "view", "1", "--json"}},
        {"getLatencyMetrics", false}, // the runtime's alone, here for its limits
        {"getNodeDiff",
         false,
         j,
         {{"runId", "run-0001"}, {"nodeId", "plan"}},
         {"quenlark", "diff", "run-0001", "plan", "--json"}},
        {"getNodeOutput",
         false,
         j,
         {{"runId", "run-0001"}, {"nodeId", "implement"}, {"iteration", 1}},
         {"quenlark", "output", "run-0001", "implement", "--json", "--iteration", "1"}},
        {"getOrchestratorVersion", false, text, {}, {"quenlark", "--version"}},
        {"getPrompt", false},            // the runtime's alone, here for its limits
        {"getSQLTableSchema", false},    // the runtime's alone, here for its limits
        {"getTicket", false},            // the runtime's alone, here for its limits
        {"getTokenUsageMetrics", false}, // the runtime's alone, here for its limits
        {"getWorkflowDAG",
         false,
         j,
         {{"workflowPath", ".quenlark/workflows/review.tsx"}, {"input", {{"a", 1}}}},
         {"quenlark", "graph", ".quenlark/workflows/review.tsx", "--format", "json", "--input", R"({"a":1})"}},
        {"getWorkflowFrontend", true},
        {"hasQuenlarkProject", true},
        {"hijackRun",
         false,
         j,
         {{"runId", "run-0001"}},
         {"quenlark", "hijack", "run-0001", "--launch=false", "--format", "json"}},
        {"initializeQuenlark", true},
        {"inspectRun", false, j, {{"runId", "run-0001"}}, {"quenlark", "inspect", "run-0001", "--format", "json"}},
        {"landLanding", false, j, {{"number", 1}}, {"pellory", "land", "land", "1", "--json"}},
        {"landingChecks", false, text, {{"number", 1}}, {"pellory", "land", "checks", "1"}},
        {"landingDiff", false, text, {{"number", 1}}, {"pellory", "land", "diff", "1"}},
        {"listAgents", true},
        {"listAllMemoryFacts", false}, // the runtime's alone, here for its limits
        {"listChanges", false, j, {{"limit", 3}}, {"pellory", "change", "list", "--json"}},
        {"listCrons", false}, // the runtime's alone, here for its limits
        {"listIssues", false, j, {{"state", "open"}}, {"pellory", "issue", "list", "--json", "--state", "open"}},
        {"listLandings", false, j, {{"state", "open"}}, {"pellory", "land", "list", "--json", "--state", "open"}},
        {"listPelloryWorkflows", false, j, {{"limit", 5}}, {"pellory", "workflow", "list", "--json"}},
        {"listPendingApprovals", false}, // the runtime's alone, here for its limits
        {"listProjectFiles", true},
        {"listPrompts", false},         // the runtime's alone, here for its limits
        {"listRecentDecisions", false}, // the runtime's alone, here for its limits
        {"listRecentScores",
         false,
         j,
         {{"runId", "run-0001"}, {"nodeId", "plan"}},
         {"quenlark", "scores", "run-0001", "--format", "json", "--node", "plan"}},
        {"listRuns", false, j, {}, {"quenlark", "ps", "--format", "json"}},
        {"listSQLTables", false}, // the runtime's alone, here for its limits
        {"listSnapshots", false}, // the runtime's alone, here for its limits
        {"listTickets", false},   // the runtime's alone, here for its limits
        {"listWorkflows", true, j, {}, {"quenlark", "workflow", "--format", "json"}},
        {"listWorkspaceSnapshots", false, j, {}, {"pellory", "workspace", "snapshot", "list", "--json"}},
        {"listWorkspaces", false, j, {}, {"pellory", "workspace", "list", "--json"}},
        {"localQuenlarkFilePath", true},
        {"localTicketFilePath", true},
        {"parseWorkflowImports", true},
        {"readWorkflowSource", true},
        {"reopenIssue", false, j, {{"number", 1}}, {"pellory", "issue", "reopen", "1", "--json"}},
        {"resolveCwd", true},
        {"resumeWorkspace", false, j, {{"workspaceId", "ws-1"}}, {"pellory", "workspace", "resume", "ws-1", "--json"}},
        {"reviewLanding",
         false,
         j,
         {{"number", 1}, {"action", "approve"}, {"body", "lgtm"}},
         {"pellory", "land", "review", "1", "approve", "--json", "--body", "lgtm"}},
        {"runQuickLaunchParser", true},
        {"runWorkflow",
         false,
         Output::launch,
         {{"workflowPath", ".quenlark/workflows/review.tsx"}, {"inputs", {{"topic", "x y"}}}},
         {"quenlark", "up", ".quenlark/workflows/review.tsx", "--detach", "true", "--format", "json", "--input",
          R"({"topic":"x y"})"}},
        {"runWorkflowDoctor",
         false,
         j,
         {{"workflowPath", ".quenlark/workflows/review.tsx"}},
         {"quenlark", "workflow", "doctor", ".quenlark/workflows/review.tsx", "--format", "json"}},
        {"saveWorkflowSource", true},
        {"search",
         false,
         j,
         {{"scope", "repos"}, {"query", "gate"}, {"issueState", "open"}, {"limit", 20}},
         {"pellory", "search", "repos", "gate", "--json", "--limit", "20"}},
        {"searchTickets", false}, // the runtime's alone, here for its limits
        {"status", false, text, {}, {"pellory", "status"}},
        {"suspendWorkspace",
         false,
         j,
         {{"workspaceId", "ws-1"}},
         {"pellory", "workspace", "suspend", "ws-1", "--json"}},
        {"triggerPelloryWorkflow",
         false,
         j,
         {{"workflowID", 1}, {"ref", "main"}},
         {"pellory", "workflow", "run", "1", "--ref", "main", "--json"}},
        {"viewChange", false, j, {{"changeID", "kxqpmzvt"}}, {"pellory", "change", "show", "kxqpmzvt", "--json"}},
        {"viewWorkspace", false, j, {{"workspaceId", "ws-1"}}, {"pellory", "workspace", "view", "ws-1", "--json"}},
        {"viewWorkspaceSnapshot",
         false,
         j,
         {{"snapshotId", "snap-1"}},
         {"pellory", "workspace", "snapshot", "view", "snap-1", "--json"}},
        {"workingCopyDiff", false, text, {}, {"pellory", "change", "diff"}},
    };

    const std::map<Output, OutputNormaliser> normalisers = {{Output::none, nullptr},
                                                            {Output::json, &jsonReply},
                                                            {Output::text, &plainTextReply},
                                                            {Output::launch, &runLaunchReply}};
    const auto table = commandTable();
    ASSERT_EQ(table.size(), rows.size());
    for (std::size_t i = 0; i < rows.size(); ++i) {
        const Row &expected = rows[i];
        SCOPED_TRACE(expected.method);
        // Same order, so each method is in the table once and the search finds it.
        EXPECT_EQ(table[i].method, expected.method);
        if (i > 0) {
            EXPECT_LT(table[i - 1].method, table[i].method);
        }
        const CommandRow *row = findCommand(expected.method);
        ASSERT_EQ(row, &table[i]);
        EXPECT_EQ(row->local != nullptr, expected.local);
        EXPECT_EQ(row->output, normalisers.at(expected.output));
        if (expected.argv.empty()) {
            EXPECT_EQ(row->tool, CommandTool::none);
            EXPECT_EQ(vectorFor(expected.method, expected.args), std::nullopt);
        } else {
            EXPECT_EQ(row->tool, expected.argv[0] == "quenlark" ? CommandTool::quenlark : CommandTool::pellory);
            EXPECT_EQ(vectorFor(expected.method, expected.args), expected.argv);
        }
    }
}

TEST(CommandTable, MethodsWithoutARow) {
    // Around the first and last rows, prefixes, extensions and other letter cases.
    for (const char *method : {"", "a", "approveNod", "approveNodes", "zzz", "workingCopyDiffs", "runWorkflowDoctorX",
                               "listruns", "ListRuns", "rerunRun", "previewPrompt"}) {
        SCOPED_TRACE(method);
        EXPECT_EQ(findCommand(method), nullptr);
        EXPECT_EQ(vectorFor(method, {{"runId", "r"}}), std::nullopt);
    }
}

TEST(CommandTable, ReadersAndOptionalAdditions) {
    struct Case {
        const char *name;
        const char *method;
        json args;
        std::optional<Words> expected;
    };
    const std::vector<Case> cases = {
        {"missing runId", "inspectRun", json::object(), std::nullopt},
        {"null runId", "inspectRun", {{"runId", nullptr}}, std::nullopt},
        {"array runId", "inspectRun", {{"runId", json::array()}}, std::nullopt},
        {"object runId", "inspectRun", {{"runId", json::object()}}, std::nullopt},
        {"number runId", "inspectRun", {{"runId", 42}}, Words{"quenlark", "inspect", "42", "--format", "json"}},
        {"empty runId", "inspectRun", {{"runId", ""}}, Words{"quenlark", "inspect", "", "--format", "json"}},
        {"iteration 2",
         "approveNode",
         {{"runId", "r"}, {"nodeId", "n"}, {"iteration", 2}},
         Words{"quenlark", "approve", "r", "--node", "n", "--format", "json", "--iteration", "2"}},
        {"iteration 2.0",
         "approveNode",
         {{"runId", "r"}, {"nodeId", "n"}, {"iteration", 2.0}},
         Words{"quenlark", "approve", "r", "--node", "n", "--format", "json", "--iteration", "2"}},
        {"iteration text 2",
         "approveNode",
         {{"runId", "r"}, {"nodeId", "n"}, {"iteration", "2"}},
         Words{"quenlark", "approve", "r", "--node", "n", "--format", "json", "--iteration", "2"}},
        {"iteration text 2.0",
         "approveNode",
         {{"runId", "r"}, {"nodeId", "n"}, {"iteration", "2.0"}},
         Words{"quenlark", "approve", "r", "--node", "n", "--format", "json"}},
        {"iteration x",
         "approveNode",
         {{"runId", "r"}, {"nodeId", "n"}, {"iteration", "x"}, {"note", "ok"}},
         Words{"quenlark", "approve", "r", "--node", "n", "--format", "json", "--note", "ok"}},
        {"issue 007", "getIssue", {{"number", "007"}}, Words{"pellory", "issue", "view", "007", "--json"}},
        {"issue 12a", "getIssue", {{"number", "12a"}}, std::nullopt},
        {"remote Yes",
         "createBookmark",
         {{"name", "b"}, {"changeID", "c"}, {"remote", "Yes"}},
         Words{"pellory", "bookmark", "create", "b", "--change", "c", "--json", "--remote"}},
        {"remote false",
         "createBookmark",
         {{"name", "b"}, {"changeID", "c"}, {"remote", false}},
         Words{"pellory", "bookmark", "create", "b", "--change", "c", "--json"}},
        {"landing additions",
         "createLanding",
         {{"title", "T"}, {"body", "B"}, {"target", "main"}, {"stack", true}},
         Words{"pellory", "land", "create", "--json", "--title", "T", "--body", "B", "--target", "main", "--stack"}},
        {"inputs object",
         "runWorkflow",
         {{"workflowPath", "w.tsx"}, {"inputs", {{"b", 1}, {"a", "x y"}}}},
         Words{"quenlark", "up", "w.tsx", "--detach", "true", "--format", "json", "--input", R"({"a":"x y","b":1})"}},
        {"inputs null",
         "runWorkflow",
         {{"workflowPath", "w.tsx"}, {"inputs", nullptr}},
         Words{"quenlark", "up", "w.tsx", "--detach", "true", "--format", "json"}},
        {"changeDiff without id", "changeDiff", json::object(), Words{"pellory", "change", "diff"}},
        {"search users", "search", {{"scope", "users"}, {"query", "q"}}, std::nullopt},
        {"search issues",
         "search",
         {{"scope", "issues"}, {"query", "q"}, {"issueState", "open"}, {"limit", 20}},
         Words{"pellory", "search", "issues", "q", "--json", "--state", "open", "--limit", "20"}},
        {"search code ignores state",
         "search",
         {{"scope", "code"}, {"query", "q"}, {"issueState", "open"}},
         Words{"pellory", "search", "code", "q", "--json"}},
        {"deny reads reason only",
         "denyNode",
         {{"runId", "r"}, {"nodeId", "n"}, {"note", "ignored"}},
         Words{"quenlark", "deny", "r", "--node", "n", "--format", "json"}},
        {"deny reason",
         "denyNode",
         {{"runId", "r"}, {"nodeId", "n"}, {"reason", "why"}},
         Words{"quenlark", "deny", "r", "--node", "n", "--format", "json", "--note", "why"}},
        {"case differs", "listruns", json::object(), std::nullopt},
        {"no row", "rerunRun", {{"runId", "r"}}, std::nullopt},
        {"boolean text reads as 1",
         "viewChange",
         {{"changeID", true}},
         Words{"pellory", "change", "show", "1", "--json"}},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(vectorFor(c.method, c.args), c.expected);
    }
}

TEST(CommandTable, ProgramWordsComeFromTheContext) {
    auto result = Quenlark::localCLIArguments("listRuns", json::object(), "/opt/q/bin/quenlark", "pel");
    ASSERT_TRUE(result && *result);
    EXPECT_EQ((**result)[0], "/opt/q/bin/quenlark");
}

TEST(CommandTable, RefusesOptionLikePositionalValues) {
    const std::vector<std::pair<const char *, json>> refused = {
        {"inspectRun", {{"runId", "--help"}}},
        {"cancelRun", {{"runId", "-rf"}}},
        {"getNodeOutput", {{"runId", "r"}, {"nodeId", "--iteration=9"}}},
        {"getIssue", {{"number", -5}}},
        {"search", {{"scope", "code"}, {"query", "-x"}}},
        {"changeDiff", {{"changeID", "--stat"}}},
    };
    for (const auto &[method, args] : refused) {
        SCOPED_TRACE(method);
        auto result = Quenlark::localCLIArguments(method, args, "quenlark", "pellory");
        ASSERT_FALSE(result.has_value());
        EXPECT_EQ(result.error().kind(), QuenlarkError::Kind::cli);
        EXPECT_NE(result.error().message().find("beginning with \"-\""), std::string::npos);
    }
    // Option values may begin with "-": they follow their option word.
    auto note = Quenlark::localCLIArguments("approveNode", {{"runId", "r"}, {"nodeId", "n"}, {"note", "-1 looks fine"}},
                                            "quenlark", "pellory");
    ASSERT_TRUE(note && *note);
    EXPECT_EQ((**note).back(), "-1 looks fine");
}
