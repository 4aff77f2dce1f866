/*
 * Collects the ids of matching nodes in one walk over the whole tree. Query and node texts go
 * through the same folding, so a plain byte search is enough to compare them.
 */
#include "liverun/TreeSearchIndex.h"

#include "foundation/UnicodeText.h"
#include "liverun/TreeNodeState.h"
#include "liverun/TreeWalk.h"

namespace Quenlark {

namespace {

std::string folded(std::string_view text) { return canonicalComposition(lowercased(text)); }

// The needle must be folded already; only the text is folded here.
bool contains(std::string_view text, const std::string &needle) {
    return folded(text).find(needle) != std::string::npos;
}

bool matches(const DevToolsNode &node, const std::string &needle) {
    if (contains(node.name, needle))
        return true;
    if (const auto word = nodeTypeSearchName(node.type); !word.empty() && contains(word, needle))
        return true;
    // Name and type word apply to any node, the remaining fields only to one with a task.
    if (!node.task)
        return false;
    return contains(node.task->nodeId, needle) || (node.task->label && contains(*node.task->label, needle)) ||
           (node.task->agent && contains(*node.task->agent, needle));
}

} // namespace

TreeSearchIndex TreeSearchIndex::build(const DevToolsNode *root, const std::string &query) {
    TreeSearchIndex index;
    index.query = query;
    if (!root || query.empty())
        return index;
    // Folded once, ahead of the walk, rather than again for every node.
    const std::string needle = folded(query);
    walkTree(root, [&](const DevToolsNode &node, const std::vector<std::int64_t> &) {
        if (matches(node, needle))
            index.matchedIds.insert(node.id);
    });
    return index;
}

} // namespace Quenlark
