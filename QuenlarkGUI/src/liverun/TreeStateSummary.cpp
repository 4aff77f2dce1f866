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
    std::int64_t runningBelow = 0;
    bool failed = false;
    bool running = false;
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

TreeStateSummary TreeStateSummary::build(const DevToolsNode *root, std::int64_t seq, bool forEdits) {
    TreeStateSummary summary;
    summary.errorIndex.cachedSeq = seq;
    if (!root)
        return summary;
    std::vector<Frame> stack;
    summary.editable = forEdits;
    auto enter = [&](const DevToolsNode &node) {
        ++summary.nodeCount;
        const TreeNodeState state = treeState(node);
        if (summary.editable &&
            !summary.facts.try_emplace(node.id, NodeFacts{&node, stack.empty() ? nullptr : stack.back().node, state})
                 .second) {
            summary.editable = false;
            summary.facts.clear();
        }
        stack.push_back({&node});
        stack.back().failed = state == TreeNodeState::failed;
        stack.back().running = state == TreeNodeState::running;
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
        if (summary.editable && done.runningBelow > 0)
            summary.facts[done.node->id].runningBelow = done.runningBelow;
        if (!stack.empty()) {
            stack.back().failedBelow += done.failedBelow + (done.failed ? 1 : 0);
            stack.back().runningBelow += done.runningBelow + (done.running ? 1 : 0);
        }
    }
    return summary;
}

bool TreeStateSummary::restate(std::int64_t id, std::vector<std::int64_t> &newlyOnPath,
                               std::vector<std::int64_t> &countMoved) {
    if (!editable)
        return false;
    const auto it = facts.find(id);
    if (it == facts.end())
        return false;
    NodeFacts &facts0 = it->second;
    const TreeNodeState was = facts0.state;
    const TreeNodeState now = treeState(*facts0.node);
    if (now == was)
        return true;
    facts0.state = now;
    missingStateCount += (now == TreeNodeState::unknown) - (was == TreeNodeState::unknown);
    const int running = (now == TreeNodeState::running) - (was == TreeNodeState::running);
    const int failed = (now == TreeNodeState::failed) - (was == TreeNodeState::failed);
    // A node is on a path while it, or a node under it, is running (failed).
    auto follow = [&](std::int64_t nodeId, const NodeFacts &node) {
        const bool onRunning = node.state == TreeNodeState::running || node.runningBelow > 0;
        const bool onFailed = node.state == TreeNodeState::failed || errorIndex.failedDescendantCount(nodeId) > 0;
        bool added = false;
        if (onRunning)
            added |= runningPaths.insert(nodeId).second;
        else
            runningPaths.erase(nodeId);
        if (onFailed)
            added |= failedPaths.insert(nodeId).second;
        else
            failedPaths.erase(nodeId);
        if (added)
            newlyOnPath.push_back(nodeId);
    };
    follow(id, facts0);
    for (const DevToolsNode *parent = facts0.parent; parent;) {
        NodeFacts &above = facts.at(parent->id);
        above.runningBelow += running;
        if (failed != 0) {
            auto &count = errorIndex.failedDescendantCounts[parent->id];
            count += failed;
            if (count <= 0) {
                errorIndex.failedDescendantCounts.erase(parent->id);
                errorIndex.ancestorsWithFailedDescendants.erase(parent->id);
            } else {
                errorIndex.ancestorsWithFailedDescendants.insert(parent->id);
            }
            countMoved.push_back(parent->id);
        }
        follow(parent->id, above);
        parent = above.parent;
    }
    return true;
}

} // namespace Quenlark
