#include "liverun/AncestorErrorIndex.h"

#include "liverun/TreeNodeState.h"
#include "liverun/TreeWalk.h"

namespace Quenlark {

AncestorErrorIndex AncestorErrorIndex::build(const DevToolsNode *root, std::int64_t seq) {
    AncestorErrorIndex index;
    index.cachedSeq = seq;
    walkTree(root, [&](const DevToolsNode &node, const std::vector<std::int64_t> &ancestors) {
        if (ancestors.empty() || treeState(node) != TreeNodeState::failed)
            return;
        for (const std::int64_t id : ancestors) {
            index.ancestorsWithFailedDescendants.insert(id);
            ++index.failedDescendantCounts[id];
        }
    });
    return index;
}

} // namespace Quenlark
