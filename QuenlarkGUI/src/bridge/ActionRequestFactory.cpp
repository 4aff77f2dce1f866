/*
 * Turns the arguments of each write action into a request holding its kind and a JSON text. Each
 * builder lists its members as key and value pairs, directly or through a helper shared by actions
 * with the same members, and passes them to makeRequest, which converts the values and serializes
 * the object. No state is kept between calls. The key strings written here are the ones
 * ActionKinds::requiredPayloadKeys names, so a renamed key has to change in both places.
 */
#include "bridge/ActionRequestFactory.h"

#include <nlohmann/json.hpp>

namespace Quenlark {

std::string_view ApprovalDecisionTokens::text(ApprovalDecisionToken token) {
    // These two words must match those fromText accepts, so that a token survives the round trip.
    return token == ApprovalDecisionToken::approved ? "approved" : "rejected";
}

// Compares without trimming or folding case: "Approved" gives nullopt, which leaves the caller to
// handle an unknown decision instead of taking it for a rejection.
std::optional<ApprovalDecisionToken> ApprovalDecisionTokens::fromText(std::string_view text) {
    if (text == "approved")
        return ApprovalDecisionToken::approved;
    if (text == "rejected")
        return ApprovalDecisionToken::rejected;
    return std::nullopt;
}

namespace ActionRequestFactory {

namespace {

using PV = PayloadValue;

// Keeps absent and empty apart: no value becomes the monostate, later written as null, while an
// empty text stays a text and is written as "". Both branches are spelled as PV because the
// conditional needs one common type.
PV optionalText(const std::optional<std::string> &text) { return text ? PV(*text) : PV(); }

// One overload for each alternative of PayloadValue; std::visit picks by the type held. A new
// alternative should get its own overload: a bool, for example, would otherwise convert to the
// integer one and be written as 0 or 1.
nlohmann::json toJson(const PayloadValue &value) {
    struct Visitor {
        nlohmann::json operator()(std::monostate) const { return nullptr; }
        nlohmann::json operator()(const std::string &text) const { return text; }
        nlohmann::json operator()(std::int64_t number) const { return number; }
        nlohmann::json operator()(const std::vector<AgentSessionPartPayload> &parts) const {
            // Starts as an explicit array, so that an empty list of parts is written as [] and not
            // as null. Each pushed initializer list consists of pairs that begin with a string,
            // which nlohmann turns into an object.
            nlohmann::json array = nlohmann::json::array();
            for (const auto &part : parts)
                array.push_back({{"type", part.type}, {"content", part.content}});
            return array;
        }
    };
    return std::visit(Visitor{}, value);
}

} // namespace

ActionRequest makeRequest(ActionKind kind, const std::vector<PayloadPair> &pairs) {
    // nlohmann's object keeps members in a std::map: sorted by key bytes.
    nlohmann::json object = nlohmann::json::object();
    // Assignment through operator[] adds a missing key or overwrites an existing one, which is why
    // the later of two equal keys wins. The order of the pairs otherwise has no effect on the
    // text.
    for (const auto &[key, value] : pairs)
        object[key] = toJson(value);
    std::string text;
    try {
        // Text that is not UTF-8 is repaired (U+FFFD) rather than dropping the payload.
        text = object.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace);
    } catch (const std::exception &) {
        text = "{}";
    }
    return ActionRequest{kind, std::move(text)};
}

ActionRequest createWorkspace(const std::string &repoOwner, const std::string &repoName, const std::string &name,
                              const std::optional<std::string> &snapshotId) {
    // For owner "ann", repository "app", name "dev" and no snapshot the text is
    // {"name":"dev","repo_name":"app","repo_owner":"ann","snapshot_id":null}.
    return makeRequest(ActionKind::workspaceCreate, {{"repo_owner", repoOwner},
                                                     {"repo_name", repoName},
                                                     {"name", name},
                                                     {"snapshot_id", optionalText(snapshotId)}});
}

ActionRequest workspaceAction(ActionKind kind, const std::string &repoOwner, const std::string &repoName,
                              const std::string &workspaceId) {
    // Writes the same three members whatever the kind, and does not check that the kind suits
    // them; the named wrappers below each fix one that does.
    return makeRequest(kind, {{"repo_owner", repoOwner}, {"repo_name", repoName}, {"workspace_id", workspaceId}});
}

ActionRequest suspendWorkspace(const std::string &repoOwner, const std::string &repoName,
                               const std::string &workspaceId) {
    return workspaceAction(ActionKind::workspaceSuspend, repoOwner, repoName, workspaceId);
}

ActionRequest resumeWorkspace(const std::string &repoOwner, const std::string &repoName,
                              const std::string &workspaceId) {
    return workspaceAction(ActionKind::workspaceResume, repoOwner, repoName, workspaceId);
}

ActionRequest deleteWorkspace(const std::string &repoOwner, const std::string &repoName,
                              const std::string &workspaceId) {
    return workspaceAction(ActionKind::workspaceDelete, repoOwner, repoName, workspaceId);
}

ActionRequest forkWorkspace(const std::string &repoOwner, const std::string &repoName, const std::string &workspaceId,
                            const std::optional<std::string> &name) {
    // Does not go through workspaceAction, because a fork also carries a name. The name is not
    // among the required keys, so it may be null, unlike the name of a created workspace.
    return makeRequest(ActionKind::workspaceFork, {{"repo_owner", repoOwner},
                                                   {"repo_name", repoName},
                                                   {"workspace_id", workspaceId},
                                                   {"name", optionalText(name)}});
}

ActionRequest createWorkspaceSnapshot(const std::string &repoOwner, const std::string &repoName,
                                      const std::string &workspaceId, const std::string &name) {
    // The name is a plain string here, since workspace_snapshot.create lists it as required.
    return makeRequest(
        ActionKind::workspaceSnapshotCreate,
        {{"repo_owner", repoOwner}, {"repo_name", repoName}, {"workspace_id", workspaceId}, {"name", name}});
}

ActionRequest deleteWorkspaceSnapshot(const std::string &repoOwner, const std::string &repoName,
                                      const std::string &snapshotId) {
    // Identified by the snapshot alone; the workspace it was taken from is not part of the
    // payload.
    return makeRequest(ActionKind::workspaceSnapshotDelete,
                       {{"repo_owner", repoOwner}, {"repo_name", repoName}, {"snapshot_id", snapshotId}});
}

ActionRequest runAction(ActionKind kind, const std::string &repoOwner, const std::string &repoName,
                        const std::string &runId) {
    // As in workspaceAction, the kind goes through unchecked; cancel, rerun and resume differ only
    // in it.
    return makeRequest(kind, {{"repo_owner", repoOwner}, {"repo_name", repoName}, {"run_id", runId}});
}

ActionRequest cancelRun(const std::string &repoOwner, const std::string &repoName, const std::string &runId) {
    return runAction(ActionKind::workflowRunCancel, repoOwner, repoName, runId);
}

ActionRequest rerunRun(const std::string &repoOwner, const std::string &repoName, const std::string &runId) {
    return runAction(ActionKind::workflowRunRerun, repoOwner, repoName, runId);
}

ActionRequest resumeRun(const std::string &repoOwner, const std::string &repoName, const std::string &runId) {
    return runAction(ActionKind::workflowRunResume, repoOwner, repoName, runId);
}

ActionRequest decideApproval(const std::string &repoOwner, const std::string &repoName, const std::string &approvalId,
                             const std::string &runId, const std::string &nodeId, std::optional<std::int64_t> iteration,
                             ApprovalDecisionToken decision, const std::optional<std::string> &note,
                             const std::optional<std::string> &reason) {
    // The required keys are the repository, approval_id and decision; run, node and iteration go
    // along as further members. An iteration of 0 is written as 0 and only an absent one as null.
    // The decision is copied into a std::string because a string_view does not convert to
    // PayloadValue implicitly. Note and reason are separate members, and either may be null
    // whatever the decision.
    return makeRequest(ActionKind::approvalDecide, {{"repo_owner", repoOwner},
                                                    {"repo_name", repoName},
                                                    {"approval_id", approvalId},
                                                    {"run_id", runId},
                                                    {"node_id", nodeId},
                                                    {"iteration", iteration ? PV(*iteration) : PV()},
                                                    {"decision", std::string(ApprovalDecisionTokens::text(decision))},
                                                    {"note", optionalText(note)},
                                                    {"reason", optionalText(reason)}});
}

ActionRequest createAgentSession(const std::string &repoOwner, const std::string &repoName, const std::string &title,
                                 const std::optional<std::string> &workspaceId,
                                 const std::optional<std::string> &runId) {
    // The workspace and the run are independent of each other: a session may name both, one or
    // neither, and each one left out is written as null.
    return makeRequest(ActionKind::agentSessionCreate, {{"repo_owner", repoOwner},
                                                        {"repo_name", repoName},
                                                        {"title", title},
                                                        {"workspace_id", optionalText(workspaceId)},
                                                        {"run_id", optionalText(runId)}});
}

ActionRequest deleteAgentSession(const std::string &repoOwner, const std::string &repoName,
                                 const std::string &sessionId) {
    return makeRequest(ActionKind::agentSessionDelete,
                       {{"repo_owner", repoOwner}, {"repo_name", repoName}, {"session_id", sessionId}});
}

ActionRequest appendAgentMessage(const std::string &repoOwner, const std::string &repoName,
                                 const std::string &sessionId, const std::string &role,
                                 const std::vector<AgentSessionPartPayload> &parts) {
    // Parts keep the order of the vector, as only object members are sorted. One part of type
    // "text" with content "hi" gives "parts":[{"content":"hi","type":"text"}]. The role is passed
    // on without a check against known roles.
    return makeRequest(ActionKind::agentSessionAppendMessage, {{"repo_owner", repoOwner},
                                                               {"repo_name", repoName},
                                                               {"session_id", sessionId},
                                                               {"role", role},
                                                               {"parts", parts}});
}

} // namespace ActionRequestFactory

} // namespace Quenlark
