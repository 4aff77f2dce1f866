// QuenlarkClient: workflows, runs and approvals, with the remote road of the
// run writes and approval decisions.

#include "gateway/QuenlarkClient.h"

#include "foundation/GatewayJson.h"
#include "gateway/RunListDecoding.h"
#include "gateway/TypedArguments.h"
#include "models/PelloryRepo.h"
#include "models/RunInspection.h"
#include "models/RunSummary.h"
#include "models/Workflow.h"
#include "models/WorkflowDAG.h"
#include "models/WorkflowDoctorIssue.h"
#include "process/LoginShellEnvironment.h"

namespace Quenlark {

using Quenlark::nullable;

namespace {

// The path a workflow is sent by: its relative path, else its id.
std::string workflowPathOf(const Workflow &workflow) { return workflow.normalizedRelativePath().value_or(workflow.id); }

// An absent text and one of whitespace alone count the same, so "  " from an input field is
// treated as no value.
bool isBlank(const std::optional<std::string> &text) { return !text || Quenlark::trimmed(*text).empty(); }

} // namespace

std::optional<std::string> QuenlarkClient::workflowRelativePath(const Workflow &workflow) {
    return workflow.normalizedRelativePath();
}

// The workflow methods from here to runWorkflowDoctor do not look at m_remoteProvider: they make
// the same call whether or not a provider is set. The branch between the two roads starts with
// listRuns.
QuenlarkClient::Result<std::vector<Workflow>> QuenlarkClient::listWorkflows() {
    return call<std::vector<Workflow>>("listWorkflows", Arguments::object(), {"workflows"});
}

QuenlarkClient::Result<WorkflowDAG> QuenlarkClient::getWorkflowDAG(std::string workflowPath) {
    // Any object reads as a graph, so an envelope is unwrapped first.
    return callUnwrappingFirst<WorkflowDAG>("getWorkflowDAG", Arguments{{"workflowPath", std::move(workflowPath)}});
}

// The inputs are encoded one by one into a JSON object under their own names. The map holds each
// name once, so no value overwrites another.
QuenlarkClient::Result<LaunchResult> QuenlarkClient::runWorkflow(std::string workflowPath,
                                                                 std::map<std::string, JSONValue> inputs) {
    // Started as an object explicitly, so a workflow without inputs still sends an object with no
    // members.
    Arguments inputObject = Arguments::object();
    for (const auto &[key, value] : inputs)
        inputObject[key] = value.encode();
    return call<LaunchResult>("runWorkflow",
                              Arguments{{"workflowPath", std::move(workflowPath)}, {"inputs", std::move(inputObject)}});
}

// The path is taken from the workflow by workflowPathOf, so a workflow without a relative path is
// named by its id. runWorkflow differs: it sends the path its caller gives, unchanged.
QuenlarkClient::Result<QuenlarkClient::Response> QuenlarkClient::runQuickLaunchParser(const Workflow &workflow,
                                                                                      std::string prompt) {
    return call<Response>("runQuickLaunchParser",
                          Arguments{{"workflowPath", workflowPathOf(workflow)}, {"prompt", std::move(prompt)}});
}

QuenlarkClient::Result<std::vector<WorkflowDoctorIssue>> QuenlarkClient::runWorkflowDoctor(const Workflow &workflow) {
    return call<std::vector<WorkflowDoctorIssue>>("runWorkflowDoctor",
                                                  Arguments{{"workflowPath", workflowPathOf(workflow)}}, {"issues"});
}

// With a provider the rows come straight from its live list and no call is made; otherwise the
// reply text is decoded by the function handed to callDecoding.
QuenlarkClient::Result<std::vector<RunSummary>> QuenlarkClient::listRuns() {
    // The provider is held weakly, so this pointer is null once the provider is gone and the
    // method then takes the local road. The remote branches in this class all begin with this
    // test.
    if (auto *provider = m_remoteProvider.data())
        co_return provider->listRuns();
    // The plain form of the list is read without a parsed document in between
    // (ten thousand runs are 2 MB); every other form goes the general way.
    auto pending = callDecoding<std::vector<RunSummary>>(
        "listRuns", Arguments::object(),
        [](const std::string &text) -> std::expected<std::vector<RunSummary>, CallError> {
            // An empty result here means only that the text is not in the plain form. It is not an
            // error: the same text goes on to decodeReply, which gives the final value or the
            // error.
            if (auto plain = decodePlainRunList(text))
                return std::move(*plain);
            return decodeReply<std::vector<RunSummary>>(text, {"runs"});
        });
    co_return co_await std::move(pending);
}

QuenlarkClient::Result<RunInspection> QuenlarkClient::inspectRun(std::string runId) {
    return call<RunInspection>("inspectRun", Arguments{{"runId", std::move(runId)}});
}

// On the remote road the repository is settled first, and without one no write is sent. The write
// then resumes with an acknowledgement or a RemoteWriteError. The parameter is taken by value
// because a coroutine keeps its own copy across co_await, where a reference could outlive the
// caller's string.
QuenlarkClient::VoidResult QuenlarkClient::cancelRun(std::string runId) {
    if (auto *provider = m_remoteProvider.data()) {
        // Three places are tried in order: the run's own row, the row of the workspace it ran in,
        // and the environment variables. The first two are repoOfRun's, the last is repoForRow's.
        auto repo = repoForRow(provider->repoOfRun(runId));
        if (!repo)
            co_return std::unexpected(repo.error());
        auto written = co_await provider->cancelRun(*repo, runId);
        // The provider reports a RemoteWriteError; wrapping it in CallError gives callers one
        // error type for both roads.
        if (!written)
            co_return std::unexpected(CallError(written.error()));
        // The acknowledgement's body is dropped, as a cancel has no value to return.
        co_return std::expected<void, CallError>();
    }
    auto pending = callVoid("cancelRun", Arguments{{"runId", std::move(runId)}});
    co_return co_await std::move(pending);
}

// Returns the id of the run to follow afterwards. Remotely it is read from the acknowledgement,
// locally it is the text of the reply.
QuenlarkClient::Result<std::string> QuenlarkClient::rerunRun(std::string runId) {
    if (auto *provider = m_remoteProvider.data()) {
        auto repo = repoForRow(provider->repoOfRun(runId));
        if (!repo)
            co_return std::unexpected(repo.error());
        // runId is copied into the write, not moved, because it is needed again below as the
        // fallback id.
        auto written = co_await provider->rerunRun(*repo, runId);
        if (!written)
            co_return std::unexpected(CallError(written.error()));
        // The rerun's id as the service acknowledged it; a rerun in place keeps the run's own.
        co_return Quenlark::acknowledgedId(*written, {"runId", "run_id", "id"}).value_or(runId);
    }
    // Moving runId is fine here because the remote branch has already returned whenever it was
    // entered.
    auto pending = callText("rerunRun", Arguments{{"runId", std::move(runId)}});
    co_return co_await std::move(pending);
}

namespace {

// A decision on the remote road; a blank approval id is looked up like an absent one.
Quenlark::RemoteApprovalDecision remoteDecision(std::string runId, std::string nodeId,
                                                std::optional<std::int64_t> iteration,
                                                const std::optional<std::string> &approvalId, bool approved) {
    // Fills what approvals and denials share. The caller adds the note or the reason afterwards,
    // so a decision carries at most one of the two.
    Quenlark::RemoteApprovalDecision decision;
    // The empty string is the signal to decideRemotely to look the id up. A blank "  " becomes
    // empty, while an id with other characters is passed on untrimmed.
    decision.approvalId = isBlank(approvalId) ? std::string() : *approvalId;
    decision.runId = std::move(runId);
    decision.nodeId = std::move(nodeId);
    decision.iteration = iteration;
    decision.approved = approved;
    return decision;
}

} // namespace

// Both roads take the same arguments but name the gate differently. The remote one needs an
// approval id, given or looked up; the local call sends run, node and iteration, and approvalId
// plays no part in it.
QuenlarkClient::VoidResult QuenlarkClient::approveNode(std::string runId, std::string nodeId,
                                                       std::optional<std::int64_t> iteration,
                                                       std::optional<std::string> approvalId,
                                                       std::optional<std::string> note) {
    if (auto *provider = m_remoteProvider.data()) {
        // runId and nodeId are moved from here on, which is possible because this branch always
        // returns and the local call below never sees them.
        auto decision = remoteDecision(std::move(runId), std::move(nodeId), iteration, approvalId, true);
        decision.note = std::move(note);
        auto pending = decideRemotely(provider, std::move(decision));
        co_return co_await std::move(pending);
    }
    auto pending = callVoid("approveNode", Arguments{{"runId", std::move(runId)},
                                                     {"nodeId", std::move(nodeId)},
                                                     {"iteration", nullable(iteration)},
                                                     {"note", nullable(note)}});
    co_return co_await std::move(pending);
}

// The counterpart of approveNode: the same two roads with approved set to false, and the text
// travels as reason instead of note.
QuenlarkClient::VoidResult QuenlarkClient::denyNode(std::string runId, std::string nodeId,
                                                    std::optional<std::int64_t> iteration,
                                                    std::optional<std::string> approvalId,
                                                    std::optional<std::string> reason) {
    if (auto *provider = m_remoteProvider.data()) {
        auto decision = remoteDecision(std::move(runId), std::move(nodeId), iteration, approvalId, false);
        decision.reason = std::move(reason);
        auto pending = decideRemotely(provider, std::move(decision));
        co_return co_await std::move(pending);
    }
    auto pending = callVoid("denyNode", Arguments{{"runId", std::move(runId)},
                                                  {"nodeId", std::move(nodeId)},
                                                  {"iteration", nullable(iteration)},
                                                  {"reason", nullable(reason)}});
    co_return co_await std::move(pending);
}

// Settles the approval id and the repository, then sends the decision. A failed id lookup is held
// back in lookedUp until the repository is known, so when both are missing the caller gets the
// missing-repository error. Example: a blank id with no matching pending row gives an empty id to
// repoOfApproval, which then goes by the run; if that and the environment yield nothing,
// missingRepoContext is returned, not missingApprovalID.
QuenlarkClient::VoidResult QuenlarkClient::decideRemotely(QuenlarkRemoteProvider *provider,
                                                          Quenlark::RemoteApprovalDecision decision) {
    // An approval id given by the caller is used as it is; otherwise the
    // pending row of that run, node and iteration names it.
    auto lookedUp = decision.approvalId.empty()
                        ? provider->approvalId(decision.runId, decision.nodeId, decision.iteration)
                        : std::expected<std::string, RemoteWriteError>(decision.approvalId);
    // The repository comes first: without one nothing else matters.
    auto repo = repoForRow(provider->repoOfApproval(lookedUp.value_or(std::string()), decision.runId));
    if (!repo)
        co_return std::unexpected(repo.error());
    if (!lookedUp)
        co_return std::unexpected(CallError(lookedUp.error()));
    // Written back because a looked-up id is not yet in the decision; for an id given by the
    // caller this changes nothing.
    decision.approvalId = *lookedUp;
    // The raw provider pointer is not touched after this await, so it does not matter here whether
    // the provider outlives it.
    auto written = co_await provider->decideApproval(*repo, std::move(decision));
    if (!written)
        co_return std::unexpected(CallError(written.error()));
    co_return std::expected<void, CallError>();
}

// For writes that act on a known row: the row's repository wins, the environment fills in only
// when the row has none, and with neither the write fails before it is sent.
std::expected<QuenlarkClient::RepoRef, CallError> QuenlarkClient::repoForRow(std::optional<RepoRef> rowRepo) {
    if (rowRepo)
        return std::move(*rowRepo);
    if (auto fromEnvironment = Quenlark::environmentRepoRef(processEnvironment()))
        return std::move(*fromEnvironment);
    return std::unexpected(CallError(RemoteWriteError::missingRepoContext()));
}

// For work that has no row to go by, such as creating a workspace. The first workspace row with a
// repository stands in, then the environment.
std::expected<QuenlarkClient::RepoRef, CallError>
QuenlarkClient::repoOfProvider(const QuenlarkRemoteProvider &provider) {
    if (auto repo = Quenlark::resolveRemoteRepoRef(provider.firstWorkspaceRepo(), processEnvironment()))
        return std::move(*repo);
    return std::unexpected(CallError(RemoteWriteError::missingRepoContext()));
}

// Answers which repository applies on either road. The local road asks getCurrentRepo and does not
// consult the environment.
QuenlarkClient::Result<QuenlarkClient::RepoRef> QuenlarkClient::resolveRemoteRepo() {
    if (auto *provider = m_remoteProvider.data())
        co_return repoOfProvider(*provider);
    auto repo = co_await getCurrentRepo();
    if (!repo)
        co_return std::unexpected(repo.error());
    // repoRef trims both halves and refuses blank ones, so a current repository with an owner but
    // a blank name ends in the missing-repository error below.
    if (auto ref = Quenlark::repoRef(repo->owner, repo->name))
        co_return std::move(*ref);
    co_return std::unexpected(CallError(RemoteWriteError::missingRepoContext()));
}

} // namespace Quenlark
