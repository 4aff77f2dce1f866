#pragma once

// Latency statistics with their per-period batches (decode only). The report
// never fails on content (missing or non-numeric values are 0; a numeric text
// is not read); its period batches are strict, and one bad batch empties the
// whole "byPeriod" list while the totals keep their values.

#include "foundation/DecodingError.h"

#include <nlohmann/json_fwd.hpp>

#include <cstdint>
#include <expected>
#include <string>
#include <vector>

namespace Quenlark {

struct LatencyPeriodBatch {
    std::string label;
    std::int64_t count = 0;
    double meanMs = 0;
    double p50Ms = 0;
    double p95Ms = 0;

    static std::expected<LatencyPeriodBatch, DecodingError> decode(const nlohmann::json &json,
                                                                   const CodingPath &path = {});
    friend bool operator==(const LatencyPeriodBatch &, const LatencyPeriodBatch &) = default;
};

struct LatencyMetrics {
    std::int64_t count = 0;
    double meanMs = 0;
    double minMs = 0;
    double maxMs = 0;
    double p50Ms = 0;
    double p95Ms = 0;
    std::vector<LatencyPeriodBatch> byPeriod;

    static std::expected<LatencyMetrics, DecodingError> decode(const nlohmann::json &json, const CodingPath &path = {});
    friend bool operator==(const LatencyMetrics &, const LatencyMetrics &) = default;
};

} // namespace Quenlark
