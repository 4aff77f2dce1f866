#pragma once

// The run started by triggering a repository workflow. Every field optional.
// The hosted-repository tool's snake_case keys only, each read once with its
// declared JSON type: a missing optional key or null is absent; a value of
// another type (a text id, a number name) fails the record.

#include "foundation/DecodingError.h"

#include <nlohmann/json_fwd.hpp>

#include <cstdint>
#include <expected>
#include <optional>
#include <string>
#include <vector>

namespace Quenlark {

struct PelloryWorkflowRun {
    std::optional<std::int64_t> id;
    std::optional<std::int64_t> workflowDefinitionID;
    std::optional<std::string> status;
    std::optional<std::string> triggerEvent;
    std::optional<std::string> triggerRef;
    std::optional<std::string> triggerCommitSHA;
    std::optional<std::string> startedAt;
    std::optional<std::string> completedAt;
    std::optional<std::string> sessionID;
    std::optional<std::vector<std::string>> steps;

    static std::expected<PelloryWorkflowRun, DecodingError> decode(const nlohmann::json &json,
                                                                   const CodingPath &path = {});
    nlohmann::json encode() const;

    friend bool operator==(const PelloryWorkflowRun &, const PelloryWorkflowRun &) = default;
};

} // namespace Quenlark
