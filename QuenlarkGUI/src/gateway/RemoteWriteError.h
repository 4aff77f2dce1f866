#pragma once
// RemoteWriteError: why a write of the remote road did not happen or did not
// succeed. The two contract cases (no approval row for the decided gate, no
// repository for the write) carry the action contract's own texts; a write
// that the remote provider submitted and that failed carries the provider's
// error text unchanged.

#include <cstdint>
#include <optional>
#include <string>

namespace Quenlark {

class RemoteWriteError {
public:
    enum class Kind { missingApprovalID, missingRepoContext, writeFailed };

    static RemoteWriteError missingApprovalID(std::string runId, std::string nodeId,
                                              std::optional<std::int64_t> iteration);
    static RemoteWriteError missingRepoContext();
    static RemoteWriteError writeFailed(std::string description);

    Kind kind() const { return m_kind; }
    // "missing approval_id for run <run> node <node>[ iteration <n>]",
    // "missing repo_owner/repo_name for remote write", or the provider's text.
    std::string description() const;

    friend bool operator==(const RemoteWriteError &, const RemoteWriteError &) = default;

private:
    Kind m_kind = Kind::missingRepoContext;
    std::string m_runId;
    std::string m_nodeId;
    std::optional<std::int64_t> m_iteration;
    std::string m_description;
};

} // namespace Quenlark
