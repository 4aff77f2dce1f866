#pragma once
// AncestorErrorIndex: for each node of a live run tree, how many nodes below
// it (at any depth) have failed, so a collapsed ancestor still shows the
// failure. A failed node is never counted on itself. A plain value, built
// for one sequence number.

#include "devtools/DevToolsNode.h"

#include <cstdint>
#include <unordered_map>
#include <unordered_set>

namespace Quenlark {

struct AncestorErrorIndex {
    std::unordered_set<std::int64_t> ancestorsWithFailedDescendants;
    std::unordered_map<std::int64_t, std::int64_t> failedDescendantCounts; // every entry at least 1
    std::int64_t cachedSeq = 0;

    static AncestorErrorIndex build(const DevToolsNode *root, std::int64_t seq);

    std::int64_t failedDescendantCount(std::int64_t nodeId) const {
        const auto it = failedDescendantCounts.find(nodeId);
        return it == failedDescendantCounts.end() ? 0 : it->second;
    }
};

} // namespace Quenlark
