#pragma once
// TreeStateSummary: what the live run tree takes from its nodes' states in
// one walk, each node's state read once: the failed-descendant index, the
// paths to running and to failed nodes (each such node with all its
// ancestors, which the tree opens by itself), and how many nodes carry no
// readable state. A plain value, built for one sequence number; the walk is
// linear in the nodes, however deep the tree.
//
// Built `forEdits`, the walk also keeps what an edit in place needs (each
// node's state and parent, the running nodes below it), so that a node whose
// props changed is restated in proportion to its depth rather than the tree
// walked again; that costs the walk a map of every node, so a tree seen once
// (a snapshot, a scrubbed frame) is walked without it. A tree that repeats an
// id is not kept so (`editable` false): walk it again.

#include "devtools/DevToolsNode.h"
#include "liverun/AncestorErrorIndex.h"
#include "liverun/TreeNodeState.h"

#include <cstdint>
#include <unordered_map>
#include <unordered_set>
#include <vector>

namespace Quenlark {

struct TreeStateSummary {
    AncestorErrorIndex errorIndex;
    std::unordered_set<std::int64_t> runningPaths;
    std::unordered_set<std::int64_t> failedPaths;
    std::int64_t nodeCount = 0;
    std::int64_t missingStateCount = 0;

    struct NodeFacts {
        const DevToolsNode *node = nullptr;
        const DevToolsNode *parent = nullptr; // none for the root
        TreeNodeState state = TreeNodeState::unknown;
        std::int64_t runningBelow = 0; // running nodes under it, at any depth
    };
    bool editable = false; // built for edits, and no id repeated
    std::unordered_map<std::int64_t, NodeFacts> facts;

    static TreeStateSummary build(const DevToolsNode *root, std::int64_t seq, bool forEdits = false);

    // The node's props were edited in place (the tree's shape unchanged): its
    // state is read again and the counts and paths follow. Ids that came onto
    // the running or failed paths are added to `newlyOnPath`, ids whose
    // failure count moved to `countMoved`. False for a node not known here,
    // or when not `editable`: walk the tree again.
    bool restate(std::int64_t id, std::vector<std::int64_t> &newlyOnPath, std::vector<std::int64_t> &countMoved);
};

} // namespace Quenlark
