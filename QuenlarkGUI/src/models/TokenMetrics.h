#pragma once

// Token usage totals with their per-period batches (decode only). Never fails
// on content: a missing or unreadable count is 0, the total defaults to the
// saturated sum of input and output tokens, and a "byPeriod" list that cannot
// be read as a whole is empty. Only a reply that is not a JSON object fails.

#include "foundation/DecodingError.h"

#include <nlohmann/json_fwd.hpp>

#include <cstdint>
#include <expected>
#include <string>
#include <vector>

namespace Quenlark {

struct TokenPeriodBatch {
    std::string label; // empty when missing or not a text
    std::int64_t inputTokens = 0;
    std::int64_t outputTokens = 0;
    std::int64_t cacheReadTokens = 0;
    std::int64_t cacheWriteTokens = 0;

    static std::expected<TokenPeriodBatch, DecodingError> decode(const nlohmann::json &json,
                                                                 const CodingPath &path = {});
    friend bool operator==(const TokenPeriodBatch &, const TokenPeriodBatch &) = default;
};

struct TokenMetrics {
    std::int64_t totalInputTokens = 0;
    std::int64_t totalOutputTokens = 0;
    std::int64_t totalTokens = 0;
    std::int64_t cacheReadTokens = 0;
    std::int64_t cacheWriteTokens = 0;
    std::vector<TokenPeriodBatch> byPeriod;

    static std::expected<TokenMetrics, DecodingError> decode(const nlohmann::json &json, const CodingPath &path = {});
    friend bool operator==(const TokenMetrics &, const TokenMetrics &) = default;
};

} // namespace Quenlark
