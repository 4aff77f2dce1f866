/*
 * Converts the metrics filter to and from JSON, using the same six keys in both directions. The
 * fields are read independently, so a missing one stays absent and encode() leaves its key out
 * again.
 */
#include "models/MetricsFilter.h"

#include "models/KeyReads.h"

#include <nlohmann/json.hpp>

namespace Quenlark {

std::expected<MetricsFilter, DecodingError> MetricsFilter::decode(const nlohmann::json &json, const CodingPath &path) {
    auto made = KeyedContainer::make(json, path);
    if (!made)
        return std::unexpected(made.error());
    const KeyedContainer &c = *made;
    MetricsFilter filter;
    QLK_TRY_ASSIGN(filter.workflowPath, c.decodeStringIfPresent("workflowPath"));
    QLK_TRY_ASSIGN(filter.runId, c.decodeStringIfPresent("runId"));
    QLK_TRY_ASSIGN(filter.nodeId, c.decodeStringIfPresent("nodeId"));
    QLK_TRY_ASSIGN(filter.startMs, c.decodeInt64IfPresent("startMs"));
    QLK_TRY_ASSIGN(filter.endMs, c.decodeInt64IfPresent("endMs"));
    QLK_TRY_ASSIGN(filter.groupBy, c.decodeStringIfPresent("groupBy"));
    return filter;
}

nlohmann::json MetricsFilter::encode() const {
    // Starts as an explicit object because a default-made nlohmann::json is null, and a filter
    // without fields would otherwise be sent as null instead of {}.
    nlohmann::json out = nlohmann::json::object();
    putIfPresent(out, "workflowPath", workflowPath);
    putIfPresent(out, "runId", runId);
    putIfPresent(out, "nodeId", nodeId);
    putIfPresent(out, "startMs", startMs);
    putIfPresent(out, "endMs", endMs);
    putIfPresent(out, "groupBy", groupBy);
    return out;
}

} // namespace Quenlark
