/*
 * Keeps three containers in step: the recorded leaves by node address, the number of leaves per
 * task id, and the set of ids with at least one leaf. Changes to single entries go through put and
 * drop. As addresses are the keys, a subtree must be removed here before its nodes are destroyed.
 */
#include "devtools/DevToolsRunningNodes.h"

namespace Quenlark {

bool DevToolsRunningNodes::isRunningLeaf(const DevToolsNode &node) {
    if (node.type != QuenlarkNodeType::task || !node.children.empty())
        return false;
    const auto state = node.props.find("state");
    const std::string *text = state == node.props.end() ? nullptr : state->second.asString();
    return text && *text == "running";
}

void DevToolsRunningNodes::recount(const DevToolsNode *root) {
    m_taskIdByNode.clear();
    m_nodesPerId.clear();
    m_ids.clear();
    if (root)
        addSubtree(*root);
}

void DevToolsRunningNodes::addSubtree(const DevToolsNode &node, int depth) {
    if (isRunningLeaf(node))
        put(node);
    if (depth >= maxTreeWalkDepth)
        return;
    for (const auto &child : node.children)
        addSubtree(*child, depth + 1);
}

// Drops without asking isRunningLeaf, since a node may have changed after it was recorded.
void DevToolsRunningNodes::removeSubtree(const DevToolsNode &node, int depth) {
    drop(node);
    if (depth >= maxTreeWalkDepth)
        return;
    for (const auto &child : node.children)
        removeSubtree(*child, depth + 1);
}

// Drops first because put ignores a node already recorded and would keep its old task id.
void DevToolsRunningNodes::refresh(const DevToolsNode &node) {
    drop(node);
    if (isRunningLeaf(node))
        put(node);
}

void DevToolsRunningNodes::put(const DevToolsNode &node) {
    if (m_taskIdByNode.contains(&node))
        return;
    std::string taskId = node.task ? node.task->nodeId : std::string();
    // Two leaves with the same task id give a count of 2 but one entry in m_ids. A leaf without an
    // id is still recorded and counted.
    if (!taskId.empty() && m_nodesPerId[taskId]++ == 0)
        m_ids.insert(taskId);
    m_taskIdByNode.emplace(&node, std::move(taskId));
}

void DevToolsRunningNodes::drop(const DevToolsNode &node) {
    const auto it = m_taskIdByNode.find(&node);
    if (it == m_taskIdByNode.end())
        return;
    // Uses the id stored by put, as the node's task may have been replaced since. The id leaves
    // m_ids only with its last leaf.
    if (!it->second.empty()) {
        const auto refs = m_nodesPerId.find(it->second);
        if (refs != m_nodesPerId.end() && --refs->second == 0) {
            m_ids.erase(it->second);
            m_nodesPerId.erase(refs);
        }
    }
    m_taskIdByNode.erase(it);
}

} // namespace Quenlark
