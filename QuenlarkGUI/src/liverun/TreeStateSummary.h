#pragma once
// TreeStateSummary: what the live run tree takes from its nodes' states in
// one walk, each node's state read once: the failed-descendant index, the
// paths to running and to failed nodes (each such node with all its
// ancestors, which the tree opens by itself), and how many nodes carry no
// readable state. A plain value, built for one sequence number; the walk is
// linear in the nodes, however deep the tree.

#include "devtools/DevToolsNode.h"
#include "liverun/AncestorErrorIndex.h"

#include <cstdint>
#include <unordered_set>

namespace Quenlark {

struct TreeStateSummary {
    AncestorErrorIndex errorIndex;
    std::unordered_set<std::int64_t> runningPaths;
    std::unordered_set<std::int64_t> failedPaths;
    std::int64_t nodeCount = 0;
    std::int64_t missingStateCount = 0;

    static TreeStateSummary build(const DevToolsNode *root, std::int64_t seq);
};

} // namespace Quenlark
