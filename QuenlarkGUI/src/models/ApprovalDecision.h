#pragma once

// One decided approval gate of the decision history. Read like Approval, but
// "id" is required (no built identity) and a missing request time stays
// absent. The decision text from "action", "decision" or "status" is reduced to
// one of "approved", "denied", "pending", "unknown". Identity: id.

#include "foundation/DecodingError.h"

#include <nlohmann/json_fwd.hpp>

#include <cstdint>
#include <expected>
#include <optional>
#include <string>
#include <string_view>

namespace Quenlark {

struct ApprovalDecision {
    std::string id;
    std::string runId;
    std::string nodeId;
    std::optional<std::int64_t> iteration;
    std::string action = "pending";
    std::optional<std::string> note;
    std::optional<std::string> reason;
    std::optional<std::int64_t> resolvedAt;
    std::optional<std::string> resolvedBy;
    std::optional<std::string> workflowPath;
    std::optional<std::string> gate;
    std::optional<std::string> payload;
    std::optional<std::int64_t> requestedAt;
    std::optional<std::string> source;

    static std::expected<ApprovalDecision, DecodingError> decode(const nlohmann::json &json,
                                                                 const CodingPath &path = {});
    nlohmann::json encode() const;

    friend bool operator==(const ApprovalDecision &, const ApprovalDecision &) = default;
};

// Trimmed and lower-cased: "approve"/"approved" give "approved", "deny"/"denied"
// give "denied", the waiting forms, the empty text and no text give "pending",
// anything else "unknown".
std::string normalizeApprovalAction(const std::optional<std::string_view> &text);

} // namespace Quenlark
