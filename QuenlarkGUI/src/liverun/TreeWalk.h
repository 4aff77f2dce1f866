#pragma once
// Pre-order walks of a node tree without recursion (trees grown by deltas
// have no depth bound), the root first and children in child order. The
// visitor gets each node and the ids of its ancestors, root first.

#include "devtools/DevToolsNode.h"

#include <cstdint>
#include <utility>
#include <vector>

namespace Quenlark {

template <typename Visit> void walkTree(const DevToolsNode *root, Visit &&visit) {
    if (!root)
        return;
    std::vector<std::int64_t> ancestors;
    // (node, index of its next child); a node is visited when pushed.
    std::vector<std::pair<const DevToolsNode *, std::size_t>> stack;
    visit(*root, ancestors);
    stack.emplace_back(root, 0);
    while (!stack.empty()) {
        auto &[node, next] = stack.back();
        if (next == node->children.size()) {
            stack.pop_back();
            if (!ancestors.empty())
                ancestors.pop_back();
            continue;
        }
        const DevToolsNode *child = node->children[next++].get();
        ancestors.push_back(node->id);
        visit(*child, ancestors);
        stack.emplace_back(child, 0);
    }
}

} // namespace Quenlark
