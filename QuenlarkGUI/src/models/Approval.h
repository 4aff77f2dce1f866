#pragma once

// One approval gate that waits for a decision (the pending list) or has been
// decided. Decoding reads camelCase, snake_case and older keys, integers given
// as decimal text, and builds the identity "runId:nodeId:iteration" when the
// reply has no "id"; times are integer milliseconds only. Encoding writes the
// camelCase keys only. Identity: id.

#include "foundation/DecodingError.h"

#include <nlohmann/json_fwd.hpp>

#include <cstdint>
#include <expected>
#include <optional>
#include <string>

namespace Quenlark {

struct Approval {
    std::string id;
    std::string runId;
    std::string nodeId;
    std::optional<std::int64_t> iteration;
    std::optional<std::string> workflowPath;
    std::optional<std::string> gate;
    std::string status = "pending"; // as read: no trimming, no case change
    std::optional<std::string> payload;
    std::int64_t requestedAt = 0; // milliseconds since 1970
    std::optional<std::int64_t> resolvedAt;
    std::optional<std::string> resolvedBy;
    std::optional<std::string> source;

    // A record without any request-time key gets the current time as
    // requestedAt, so two decodings of the same JSON may differ there.
    static std::expected<Approval, DecodingError> decode(const nlohmann::json &json, const CodingPath &path = {});
    nlohmann::json encode() const;

    // How long the gate has waited at `nowMs`, as durationLabel gives it.
    std::string waitTimeLabel(std::int64_t nowMs) const;
    std::string waitTimeLabel() const;
    // source, trimmed and lower-cased, is "synthetic".
    bool isSynthetic() const;
    // status, trimmed, lower-cased, "_" and " " as "-", is empty or a waiting form.
    bool isPending() const;

    friend bool operator==(const Approval &, const Approval &) = default;
};

} // namespace Quenlark
