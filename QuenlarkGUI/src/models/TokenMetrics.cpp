/*
 * Reads token totals and their per-period batches, taking each count under a camelCase or
 * snake_case key. Counts come from lenient reads that give a value or nothing, so a fallback is
 * supplied on the spot. The one error that either decode returns comes from opening the JSON value
 * as a keyed container; errors from the batch list are dropped.
 */
#include "models/TokenMetrics.h"

#include "models/KeyReads.h"

#include <nlohmann/json.hpp>

namespace Quenlark {

namespace {

// The label of a period batch: a text, else the empty text.
std::string labelText(const KeyedContainer &container) {
    // The type is checked before the read, because get would throw on a value that is not a text.
    const nlohmann::json *label = container.find("label");
    return label && label->is_string() ? label->get<std::string>() : std::string();
}

} // namespace

std::expected<TokenPeriodBatch, DecodingError> TokenPeriodBatch::decode(const nlohmann::json &json,
                                                                        const CodingPath &path) {
    auto made = KeyedContainer::make(json, path);
    if (!made)
        return std::unexpected(made.error());
    const KeyedContainer &c = *made;
    TokenPeriodBatch batch;
    batch.label = labelText(c);
    batch.inputTokens = firstLenientInt64(c, {"inputTokens", "input_tokens"}).value_or(0);
    batch.outputTokens = firstLenientInt64(c, {"outputTokens", "output_tokens"}).value_or(0);
    batch.cacheReadTokens = firstLenientInt64(c, {"cacheReadTokens", "cache_read_tokens"}).value_or(0);
    batch.cacheWriteTokens = firstLenientInt64(c, {"cacheWriteTokens", "cache_write_tokens"}).value_or(0);
    return batch;
}

std::expected<TokenMetrics, DecodingError> TokenMetrics::decode(const nlohmann::json &json, const CodingPath &path) {
    auto made = KeyedContainer::make(json, path);
    if (!made)
        return std::unexpected(made.error());
    const KeyedContainer &c = *made;
    TokenMetrics metrics;
    // Input and output must be read before the total, whose default is computed from them.
    metrics.totalInputTokens = firstLenientInt64(c, {"totalInputTokens", "total_input_tokens"}).value_or(0);
    metrics.totalOutputTokens = firstLenientInt64(c, {"totalOutputTokens", "total_output_tokens"}).value_or(0);
    // A given total wins even when it differs from the sum. Input 100 and output 20 give 120
    // without a total, but a given 500 stays 500.
    metrics.totalTokens = firstLenientInt64(c, {"totalTokens", "total_tokens"})
                              .value_or(saturatingAdd(metrics.totalInputTokens, metrics.totalOutputTokens));
    metrics.cacheReadTokens = firstLenientInt64(c, {"cacheReadTokens", "cache_read_tokens"}).value_or(0);
    metrics.cacheWriteTokens = firstLenientInt64(c, {"cacheWriteTokens", "cache_write_tokens"}).value_or(0);
    if (const nlohmann::json *periods = c.find("byPeriod")) {
        // The error is dropped on purpose of the fallback: one batch that is not an object leaves
        // the whole list empty, while the totals read above are kept.
        if (auto batches = decodeModelList<TokenPeriodBatch>(*periods, c.pathFor("byPeriod")))
            metrics.byPeriod = std::move(*batches);
    }
    return metrics;
}

} // namespace Quenlark
