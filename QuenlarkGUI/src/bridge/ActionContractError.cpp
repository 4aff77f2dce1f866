/*
 * Builds the two errors that stop a remote write from being made and turns either into one line of
 * text from the fields its factory filled in.
 */
#include "bridge/ActionContractError.h"

namespace Quenlark {

ActionContractError ActionContractError::missingApprovalID(std::string runId, std::string nodeId,
                                                           std::optional<std::int64_t> iteration) {
    ActionContractError error;
    error.m_kind = Kind::missingApprovalID;
    error.m_runId = std::move(runId);
    error.m_nodeId = std::move(nodeId);
    error.m_iteration = iteration;
    return error;
}

// The member defaults already describe this case: m_kind starts as missingRepoContext.
ActionContractError ActionContractError::missingRepoContext() { return {}; }

std::string ActionContractError::description() const {
    if (m_kind == Kind::missingRepoContext)
        return "missing repo_owner/repo_name for remote write";
    // The iteration is tested for presence, not value: 0 still gives "missing approval_id for run
    // r1 node gate iteration 0".
    std::string text = "missing approval_id for run " + m_runId + " node " + m_nodeId;
    if (m_iteration)
        text += " iteration " + std::to_string(*m_iteration);
    return text;
}

} // namespace Quenlark
