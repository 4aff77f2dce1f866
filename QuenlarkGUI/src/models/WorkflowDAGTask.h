#pragma once

// One task (node) of a workflow graph. Identity: nodeId + ":" + iteration
// (0 when absent). Decoded from a bare identifier text or from an object in
// any of the engine's key dialects (35 keys); written with its field names.

#include "foundation/DecodingError.h"

#include <nlohmann/json_fwd.hpp>

#include <cstdint>
#include <expected>
#include <optional>
#include <string>
#include <vector>

namespace Quenlark {

struct WorkflowDAGTask {
    std::string nodeId; // never blank
    std::optional<std::int64_t> ordinal;
    std::optional<std::int64_t> iteration;
    std::optional<std::string> outputTableName;
    std::optional<bool> needsApproval;
    std::optional<std::string> approvalMode;
    std::optional<std::int64_t> retries;
    std::optional<std::int64_t> timeoutMs;
    std::optional<std::int64_t> heartbeatTimeoutMs;
    std::optional<bool> continueOnFail;
    std::optional<std::string> prompt;
    std::optional<std::string> parallelGroupId;

    std::string id() const;

    // Fails with data corrupted "Workflow DAG node is missing an identifier"
    // when no identifier can be read; every other field is lenient.
    static std::expected<WorkflowDAGTask, DecodingError> decode(const nlohmann::json &json,
                                                                const CodingPath &path = {});
    nlohmann::json encode() const;

    friend bool operator==(const WorkflowDAGTask &, const WorkflowDAGTask &) = default;
};

// Sorts in place, stably: by ordinal ascending (a missing one counts as the
// largest, tying with it), then by nodeId in ascending text order.
void sortWorkflowDAGTasks(std::vector<WorkflowDAGTask> &tasks);

} // namespace Quenlark
