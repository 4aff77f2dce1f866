#pragma once
// ActionContractError: why a remote write could not be built: no approval row
// for the decided gate, or no repository for the write.

#include <cstdint>
#include <optional>
#include <string>

namespace Quenlark {

class ActionContractError {
public:
    enum class Kind { missingApprovalID, missingRepoContext };

    static ActionContractError missingApprovalID(std::string runId, std::string nodeId,
                                                 std::optional<std::int64_t> iteration);
    static ActionContractError missingRepoContext();

    Kind kind() const { return m_kind; }
    // "missing approval_id for run <run> node <node>[ iteration <n>]" or
    // "missing repo_owner/repo_name for remote write".
    std::string description() const;

    friend bool operator==(const ActionContractError &, const ActionContractError &) = default;

private:
    Kind m_kind = Kind::missingRepoContext;
    std::string m_runId;
    std::string m_nodeId;
    std::optional<std::int64_t> m_iteration;
};

} // namespace Quenlark
