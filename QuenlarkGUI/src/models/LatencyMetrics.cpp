/*
 * Reads latency statistics from JSON with two degrees of tolerance. The report takes its own
 * numbers with fallbacks, while a period batch is read strictly and passes its error up. The two
 * decoders meet at the period list: the report hands it to decodeModelList, which runs the batch
 * decoder on the elements in order.
 */
#include "models/LatencyMetrics.h"

#include "foundation/LenientJSON.h"
#include "models/KeyReads.h"

#include <nlohmann/json.hpp>

namespace Quenlark {

std::expected<LatencyPeriodBatch, DecodingError> LatencyPeriodBatch::decode(const nlohmann::json &json,
                                                                            const CodingPath &path) {
    auto made = KeyedContainer::make(json, path);
    if (!made)
        return std::unexpected(made.error());
    const KeyedContainer &c = *made;
    LatencyPeriodBatch batch;
    QLK_TRY_ASSIGN(batch.label, c.decodeString("label"));
    QLK_TRY_ASSIGN(batch.count, c.decodeInt("count"));
    QLK_TRY_ASSIGN(batch.meanMs, c.decodeDouble("meanMs"));
    QLK_TRY_ASSIGN(batch.p50Ms, c.decodeDouble("p50Ms"));
    QLK_TRY_ASSIGN(batch.p95Ms, c.decodeDouble("p95Ms"));
    return batch;
}

std::expected<LatencyMetrics, DecodingError> LatencyMetrics::decode(const nlohmann::json &json,
                                                                    const CodingPath &path) {
    auto made = KeyedContainer::make(json, path);
    if (!made)
        return std::unexpected(made.error());
    const KeyedContainer &c = *made;
    LatencyMetrics metrics;
    // The count has one spelling, unlike the durations below, which are looked up in camel case
    // and in snake case.
    metrics.count = decodeLenientInt(c, "count").value_or(0);
    metrics.meanMs = floatFromKeys(c, "meanMs", "mean_ms");
    metrics.minMs = floatFromKeys(c, "minMs", "min_ms");
    metrics.maxMs = floatFromKeys(c, "maxMs", "max_ms");
    metrics.p50Ms = floatFromKeys(c, "p50Ms", "p50_ms");
    metrics.p95Ms = floatFromKeys(c, "p95Ms", "p95_ms");
    // The error is dropped here on purpose of the report's tolerance. decodeModelList returns no
    // partial list, so two good batches followed by a bad one leave byPeriod empty, as does a
    // "byPeriod" that is not an array.
    if (const nlohmann::json *periods = c.find("byPeriod")) {
        if (auto batches = decodeModelList<LatencyPeriodBatch>(*periods, c.pathFor("byPeriod")))
            metrics.byPeriod = std::move(*batches);
    }
    return metrics;
}

} // namespace Quenlark
