#pragma once

// The "filters" argument of the gateway's token, latency and cost requests.
// Every field is optional; encoding writes only the present ones, so an empty
// filter is the empty JSON object. Decoding is strict (a text "startMs" fails).

#include "foundation/DecodingError.h"

#include <nlohmann/json_fwd.hpp>

#include <cstdint>
#include <expected>
#include <optional>
#include <string>

namespace Quenlark {

struct MetricsFilter {
    std::optional<std::string> workflowPath;
    std::optional<std::string> runId;
    std::optional<std::string> nodeId;
    std::optional<std::int64_t> startMs;
    std::optional<std::int64_t> endMs;
    std::optional<std::string> groupBy;

    static std::expected<MetricsFilter, DecodingError> decode(const nlohmann::json &json, const CodingPath &path = {});
    nlohmann::json encode() const;

    friend bool operator==(const MetricsFilter &, const MetricsFilter &) = default;
};

} // namespace Quenlark
