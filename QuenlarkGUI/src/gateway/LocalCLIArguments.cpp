#include "gateway/LocalCLIArguments.h"

#include "foundation/GatewayJson.h"
#include "gateway/LocalCallArgs.h"

namespace Quenlark {

namespace {

// A missing required argument ends the row with "no vector".
struct Missing {};

// Builds one vector; positional values are checked as they are added.
class VectorBuilder {
public:
    VectorBuilder(const nlohmann::json &args, std::string program) : m_args(args) {
        m_words.push_back(std::move(program));
    }

    VectorBuilder &word(std::string_view text) {
        m_words.emplace_back(text);
        return *this;
    }
    // A required text argument in a positional slot.
    VectorBuilder &positionalText(std::string_view key) { return positional(key, argString(m_args, key)); }
    // A required integer argument in a positional slot.
    VectorBuilder &positionalInteger(std::string_view key) { return positional(key, argIntegerText(m_args, key)); }
    // A required text argument after an option word.
    VectorBuilder &requiredOption(std::string_view option, std::string_view key) {
        auto value = argString(m_args, key);
        if (!value)
            m_missing = true;
        else
            m_words.insert(m_words.end(), {std::string(option), std::move(*value)});
        return *this;
    }
    // An option pair when the text argument gives a word.
    VectorBuilder &optionalText(std::string_view option, std::string_view key) {
        if (auto value = argString(m_args, key))
            m_words.insert(m_words.end(), {std::string(option), std::move(*value)});
        return *this;
    }
    // An option pair when the integer argument gives a word.
    VectorBuilder &optionalInteger(std::string_view option, std::string_view key) {
        if (auto value = argIntegerText(m_args, key))
            m_words.insert(m_words.end(), {std::string(option), std::move(*value)});
        return *this;
    }
    // The flag word alone when the argument is true.
    VectorBuilder &flag(std::string_view option, std::string_view key) {
        if (argBool(m_args, key).value_or(false))
            m_words.emplace_back(option);
        return *this;
    }
    // The option word and the compact JSON of a present, non-null argument.
    VectorBuilder &jsonOption(std::string_view option, std::string_view key) {
        if (const auto *value = argValue(m_args, key))
            m_words.insert(m_words.end(), {std::string(option), writeJson(*value)});
        return *this;
    }
    // A text argument as a bare positional word when present (not required).
    VectorBuilder &optionalPositionalText(std::string_view key) {
        if (auto value = argString(m_args, key))
            addPositional(key, std::move(*value));
        return *this;
    }

    std::expected<std::optional<ArgumentVector>, QuenlarkError> result() {
        if (m_refusal)
            return std::unexpected(*m_refusal);
        if (m_missing)
            return std::optional<ArgumentVector>();
        return std::optional<ArgumentVector>(std::move(m_words));
    }

private:
    VectorBuilder &positional(std::string_view key, std::optional<std::string> value) {
        if (!value)
            m_missing = true;
        else
            addPositional(key, std::move(*value));
        return *this;
    }
    void addPositional(std::string_view key, std::string value) {
        if (!value.empty() && value.front() == '-' && !m_refusal) {
            m_refusal =
                QuenlarkError::cli("Refused argument " + std::string(key) + " \"" + value +
                                   "\": a value beginning with \"-\" would be read as an option by " + m_words.front());
        }
        m_words.push_back(std::move(value));
    }

    const nlohmann::json &m_args;
    ArgumentVector m_words;
    bool m_missing = false;
    std::optional<QuenlarkError> m_refusal;
};

} // namespace

std::expected<std::optional<ArgumentVector>, QuenlarkError> localCLIArguments(std::string_view method,
                                                                              const nlohmann::json &args,
                                                                              const std::string &quenlarkBin,
                                                                              const std::string &pelloryBin) {
    auto q = [&] { return VectorBuilder(args, quenlarkBin); };
    auto p = [&] { return VectorBuilder(args, pelloryBin); };

    // Engine tool.
    if (method == "listWorkflows")
        return q().word("workflow").word("--format").word("json").result();
    if (method == "listRuns")
        return q().word("ps").word("--format").word("json").result();
    if (method == "getOrchestratorVersion")
        return q().word("--version").result();
    if (method == "inspectRun")
        return q().word("inspect").positionalText("runId").word("--format").word("json").result();
    if (method == "runWorkflowDoctor")
        return q()
            .word("workflow")
            .word("doctor")
            .positionalText("workflowPath")
            .word("--format")
            .word("json")
            .result();
    if (method == "getWorkflowDAG")
        return q()
            .word("graph")
            .positionalText("workflowPath")
            .word("--format")
            .word("json")
            .jsonOption("--input", "input")
            .result();
    if (method == "runWorkflow")
        return q()
            .word("up")
            .positionalText("workflowPath")
            .word("--detach")
            .word("true")
            .word("--format")
            .word("json")
            .jsonOption("--input", "inputs")
            .result();
    if (method == "approveNode")
        return q()
            .word("approve")
            .positionalText("runId")
            .requiredOption("--node", "nodeId")
            .word("--format")
            .word("json")
            .optionalInteger("--iteration", "iteration")
            .optionalText("--note", "note")
            .result();
    if (method == "denyNode")
        return q()
            .word("deny")
            .positionalText("runId")
            .requiredOption("--node", "nodeId")
            .word("--format")
            .word("json")
            .optionalInteger("--iteration", "iteration")
            .optionalText("--note", "reason")
            .result();
    if (method == "cancelRun")
        return q().word("cancel").positionalText("runId").word("--format").word("json").result();
    if (method == "getNodeOutput")
        return q()
            .word("output")
            .positionalText("runId")
            .positionalText("nodeId")
            .word("--json")
            .optionalInteger("--iteration", "iteration")
            .result();
    if (method == "getNodeDiff")
        return q()
            .word("diff")
            .positionalText("runId")
            .positionalText("nodeId")
            .word("--json")
            .optionalInteger("--iteration", "iteration")
            .result();
    if (method == "getChatOutput")
        return q().word("chat").positionalText("runId").word("--format").word("json").result();
    if (method == "hijackRun")
        return q().word("hijack").positionalText("runId").word("--launch=false").word("--format").word("json").result();
    if (method == "listRecentScores")
        return q()
            .word("scores")
            .positionalText("runId")
            .word("--format")
            .word("json")
            .optionalText("--node", "nodeId")
            .result();

    // Hosted-repository tool.
    if (method == "listPelloryWorkflows")
        return p().word("workflow").word("list").word("--json").result();
    if (method == "triggerPelloryWorkflow")
        return p()
            .word("workflow")
            .word("run")
            .positionalInteger("workflowID")
            .requiredOption("--ref", "ref")
            .word("--json")
            .result();
    if (method == "getCurrentRepo")
        return p().word("repo").word("view").word("--json").result();
    if (method == "status")
        return p().word("status").result();
    if (method == "listChanges")
        return p().word("change").word("list").word("--json").result();
    if (method == "viewChange")
        return p().word("change").word("show").positionalText("changeID").word("--json").result();
    if (method == "changeDiff")
        return p().word("change").word("diff").optionalPositionalText("changeID").result();
    if (method == "workingCopyDiff")
        return p().word("change").word("diff").result();
    if (method == "createBookmark")
        return p()
            .word("bookmark")
            .word("create")
            .positionalText("name")
            .requiredOption("--change", "changeID")
            .word("--json")
            .flag("--remote", "remote")
            .result();
    if (method == "deleteBookmark")
        return p()
            .word("bookmark")
            .word("delete")
            .positionalText("name")
            .word("--json")
            .flag("--remote", "remote")
            .result();
    if (method == "listIssues")
        return p().word("issue").word("list").word("--json").optionalText("--state", "state").result();
    if (method == "getIssue")
        return p().word("issue").word("view").positionalInteger("number").word("--json").result();
    if (method == "createIssue")
        return p()
            .word("issue")
            .word("create")
            .word("--json")
            .requiredOption("--title", "title")
            .optionalText("--body", "body")
            .result();
    if (method == "closeIssue")
        return p()
            .word("issue")
            .word("close")
            .positionalInteger("number")
            .word("--json")
            .optionalText("--comment", "comment")
            .result();
    if (method == "reopenIssue")
        return p().word("issue").word("reopen").positionalInteger("number").word("--json").result();
    if (method == "listLandings")
        return p().word("land").word("list").word("--json").optionalText("--state", "state").result();
    if (method == "getLanding")
        return p().word("land").word("view").positionalInteger("number").word("--json").result();
    if (method == "createLanding")
        return p()
            .word("land")
            .word("create")
            .word("--json")
            .requiredOption("--title", "title")
            .optionalText("--body", "body")
            .optionalText("--target", "target")
            .flag("--stack", "stack")
            .result();
    if (method == "landingDiff")
        return p().word("land").word("diff").positionalInteger("number").result();
    if (method == "landLanding")
        return p().word("land").word("land").positionalInteger("number").word("--json").result();
    if (method == "reviewLanding")
        return p()
            .word("land")
            .word("review")
            .positionalInteger("number")
            .positionalText("action")
            .word("--json")
            .optionalText("--body", "body")
            .result();
    if (method == "landingChecks")
        return p().word("land").word("checks").positionalInteger("number").result();
    if (method == "listWorkspaces")
        return p().word("workspace").word("list").word("--json").result();
    if (method == "viewWorkspace")
        return p().word("workspace").word("view").positionalText("workspaceId").word("--json").result();
    if (method == "createWorkspace")
        return p()
            .word("workspace")
            .word("create")
            .word("--json")
            .optionalText("--name", "name")
            .optionalText("--snapshot", "snapshotId")
            .result();
    if (method == "deleteWorkspace" || method == "suspendWorkspace" || method == "resumeWorkspace")
        return p()
            .word("workspace")
            .word(method.substr(0, method.size() - std::string_view("Workspace").size()))
            .positionalText("workspaceId")
            .word("--json")
            .result();
    if (method == "forkWorkspace")
        return p()
            .word("workspace")
            .word("fork")
            .positionalText("workspaceId")
            .word("--json")
            .optionalText("--name", "name")
            .result();
    if (method == "listWorkspaceSnapshots")
        return p().word("workspace").word("snapshot").word("list").word("--json").result();
    if (method == "viewWorkspaceSnapshot")
        return p().word("workspace").word("snapshot").word("view").positionalText("snapshotId").word("--json").result();
    if (method == "createWorkspaceSnapshot")
        return p()
            .word("workspace")
            .word("snapshot")
            .word("create")
            .positionalText("workspaceId")
            .word("--json")
            .optionalText("--name", "name")
            .result();
    if (method == "deleteWorkspaceSnapshot")
        return p()
            .word("workspace")
            .word("snapshot")
            .word("delete")
            .positionalText("snapshotId")
            .word("--json")
            .result();
    if (method == "search") {
        const auto scope = argString(args, "scope");
        if (!scope || (*scope != "code" && *scope != "issues" && *scope != "repos"))
            return std::optional<ArgumentVector>();
        auto builder = p();
        builder.word("search").word(*scope).positionalText("query").word("--json");
        if (*scope == "issues")
            builder.optionalText("--state", "issueState");
        return builder.optionalInteger("--limit", "limit").result();
    }
    return std::optional<ArgumentVector>();
}

} // namespace Quenlark
