#pragma once

// Cost totals in US dollars with their per-period batches (decode only). The
// keys end in "Usd"/"_usd" (a "totalCostUSD" key is not read). Never fails on
// content: missing or non-numeric values are 0, and a "byPeriod" list that
// cannot be read as a whole is empty.

#include "foundation/DecodingError.h"

#include <nlohmann/json_fwd.hpp>

#include <cstdint>
#include <expected>
#include <string>
#include <vector>

namespace Quenlark {

struct CostPeriodBatch {
    std::string label; // empty when missing or not a text
    double totalCostUSD = 0;
    double inputCostUSD = 0;
    double outputCostUSD = 0;
    std::int64_t runCount = 0;

    static std::expected<CostPeriodBatch, DecodingError> decode(const nlohmann::json &json,
                                                                const CodingPath &path = {});
    friend bool operator==(const CostPeriodBatch &, const CostPeriodBatch &) = default;
};

struct CostReport {
    double totalCostUSD = 0;
    double inputCostUSD = 0;
    double outputCostUSD = 0;
    std::int64_t runCount = 0;
    std::vector<CostPeriodBatch> byPeriod;

    static std::expected<CostReport, DecodingError> decode(const nlohmann::json &json, const CodingPath &path = {});
    friend bool operator==(const CostReport &, const CostReport &) = default;
};

} // namespace Quenlark
