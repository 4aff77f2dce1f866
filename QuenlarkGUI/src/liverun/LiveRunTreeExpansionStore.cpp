/*
 * Keeps two sets of node ids per run and lets a node be in at most one of them. Reads look a run
 * up without creating it, while writes create its entry on first use. expand(), collapse() and
 * expandAll() move ids between the sets and signal if something really changed; toggle() picks one
 * of the first two.
 */
#include "liverun/LiveRunTreeExpansionStore.h"

namespace Quenlark {

namespace {
// Static, so the reference handed out for an unknown run stays valid.
const LiveRunTreeExpansionStore::NodeIds &noIds() {
    static const LiveRunTreeExpansionStore::NodeIds empty;
    return empty;
}
} // namespace

const LiveRunTreeExpansionStore::NodeIds &LiveRunTreeExpansionStore::expandedIds(const RunId &runId) const {
    const auto it = runId ? m_runs.find(*runId) : m_runs.end();
    return it == m_runs.end() ? noIds() : it->second.expanded;
}

const LiveRunTreeExpansionStore::NodeIds &LiveRunTreeExpansionStore::userCollapsedIds(const RunId &runId) const {
    const auto it = runId ? m_runs.find(*runId) : m_runs.end();
    return it == m_runs.end() ? noIds() : it->second.userCollapsed;
}

void LiveRunTreeExpansionStore::toggle(std::int64_t nodeId, const RunId &runId) {
    if (!runId)
        return;
    if (isExpanded(nodeId, runId))
        collapse(nodeId, runId);
    else
        expand(nodeId, runId);
}

void LiveRunTreeExpansionStore::expand(std::int64_t nodeId, const RunId &runId) {
    if (!runId)
        return;
    RunSets &sets = m_runs[*runId];
    const bool added = sets.expanded.insert(nodeId).second;
    // The single | runs both sides; with || a fresh insert would skip the erase and leave the node
    // in both sets.
    if (added | (sets.userCollapsed.erase(nodeId) > 0))
        announce(*runId);
}

void LiveRunTreeExpansionStore::collapse(std::int64_t nodeId, const RunId &runId) {
    if (!runId)
        return;
    RunSets &sets = m_runs[*runId];
    const bool removed = sets.expanded.erase(nodeId) > 0;
    if (removed | sets.userCollapsed.insert(nodeId).second)
        announce(*runId);
}

void LiveRunTreeExpansionStore::expandAll(const NodeIds &nodeIds, const RunId &runId) {
    if (!runId || nodeIds.empty())
        return;
    RunSets &sets = m_runs[*runId];
    // Gathered over the loop so a whole batch gives one signal.
    bool changed = false;
    for (const std::int64_t id : nodeIds) {
        changed |= sets.expanded.insert(id).second;
        changed |= sets.userCollapsed.erase(id) > 0;
    }
    if (changed)
        announce(*runId);
}

} // namespace Quenlark
