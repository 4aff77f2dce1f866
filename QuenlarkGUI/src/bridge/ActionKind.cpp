/*
 * Ties each remote write action to its wire name and required payload keys through one fixed
 * table. Lookups by kind index the table with the enum's value, the lookup by name scans it, and
 * the list of cases is copied out of it. A new action therefore needs an enum value, a row at the
 * same position and a larger array size.
 */
#include "bridge/ActionKind.h"

#include <map>

namespace Quenlark {

namespace ActionKinds {

namespace {

struct KindInfo {
    ActionKind kind;
    std::string_view wireName;
    std::set<std::string> required;
};

// Rows must stand in the enum's declaration order: approvalDecide has the value 10 and sits at
// index 10. A row out of place would give a kind another action's wire name and keys. The table is
// a function-local static, so references into it stay valid after the call.
const std::array<KindInfo, 14> &table() {
    static const std::array<KindInfo, 14> kinds{{
        {ActionKind::workspaceCreate, "workspace.create", {"repo_owner", "repo_name", "name"}},
        {ActionKind::workspaceSuspend, "workspace.suspend", {"repo_owner", "repo_name", "workspace_id"}},
        {ActionKind::workspaceResume, "workspace.resume", {"repo_owner", "repo_name", "workspace_id"}},
        {ActionKind::workspaceDelete, "workspace.delete", {"repo_owner", "repo_name", "workspace_id"}},
        {ActionKind::workspaceFork, "workspace.fork", {"repo_owner", "repo_name", "workspace_id"}},
        {ActionKind::workspaceSnapshotCreate,
         "workspace_snapshot.create",
         {"repo_owner", "repo_name", "workspace_id", "name"}},
        {ActionKind::workspaceSnapshotDelete, "workspace_snapshot.delete", {"repo_owner", "repo_name", "snapshot_id"}},
        {ActionKind::workflowRunCancel, "workflow_run.cancel", {"repo_owner", "repo_name", "run_id"}},
        {ActionKind::workflowRunRerun, "workflow_run.rerun", {"repo_owner", "repo_name", "run_id"}},
        {ActionKind::workflowRunResume, "workflow_run.resume", {"repo_owner", "repo_name", "run_id"}},
        {ActionKind::approvalDecide, "approval.decide", {"repo_owner", "repo_name", "approval_id", "decision"}},
        {ActionKind::agentSessionCreate, "agent_session.create", {"repo_owner", "repo_name", "title"}},
        {ActionKind::agentSessionDelete, "agent_session.delete", {"repo_owner", "repo_name", "session_id"}},
        {ActionKind::agentSessionAppendMessage,
         "agent_session.append_message",
         {"repo_owner", "repo_name", "session_id", "role", "parts"}},
    }};
    return kinds;
}

} // namespace

const std::array<ActionKind, 14> &allCases() {
    static const std::array<ActionKind, 14> cases = [] {
        std::array<ActionKind, 14> out{};
        for (std::size_t i = 0; i < out.size(); ++i)
            out[i] = table()[i].kind;
        return out;
    }();
    return cases;
}

// The view points at a string literal, so callers may keep it.
std::string_view rawValue(ActionKind kind) { return table()[static_cast<std::size_t>(kind)].wireName; }

std::optional<ActionKind> fromRawValue(std::string_view text) {
    // Compares whole names exactly; "Workspace.Create" matches no row and ends in nullopt.
    for (const auto &info : table())
        if (info.wireName == text)
            return info.kind;
    return std::nullopt;
}

const std::set<std::string> &requiredPayloadKeys(ActionKind kind) {
    return table()[static_cast<std::size_t>(kind)].required;
}

} // namespace ActionKinds

} // namespace Quenlark
