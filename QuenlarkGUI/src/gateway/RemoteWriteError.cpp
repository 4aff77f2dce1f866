#include "gateway/RemoteWriteError.h"

namespace Quenlark {

RemoteWriteError RemoteWriteError::missingApprovalID(std::string runId, std::string nodeId,
                                                     std::optional<std::int64_t> iteration) {
    RemoteWriteError error;
    error.m_kind = Kind::missingApprovalID;
    error.m_runId = std::move(runId);
    error.m_nodeId = std::move(nodeId);
    error.m_iteration = iteration;
    return error;
}

RemoteWriteError RemoteWriteError::missingRepoContext() { return RemoteWriteError(); }

RemoteWriteError RemoteWriteError::writeFailed(std::string description) {
    RemoteWriteError error;
    error.m_kind = Kind::writeFailed;
    error.m_description = std::move(description);
    return error;
}

std::string RemoteWriteError::description() const {
    switch (m_kind) {
    case Kind::missingApprovalID: {
        std::string text = "missing approval_id for run " + m_runId + " node " + m_nodeId;
        if (m_iteration)
            text += " iteration " + std::to_string(*m_iteration);
        return text;
    }
    case Kind::missingRepoContext: return "missing repo_owner/repo_name for remote write";
    case Kind::writeFailed: return m_description;
    }
    return m_description;
}

} // namespace Quenlark
