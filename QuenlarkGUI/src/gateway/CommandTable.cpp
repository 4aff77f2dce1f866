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

constexpr CommandRow inProcess(std::string_view method, LocalHandler local) { return {method, local}; }
constexpr CommandRow quenlark(std::string_view method, ArgumentBuilder arguments, OutputNormaliser output = jsonReply) {
    return {method, nullptr, CommandTool::quenlark, arguments, output};
}
constexpr CommandRow pellory(std::string_view method, ArgumentBuilder arguments, OutputNormaliser output = jsonReply) {
    return {method, nullptr, CommandTool::pellory, arguments, output};
}

// One row per method, laid out by hand so the table reads as one.
// clang-format off
constexpr CommandRow rows[] = {
    quenlark("approveNode", [](Line &l) {
        l.word("approve").positionalText("runId").requiredOption("--node", "nodeId").words({"--format", "json"})
            .optionalInteger("--iteration", "iteration").optionalText("--note", "note"); }),
    quenlark("cancelRun", [](Line &l) { l.word("cancel").positionalText("runId").words({"--format", "json"}); }),
    pellory("changeDiff", [](Line &l) { l.words({"change", "diff"}).optionalPositionalText("changeID"); },
            plainTextReply),
    pellory("closeIssue", [](Line &l) {
        l.words({"issue", "close"}).positionalInteger("number").word("--json").optionalText("--comment", "comment"); }),
    pellory("createBookmark", [](Line &l) {
        l.words({"bookmark", "create"}).positionalText("name").requiredOption("--change", "changeID").word("--json")
            .flag("--remote", "remote"); }),
    pellory("createIssue", [](Line &l) {
        l.words({"issue", "create", "--json"}).requiredOption("--title", "title").optionalText("--body", "body"); }),
    pellory("createLanding", [](Line &l) {
        l.words({"land", "create", "--json"}).requiredOption("--title", "title").optionalText("--body", "body")
            .optionalText("--target", "target").flag("--stack", "stack"); }),
    pellory("createWorkspace", [](Line &l) {
        l.words({"workspace", "create", "--json"}).optionalText("--name", "name")
            .optionalText("--snapshot", "snapshotId"); }),
    pellory("createWorkspaceSnapshot", [](Line &l) {
        l.words({"workspace", "snapshot", "create"}).positionalText("workspaceId").word("--json")
            .optionalText("--name", "name"); }),
    pellory("deleteBookmark", [](Line &l) {
        l.words({"bookmark", "delete"}).positionalText("name").word("--json").flag("--remote", "remote"); }),
    pellory("deleteWorkspace", [](Line &l) {
        l.words({"workspace", "delete"}).positionalText("workspaceId").word("--json"); }),
    pellory("deleteWorkspaceSnapshot", [](Line &l) {
        l.words({"workspace", "snapshot", "delete"}).positionalText("snapshotId").word("--json"); }),
    quenlark("denyNode", [](Line &l) {
        l.word("deny").positionalText("runId").requiredOption("--node", "nodeId").words({"--format", "json"})
            .optionalInteger("--iteration", "iteration").optionalText("--note", "reason"); }),
    inProcess("echo", answerEcho),
    pellory("forkWorkspace", [](Line &l) {
        l.words({"workspace", "fork"}).positionalText("workspaceId").word("--json").optionalText("--name", "name"); }),
    quenlark("getChatOutput", [](Line &l) { l.word("chat").positionalText("runId").words({"--format", "json"}); }),
    pellory("getCurrentRepo", [](Line &l) { l.words({"repo", "view", "--json"}); }),
    pellory("getIssue", [](Line &l) { l.words({"issue", "view"}).positionalInteger("number").word("--json"); }),
    pellory("getLanding", [](Line &l) { l.words({"land", "view"}).positionalInteger("number").word("--json"); }),
    quenlark("getNodeDiff", [](Line &l) {
        l.word("diff").positionalText("runId").positionalText("nodeId").word("--json")
            .optionalInteger("--iteration", "iteration"); }),
    quenlark("getNodeOutput", [](Line &l) {
        l.word("output").positionalText("runId").positionalText("nodeId").word("--json")
            .optionalInteger("--iteration", "iteration"); }),
    quenlark("getOrchestratorVersion", [](Line &l) { l.word("--version"); }, plainTextReply),
    quenlark("getWorkflowDAG", [](Line &l) {
        l.word("graph").positionalText("workflowPath").words({"--format", "json"}).jsonOption("--input", "input"); }),
    inProcess("getWorkflowFrontend", answerGetWorkflowFrontend),
    inProcess("hasQuenlarkProject", answerHasQuenlarkProject),
    quenlark("hijackRun", [](Line &l) {
        l.word("hijack").positionalText("runId").words({"--launch=false", "--format", "json"}); }),
    inProcess("initializeQuenlark", answerInitializeQuenlark),
    quenlark("inspectRun", [](Line &l) { l.word("inspect").positionalText("runId").words({"--format", "json"}); }),
    pellory("landLanding", [](Line &l) { l.words({"land", "land"}).positionalInteger("number").word("--json"); }),
    pellory("landingChecks", [](Line &l) { l.words({"land", "checks"}).positionalInteger("number"); },
            plainTextReply),
    pellory("landingDiff", [](Line &l) { l.words({"land", "diff"}).positionalInteger("number"); }, plainTextReply),
    inProcess("listAgents", answerListAgents),
    pellory("listChanges", [](Line &l) { l.words({"change", "list", "--json"}); }),
    pellory("listIssues", [](Line &l) { l.words({"issue", "list", "--json"}).optionalText("--state", "state"); }),
    pellory("listLandings", [](Line &l) { l.words({"land", "list", "--json"}).optionalText("--state", "state"); }),
    pellory("listPelloryWorkflows", [](Line &l) { l.words({"workflow", "list", "--json"}); }),
    inProcess("listProjectFiles", answerListProjectFiles),
    quenlark("listRecentScores", [](Line &l) {
        l.word("scores").positionalText("runId").words({"--format", "json"}).optionalText("--node", "nodeId"); }),
    quenlark("listRuns", [](Line &l) { l.words({"ps", "--format", "json"}); }),
    // The local catalogue; the engine's listing when it cannot be read.
    {"listWorkflows", answerListWorkflows, CommandTool::quenlark,
     [](Line &l) { l.words({"workflow", "--format", "json"}); }, jsonReply},
    pellory("listWorkspaceSnapshots", [](Line &l) { l.words({"workspace", "snapshot", "list", "--json"}); }),
    pellory("listWorkspaces", [](Line &l) { l.words({"workspace", "list", "--json"}); }),
    inProcess("localQuenlarkFilePath", answerLocalQuenlarkFilePath),
    inProcess("localTicketFilePath", answerLocalTicketFilePath),
    inProcess("parseWorkflowImports", answerParseWorkflowImports),
    inProcess("readWorkflowSource", answerReadWorkflowSource),
    pellory("reopenIssue", [](Line &l) { l.words({"issue", "reopen"}).positionalInteger("number").word("--json"); }),
    inProcess("resolveCwd", answerResolveCwd),
    pellory("resumeWorkspace", [](Line &l) {
        l.words({"workspace", "resume"}).positionalText("workspaceId").word("--json"); }),
    pellory("reviewLanding", [](Line &l) {
        l.words({"land", "review"}).positionalInteger("number").positionalText("action").word("--json")
            .optionalText("--body", "body"); }),
    inProcess("runQuickLaunchParser", answerRunQuickLaunchParser),
    quenlark("runWorkflow", [](Line &l) {
        l.word("up").positionalText("workflowPath").words({"--detach", "true", "--format", "json"})
            .jsonOption("--input", "inputs"); },
             runLaunchReply),
    quenlark("runWorkflowDoctor", [](Line &l) {
        l.words({"workflow", "doctor"}).positionalText("workflowPath").words({"--format", "json"}); }),
    inProcess("saveWorkflowSource", answerSaveWorkflowSource),
    // Only the three scopes the tool knows; the state filter only for issues.
    pellory("search", [](Line &l) {
        const auto scope = argString(l.args(), "scope");
        if (!scope || (*scope != "code" && *scope != "issues" && *scope != "repos")) {
            l.decline();
            return;
        }
        l.word("search").word(*scope).positionalText("query").word("--json");
        if (*scope == "issues")
            l.optionalText("--state", "issueState");
        l.optionalInteger("--limit", "limit"); }),
    pellory("status", [](Line &l) { l.word("status"); }, plainTextReply),
    pellory("suspendWorkspace", [](Line &l) {
        l.words({"workspace", "suspend"}).positionalText("workspaceId").word("--json"); }),
    pellory("triggerPelloryWorkflow", [](Line &l) {
        l.words({"workflow", "run"}).positionalInteger("workflowID").requiredOption("--ref", "ref").word("--json"); }),
    pellory("viewChange", [](Line &l) { l.words({"change", "show"}).positionalText("changeID").word("--json"); }),
    pellory("viewWorkspace", [](Line &l) {
        l.words({"workspace", "view"}).positionalText("workspaceId").word("--json"); }),
    pellory("viewWorkspaceSnapshot", [](Line &l) {
        l.words({"workspace", "snapshot", "view"}).positionalText("snapshotId").word("--json"); }),
    pellory("workingCopyDiff", [](Line &l) { l.words({"change", "diff"}); }, plainTextReply),
};
// clang-format on

// Sorted and unique (the lookup is a binary search), every row answers in
// some way, and a command line always has its program and its normaliser.
constexpr bool wellFormed(std::span<const CommandRow> table) {
    for (std::size_t i = 0; i < table.size(); ++i) {
        const CommandRow &row = table[i];
        if (i > 0 && !(table[i - 1].method < row.method))
            return false;
        if ((row.tool == CommandTool::none) != (row.arguments == nullptr) ||
            (row.arguments == nullptr) != (row.output == nullptr) || (!row.local && !row.arguments))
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
