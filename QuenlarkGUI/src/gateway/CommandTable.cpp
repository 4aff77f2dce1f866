#include "gateway/CommandTable.h"

#include "foundation/GatewayJson.h"
#include "gateway/AgentDetection.h"
#include "gateway/CommandOutput.h"
#include "gateway/ProjectFiles.h"
#include "process/WorkspacePaths.h"

#include <algorithm>

namespace Quenlark {

namespace {

using Line = CommandLineBuilder;

// The dispatcher's own methods.
LocalReply answerEcho(const LocalClientCallContext &context, const nlohmann::json &) {
    return std::optional<std::string>(context.argsJSON);
}
LocalReply answerResolveCwd(const LocalClientCallContext &, const nlohmann::json &args) {
    return std::optional<std::string>(
        writeJson(nlohmann::json{{"path", resolveWorkspacePath(argString(args, "requested"))}}));
}
LocalReply answerListAgents(const LocalClientCallContext &, const nlohmann::json &) {
    return std::optional<std::string>(detectLocalAgents());
}

// The limits of the calls, by what they do: listings and reads get seconds,
// diffs and outputs (large replies) and SQL longer, launches and writes
// longest, running to their end even when the screen that asked is gone.
constexpr std::size_t mebibyte = 1024 * 1024;
constexpr CallLimits reads{std::chrono::seconds(30), 32 * mebibyte};
constexpr CallLimits largeReads{std::chrono::seconds(60), 64 * mebibyte};
constexpr CallLimits sqlReads{std::chrono::seconds(60), 16 * mebibyte};
constexpr CallLimits sqlQuery{std::chrono::seconds(60), 16 * mebibyte, true, true};
constexpr CallLimits writes{std::chrono::seconds(300), 16 * mebibyte, false};

constexpr CommandRow inProcess(std::string_view method, CallLimits limits, LocalHandler local) {
    return {method, limits, local};
}
constexpr CommandRow quenlark(std::string_view method, CallLimits limits, ArgumentBuilder arguments,
                              OutputNormaliser output = jsonReply) {
    return {method, limits, nullptr, CommandTool::quenlark, arguments, output};
}
constexpr CommandRow pellory(std::string_view method, CallLimits limits, ArgumentBuilder arguments,
                             OutputNormaliser output = jsonReply) {
    return {method, limits, nullptr, CommandTool::pellory, arguments, output};
}
// A method only the engine runtime answers, here for its limits.
constexpr CommandRow runtime(std::string_view method, CallLimits limits) { return {method, limits}; }

// One row per method, laid out by hand so the table reads as one.
// clang-format off
constexpr CommandRow rows[] = {
    quenlark("approveNode", writes, [](Line &l) {
        l.word("approve").positionalText("runId").requiredOption("--node", "nodeId").words({"--format", "json"})
            .optionalInteger("--iteration", "iteration").optionalText("--note", "note"); }),
    quenlark("cancelRun", writes, [](Line &l) {
        l.word("cancel").positionalText("runId").words({"--format", "json"}); }),
    pellory("changeDiff", largeReads, [](Line &l) { l.words({"change", "diff"}).optionalPositionalText("changeID"); },
            plainTextReply),
    pellory("closeIssue", writes, [](Line &l) {
        l.words({"issue", "close"}).positionalInteger("number").word("--json").optionalText("--comment", "comment"); }),
    pellory("createBookmark", writes, [](Line &l) {
        l.words({"bookmark", "create"}).positionalText("name").requiredOption("--change", "changeID").word("--json")
            .flag("--remote", "remote"); }),
    pellory("createIssue", writes, [](Line &l) {
        l.words({"issue", "create", "--json"}).requiredOption("--title", "title").optionalText("--body", "body"); }),
    pellory("createLanding", writes, [](Line &l) {
        l.words({"land", "create", "--json"}).requiredOption("--title", "title").optionalText("--body", "body")
            .optionalText("--target", "target").flag("--stack", "stack"); }),
    pellory("createWorkspace", writes, [](Line &l) {
        l.words({"workspace", "create", "--json"}).optionalText("--name", "name")
            .optionalText("--snapshot", "snapshotId"); }),
    pellory("createWorkspaceSnapshot", writes, [](Line &l) {
        l.words({"workspace", "snapshot", "create"}).positionalText("workspaceId").word("--json")
            .optionalText("--name", "name"); }),
    pellory("deleteBookmark", writes, [](Line &l) {
        l.words({"bookmark", "delete"}).positionalText("name").word("--json").flag("--remote", "remote"); }),
    pellory("deleteWorkspace", writes, [](Line &l) {
        l.words({"workspace", "delete"}).positionalText("workspaceId").word("--json"); }),
    pellory("deleteWorkspaceSnapshot", writes, [](Line &l) {
        l.words({"workspace", "snapshot", "delete"}).positionalText("snapshotId").word("--json"); }),
    quenlark("denyNode", writes, [](Line &l) {
        l.word("deny").positionalText("runId").requiredOption("--node", "nodeId").words({"--format", "json"})
            .optionalInteger("--iteration", "iteration").optionalText("--note", "reason"); }),
    runtime("discoverPromptProps", reads),
    inProcess("echo", reads, answerEcho),
    runtime("executeSQL", sqlQuery),
    pellory("forkWorkspace", writes, [](Line &l) {
        l.words({"workspace", "fork"}).positionalText("workspaceId").word("--json").optionalText("--name", "name"); }),
    quenlark("getChatOutput", largeReads, [](Line &l) {
        l.word("chat").positionalText("runId").words({"--format", "json"}); }),
    runtime("getCostTracking", reads),
    pellory("getCurrentRepo", reads, [](Line &l) { l.words({"repo", "view", "--json"}); }),
    runtime("getDevToolsSnapshot", reads),
    pellory("getIssue", reads, [](Line &l) { l.words({"issue", "view"}).positionalInteger("number").word("--json"); }),
    pellory("getLanding", reads, [](Line &l) { l.words({"land", "view"}).positionalInteger("number").word("--json"); }),
    runtime("getLatencyMetrics", reads),
    quenlark("getNodeDiff", largeReads, [](Line &l) {
        l.word("diff").positionalText("runId").positionalText("nodeId").word("--json")
            .optionalInteger("--iteration", "iteration"); }),
    quenlark("getNodeOutput", largeReads, [](Line &l) {
        l.word("output").positionalText("runId").positionalText("nodeId").word("--json")
            .optionalInteger("--iteration", "iteration"); }),
    quenlark("getOrchestratorVersion", reads, [](Line &l) { l.word("--version"); }, plainTextReply),
    runtime("getPrompt", reads),
    runtime("getSQLTableSchema", sqlReads),
    runtime("getTicket", reads),
    runtime("getTokenUsageMetrics", reads),
    quenlark("getWorkflowDAG", reads, [](Line &l) {
        l.word("graph").positionalText("workflowPath").words({"--format", "json"}).jsonOption("--input", "input"); }),
    inProcess("getWorkflowFrontend", reads, answerGetWorkflowFrontend),
    inProcess("hasQuenlarkProject", reads, answerHasQuenlarkProject),
    quenlark("hijackRun", writes, [](Line &l) {
        l.word("hijack").positionalText("runId").words({"--launch=false", "--format", "json"}); }),
    inProcess("initializeQuenlark", writes, answerInitializeQuenlark),
    quenlark("inspectRun", reads, [](Line &l) {
        l.word("inspect").positionalText("runId").words({"--format", "json"}); }),
    pellory("landLanding", writes, [](Line &l) {
        l.words({"land", "land"}).positionalInteger("number").word("--json"); }),
    pellory("landingChecks", reads, [](Line &l) { l.words({"land", "checks"}).positionalInteger("number"); },
            plainTextReply),
    pellory("landingDiff", largeReads, [](Line &l) {
        l.words({"land", "diff"}).positionalInteger("number"); },
            plainTextReply),
    inProcess("listAgents", reads, answerListAgents),
    runtime("listAllMemoryFacts", reads),
    pellory("listChanges", reads, [](Line &l) { l.words({"change", "list", "--json"}); }),
    runtime("listCrons", reads),
    pellory("listIssues", reads, [](Line &l) {
        l.words({"issue", "list", "--json"}).optionalText("--state", "state"); }),
    pellory("listLandings", reads, [](Line &l) {
        l.words({"land", "list", "--json"}).optionalText("--state", "state"); }),
    pellory("listPelloryWorkflows", reads, [](Line &l) { l.words({"workflow", "list", "--json"}); }),
    runtime("listPendingApprovals", reads),
    inProcess("listProjectFiles", reads, answerListProjectFiles),
    runtime("listPrompts", reads),
    runtime("listRecentDecisions", reads),
    quenlark("listRecentScores", reads, [](Line &l) {
        l.word("scores").positionalText("runId").words({"--format", "json"}).optionalText("--node", "nodeId"); }),
    quenlark("listRuns", reads, [](Line &l) { l.words({"ps", "--format", "json"}); }),
    runtime("listSQLTables", sqlReads),
    runtime("listSnapshots", reads),
    runtime("listTickets", reads),
    // The local catalogue; the engine's listing when it cannot be read.
    {"listWorkflows", reads, answerListWorkflows, CommandTool::quenlark,
     [](Line &l) { l.words({"workflow", "--format", "json"}); }, jsonReply},
    pellory("listWorkspaceSnapshots", reads, [](Line &l) { l.words({"workspace", "snapshot", "list", "--json"}); }),
    pellory("listWorkspaces", reads, [](Line &l) { l.words({"workspace", "list", "--json"}); }),
    inProcess("localQuenlarkFilePath", reads, answerLocalQuenlarkFilePath),
    inProcess("localTicketFilePath", reads, answerLocalTicketFilePath),
    inProcess("parseWorkflowImports", reads, answerParseWorkflowImports),
    inProcess("readWorkflowSource", writes, answerReadWorkflowSource),
    pellory("reopenIssue", writes, [](Line &l) {
        l.words({"issue", "reopen"}).positionalInteger("number").word("--json"); }),
    inProcess("resolveCwd", reads, answerResolveCwd),
    pellory("resumeWorkspace", writes, [](Line &l) {
        l.words({"workspace", "resume"}).positionalText("workspaceId").word("--json"); }),
    pellory("reviewLanding", writes, [](Line &l) {
        l.words({"land", "review"}).positionalInteger("number").positionalText("action").word("--json")
            .optionalText("--body", "body"); }),
    inProcess("runQuickLaunchParser", writes, answerRunQuickLaunchParser),
    quenlark("runWorkflow", writes, [](Line &l) {
        l.word("up").positionalText("workflowPath").words({"--detach", "true", "--format", "json"})
            .jsonOption("--input", "inputs"); },
             runLaunchReply),
    quenlark("runWorkflowDoctor", writes, [](Line &l) {
        l.words({"workflow", "doctor"}).positionalText("workflowPath").words({"--format", "json"}); }),
    inProcess("saveWorkflowSource", writes, answerSaveWorkflowSource),
    // Only the three scopes the tool knows; the state filter only for issues.
    pellory("search", reads, [](Line &l) {
        const auto scope = argString(l.args(), "scope");
        if (!scope || (*scope != "code" && *scope != "issues" && *scope != "repos")) {
            l.decline();
            return;
        }
        l.word("search").word(*scope).positionalText("query").word("--json");
        if (*scope == "issues")
            l.optionalText("--state", "issueState");
        l.optionalInteger("--limit", "limit"); }),
    runtime("searchTickets", reads),
    pellory("status", reads, [](Line &l) { l.word("status"); }, plainTextReply),
    pellory("suspendWorkspace", writes, [](Line &l) {
        l.words({"workspace", "suspend"}).positionalText("workspaceId").word("--json"); }),
    pellory("triggerPelloryWorkflow", writes, [](Line &l) {
        l.words({"workflow", "run"}).positionalInteger("workflowID").requiredOption("--ref", "ref").word("--json"); }),
    pellory("viewChange", reads, [](Line &l) {
        l.words({"change", "show"}).positionalText("changeID").word("--json"); }),
    pellory("viewWorkspace", reads, [](Line &l) {
        l.words({"workspace", "view"}).positionalText("workspaceId").word("--json"); }),
    pellory("viewWorkspaceSnapshot", reads, [](Line &l) {
        l.words({"workspace", "snapshot", "view"}).positionalText("snapshotId").word("--json"); }),
    pellory("workingCopyDiff", largeReads, [](Line &l) { l.words({"change", "diff"}); }, plainTextReply),
};
// clang-format on

// Sorted and unique (the lookup is a binary search), a command line always
// has its program and its normaliser, and every call has a deadline and a cap.
constexpr bool wellFormed(std::span<const CommandRow> table) {
    for (std::size_t i = 0; i < table.size(); ++i) {
        const CommandRow &row = table[i];
        if (i > 0 && !(table[i - 1].method < row.method))
            return false;
        if ((row.tool == CommandTool::none) != (row.arguments == nullptr) ||
            (row.arguments == nullptr) != (row.output == nullptr))
            return false;
        if (row.limits.deadline.count() <= 0 || row.limits.replyCap == 0)
            return false;
    }
    return true;
}
static_assert(wellFormed(rows), "command table rows must be in name order, each name once, each row complete");

} // namespace

std::span<const CommandRow> commandTable() { return rows; }

const CommandRow *findCommand(std::string_view method) {
    const auto *row = std::lower_bound(std::begin(rows), std::end(rows), method,
                                       [](const CommandRow &row, std::string_view name) { return row.method < name; });
    return row != std::end(rows) && row->method == method ? row : nullptr;
}

CallLimits commandLimits(std::string_view method) {
    const CommandRow *row = findCommand(method);
    return row ? row->limits : writes;
}

std::expected<std::optional<ArgumentVector>, QuenlarkError> buildCommandLine(const CommandRow &row,
                                                                             const nlohmann::json &args,
                                                                             const std::string &quenlarkBin,
                                                                             const std::string &pelloryBin) {
    if (!row.arguments)
        return std::optional<ArgumentVector>();
    CommandLineBuilder line(args, row.tool == CommandTool::quenlark ? quenlarkBin : pelloryBin);
    row.arguments(line);
    return line.result();
}

std::expected<std::optional<ArgumentVector>, QuenlarkError> localCLIArguments(std::string_view method,
                                                                              const nlohmann::json &args,
                                                                              const std::string &quenlarkBin,
                                                                              const std::string &pelloryBin) {
    const CommandRow *row = findCommand(method);
    if (!row)
        return std::optional<ArgumentVector>();
    return buildCommandLine(*row, args, quenlarkBin, pelloryBin);
}

} // namespace Quenlark
