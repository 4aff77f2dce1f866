// Typed methods through the real command runner and the `quenlark` and
// `pellory` stand-ins: per family, the exact command line each call runs and
// what it decodes from the tool's answer.

#include "gateway/QuenlarkClient.h"

#include "models/ChatBlock.h"
#include "models/HijackSession.h"
#include "models/Landing.h"
#include "models/PelloryBookmark.h"
#include "models/PelloryChange.h"
#include "models/PelloryRepo.h"
#include "models/QuenlarkIssue.h"
#include "models/RunInspection.h"
#include "models/RunSummary.h"
#include "models/ScoreRow.h"
#include "models/Workspace.h"
#include "models/WorkspaceSnapshot.h"

#include "GatewayTestSupport.h"
#include "support/ClientCall.h"

#include <gtest/gtest.h>

#include <functional>

using namespace Quenlark;

using gatewaytest::StandinTools;
using gatewaytest::TempDir;

namespace {

struct StandinCase {
    const char *name;
    std::function<QCoro::Task<std::string>(QuenlarkClient &)> invoke;
    std::vector<std::string> argv; // tool name first
    std::string result;
};

void runStandinCases(const std::vector<StandinCase> &cases) {
    StandinTools tools;
    TempDir workspace;
    std::filesystem::copy(QUENLARK_DEMO_DIR, workspace.path(), std::filesystem::copy_options::recursive);
    std::filesystem::remove(workspace / ".quenlark/quenlark-standin.json");
    std::filesystem::remove(workspace / ".quenlark/pellory-standin.json");
    QuenlarkClient client(workspace.path());
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        tools.clearLog();
        EXPECT_EQ(QCoro::waitFor(c.invoke(client)), c.result);
        const auto invocations = tools.invocations();
        if (c.argv.empty()) {
            EXPECT_TRUE(invocations.empty());
            continue;
        }
        ASSERT_EQ(invocations.size(), 1u);
        std::vector<std::string> logged = {invocations[0]["tool"].get<std::string>()};
        for (const auto &word : invocations[0]["argv"])
            logged.push_back(word.get<std::string>());
        EXPECT_EQ(logged, c.argv);
        EXPECT_EQ(invocations[0]["cwd"], workspace.path());
    }
}

} // namespace

TEST(StandinFamilies, HostedRepositoryChangesLandingsAndIssues) {
    runStandinCases({
        {"repository",
         CALL(client.getCurrentRepo(), co_return *r->fullName;),
         {"pellory", "repo", "view", "--json"},
         "quenlark/demo"},
        {"changes",
         CALL(client.listChanges(50), co_return (*r)[0].changeID;),
         {"pellory", "change", "list", "--json"},
         "kxqpmzvt"},
        {"diff of a change",
         CALL(client.changeDiff(std::string("vtlnrwoq")), co_return r->substr(0, 10);),
         {"pellory", "change", "diff", "vtlnrwoq"},
         "diff --git"},
        {"remote bookmark",
         CALL(client.createBookmark("feat", "kxqpmzvt", true), co_return r->name;),
         {"pellory", "bookmark", "create", "feat", "--change", "kxqpmzvt", "--json", "--remote"},
         "feat"},
        {"option-like bookmark name runs nothing",
         CALL(client.deleteBookmark("--all", false), co_return "deleted";),
         {},
         "error: Refused argument name \"--all\": a value beginning with \"-\" would be read as an option by pellory"},
        {"landing with body, target and stack",
         CALL(client.createLanding("Ship it", std::string("why"), std::string("main"), true), co_return r->title;),
         {"pellory", "land", "create", "--json", "--title", "Ship it", "--body", "why", "--target", "main", "--stack"},
         "Ship it"},
        {"review",
         CALL(client.reviewLanding(1, "comment", std::string("nice")), co_return "ok";),
         {"pellory", "land", "review", "1", "comment", "--json", "--body", "nice"},
         "ok"},
        {"request changes",
         CALL(client.reviewLanding(1, "request_changes"), co_return "ok";),
         {"pellory", "land", "review", "1", "request_changes", "--json"},
         "ok"},
        {"checks as text",
         CALL(client.landingChecks(1), co_return r->substr(0, 8);),
         {"pellory", "land", "checks", "1"},
         "ci/build"},
        {"open issues",
         CALL(client.listIssues(std::string("open")), co_return std::to_string(r->size());),
         {"pellory", "issue", "list", "--json", "--state", "open"},
         "3"},
        {"close with comment",
         CALL(client.closeIssue(2, std::string("done")), co_return r->id + " " + r->state.value_or("");),
         {"pellory", "issue", "close", "2", "--json", "--comment", "done"},
         "issue-2 closed"},
    });
}

TEST(StandinFamilies, RunsAndRunData) {
    runStandinCases({
        {"launch",
         CALL(client.runWorkflow(".quenlark/workflows/review.tsx", {}), co_return r->runId;),
         {"quenlark", "up", ".quenlark/workflows/review.tsx", "--detach", "true", "--format", "json", "--input", "{}"},
         "run-0001"},
        {"runs", CALL(client.listRuns(), co_return (*r)[0].runId;), {"quenlark", "ps", "--format", "json"}, "run-0001"},
        {"chat output",
         CALL(client.getChatOutput("run-0001"), co_return (*r)[0].role + ": " + (*r)[0].content;),
         {"quenlark", "chat", "run-0001", "--format", "json"},
         "assistant: Planning the change."},
        {"hijack",
         CALL(client.hijackRun("run-0001"), co_return r->agentEngine + " " + r->resumeToken;),
         {"quenlark", "hijack", "run-0001", "--launch=false", "--format", "json"},
         "claude-code resume-run-0001"},
        {"scores",
         CALL(client.listRecentScores("run-0001"), co_return std::to_string(r->size());),
         {"quenlark", "scores", "run-0001", "--format", "json"},
         "0"},
        {"node output",
         CALL(client.getNodeOutput<JSONValue>("run-0001", "implement", 2),
              co_return std::to_string(r->find("schema")->find("fields")->asArray()->size());),
         {"quenlark", "output", "run-0001", "implement", "--json", "--iteration", "2"},
         "3"},
        {"node diff",
         CALL(client.getNodeDiff<JSONValue>("run-0001", "plan", 0), co_return *r->find("baseRef")->asString();),
         {"quenlark", "diff", "run-0001", "plan", "--json", "--iteration", "0"},
         "refs/heads/main"},
        {"cancel",
         CALL(client.cancelRun("run-0001"), co_return "ok";),
         {"quenlark", "cancel", "run-0001", "--format", "json"},
         "ok"},
        {"cancel again: the tool's refusal",
         CALL(client.cancelRun("run-0001"), co_return "ok";),
         {"quenlark", "cancel", "run-0001", "--format", "json"},
         "error: quenlark: run run-0001 has already ended (cancelled)"},
        {"an option-like run id runs nothing",
         CALL(client.inspectRun("-rf"), co_return "inspected";),
         {},
         "error: Refused argument runId \"-rf\": a value beginning with \"-\" would be read as an option by quenlark"},
    });
}

TEST(StandinFamilies, WorkspacesAndSnapshots) {
    runStandinCases({
        {"list",
         CALL(client.listWorkspaces(), co_return (*r)[0].id;),
         {"pellory", "workspace", "list", "--json"},
         "ws-1"},
        {"create named",
         CALL(client.createWorkspace("scratch"), co_return r->id + " " + r->name;),
         {"pellory", "workspace", "create", "--json", "--name", "scratch"},
         "ws-100 scratch"},
        {"suspend",
         CALL(client.suspendWorkspace("ws-1"), co_return "ok";),
         {"pellory", "workspace", "suspend", "ws-1", "--json"},
         "ok"},
        {"fork",
         CALL(client.forkWorkspace("ws-1", std::string("copy")), co_return r->name;),
         {"pellory", "workspace", "fork", "ws-1", "--json", "--name", "copy"},
         "copy"},
        {"snapshot",
         CALL(client.createWorkspaceSnapshot("ws-1", "before"), co_return r->workspaceId + " " + *r->name;),
         {"pellory", "workspace", "snapshot", "create", "ws-1", "--json", "--name", "before"},
         "ws-1 before"},
        {"delete snapshot",
         CALL(client.deleteWorkspaceSnapshot("snap-1"), co_return "ok";),
         {"pellory", "workspace", "snapshot", "delete", "snap-1", "--json"},
         "ok"},
    });
}
