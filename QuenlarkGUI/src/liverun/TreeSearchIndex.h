#pragma once
// TreeSearchIndex: the nodes of a live run tree that match the search text.
// A node matches when its name, its type word or its task's node id, label or
// agent contains the query, compared lower-cased and in NFC (so accents stay
// significant and composed and decomposed forms are equal). Every node is
// searched, collapsed subtrees included; ancestors of a match are not added.
// A plain value.

#include "devtools/DevToolsNode.h"

#include <cstdint>
#include <string>
#include <unordered_set>

namespace Quenlark {

struct TreeSearchIndex {
    std::unordered_set<std::int64_t> matchedIds;
    std::string query; // as typed

    // No tree or an empty query: nothing matched. Blanks are searched as text.
    static TreeSearchIndex build(const DevToolsNode *root, const std::string &query);

    // A query is set and the node does not match.
    bool isDimmed(std::int64_t nodeId) const { return !query.empty() && !matchedIds.contains(nodeId); }
    // No query, or the node matches.
    bool isMatch(std::int64_t nodeId) const { return query.empty() || matchedIds.contains(nodeId); }
};

} // namespace Quenlark
