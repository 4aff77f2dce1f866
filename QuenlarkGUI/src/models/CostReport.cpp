/*
 * Reads cost totals and their per-period batches, taking each value from a camel-case or a
 * snake-case key. The report decodes its own totals first and then hands the "byPeriod" list to
 * the batch decoder, with a path that names that key.
 */
#include "models/CostReport.h"

#include "models/KeyReads.h"

#include <nlohmann/json.hpp>

namespace Quenlark {

std::expected<CostPeriodBatch, DecodingError> CostPeriodBatch::decode(const nlohmann::json &json,
                                                                      const CodingPath &path) {
    auto made = KeyedContainer::make(json, path);
    // The one error passed on to the caller; the reads below fall back to defaults instead.
    if (!made)
        return std::unexpected(made.error());
    const KeyedContainer &c = *made;
    CostPeriodBatch batch;
    const nlohmann::json *label = c.find("label");
    // The type is checked first because get<std::string>() throws on a value that is not a string.
    if (label && label->is_string())
        batch.label = label->get<std::string>();
    batch.totalCostUSD = floatFromKeys(c, "totalCostUsd", "total_cost_usd");
    batch.inputCostUSD = floatFromKeys(c, "inputCostUsd", "input_cost_usd");
    batch.outputCostUSD = floatFromKeys(c, "outputCostUsd", "output_cost_usd");
    batch.runCount = firstLenientInt(c, {"runCount", "run_count"}).value_or(0);
    return batch;
}

std::expected<CostReport, DecodingError> CostReport::decode(const nlohmann::json &json, const CodingPath &path) {
    auto made = KeyedContainer::make(json, path);
    if (!made)
        return std::unexpected(made.error());
    const KeyedContainer &c = *made;
    CostReport report;
    report.totalCostUSD = floatFromKeys(c, "totalCostUsd", "total_cost_usd");
    report.inputCostUSD = floatFromKeys(c, "inputCostUsd", "input_cost_usd");
    report.outputCostUSD = floatFromKeys(c, "outputCostUsd", "output_cost_usd");
    report.runCount = firstLenientInt(c, {"runCount", "run_count"}).value_or(0);
    if (const nlohmann::json *periods = c.find("byPeriod")) {
        // A failed list read drops its error and leaves byPeriod empty, while the totals read
        // above are kept.
        if (auto batches = decodeModelList<CostPeriodBatch>(*periods, c.pathFor("byPeriod")))
            report.byPeriod = std::move(*batches);
    }
    return report;
}

} // namespace Quenlark
