#pragma once
// DevToolsRunningNodes: the running task leaves of one tree (type task, no
// children, "state" exactly "running") with their task node ids, kept by node
// object so a delta updates it from the nodes it touched instead of a walk
// of the whole tree. Walks stop below depth 1024, as the store's do.

#include "devtools/DevToolsNode.h"

#include <map>
#include <set>
#include <unordered_map>

namespace Quenlark {

class DevToolsRunningNodes {
public:
    static bool isRunningLeaf(const DevToolsNode &node);

    void recount(const DevToolsNode *root);
    // A subtree entered or left the tree.
    void addSubtree(const DevToolsNode &node, int depth = 0);
    void removeSubtree(const DevToolsNode &node, int depth = 0);
    // One node's props, task or children changed.
    void refresh(const DevToolsNode &node);

    std::int64_t count() const { return static_cast<std::int64_t>(m_taskIdByNode.size()); }
    // Non-empty task node ids of the running leaves.
    const std::set<std::string> &ids() const { return m_ids; }

private:
    void put(const DevToolsNode &node);
    void drop(const DevToolsNode &node);

    std::unordered_map<const DevToolsNode *, std::string> m_taskIdByNode;
    std::map<std::string, int> m_nodesPerId;
    std::set<std::string> m_ids;
};

} // namespace Quenlark
