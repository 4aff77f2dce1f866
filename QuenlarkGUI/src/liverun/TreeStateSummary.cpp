#include "liverun/TreeStateSummary.h"

#include "liverun/TreeNodeState.h"

#include <vector>

namespace Quenlark {

namespace {

// One node on the walk's stack; the frames below it are its ancestors.
struct Frame {
    const DevToolsNode *node;
    std::size_t nextChild = 0;
    std::int64_t failedBelow = 0;
    bool failed = false;
    // Its id is in the path set already, and so are its ancestors'.
    bool onRunningPath = false;
    bool onFailedPath = false;
};

// Adds the top node and its ancestors to a path set, stopping at the first
// frame already on it (its ancestors are too). Frames, not ids, say what was
// added, so a tree that repeats an id still opens every path.
void addPath(std::vector<Frame> &stack, bool Frame::*onPath, std::unordered_set<std::int64_t> &path) {
    for (auto frame = stack.rbegin(); frame != stack.rend() && !((*frame).*onPath); ++frame) {
        (*frame).*onPath = true;
        path.insert(frame->node->id);
    }
}

} // namespace

TreeStateSummary TreeStateSummary::build(const DevToolsNode *root, std::int64_t seq) {
    TreeStateSummary summary;
    summary.errorIndex.cachedSeq = seq;
    if (!root)
        return summary;
    std::vector<Frame> stack;
    auto enter = [&](const DevToolsNode &node) {
        ++summary.nodeCount;
        const TreeNodeState state = treeState(node);
        stack.push_back({&node});
        stack.back().failed = state == TreeNodeState::failed;
        if (state == TreeNodeState::running)
            addPath(stack, &Frame::onRunningPath, summary.runningPaths);
        else if (state == TreeNodeState::failed)
            addPath(stack, &Frame::onFailedPath, summary.failedPaths);
        else if (state == TreeNodeState::unknown)
            ++summary.missingStateCount;
    };
    enter(*root);
    while (!stack.empty()) {
        Frame &top = stack.back();
        if (top.nextChild < top.node->children.size()) {
            const DevToolsNode &child = *top.node->children[top.nextChild++];
            enter(child); // may move the stack: `top` is not used after it
            continue;
        }
        // Leaving a node: its failed descendants are all counted.
        const Frame done = top;
        stack.pop_back();
        if (done.failedBelow > 0) {
            summary.errorIndex.ancestorsWithFailedDescendants.insert(done.node->id);
            // A repeated id sums the failures under each of its places.
            summary.errorIndex.failedDescendantCounts[done.node->id] += done.failedBelow;
        }
        if (!stack.empty())
            stack.back().failedBelow += done.failedBelow + (done.failed ? 1 : 0);
    }
    return summary;
}

} // namespace Quenlark
