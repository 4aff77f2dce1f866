#pragma once
// The vocabulary the live run tree shares: TreeNodeState, a node's state read
// from its "state" prop (the rows, the expansion rules and the failure index
// all read it the same way), with its label, symbol and theme colour, and the
// symbol and search word of each node type. Plain functions, no Qt.

#include "devtools/DevToolsNode.h"

#include <string_view>

namespace Quenlark {

enum class TreeNodeState { pending, running, finished, failed, blocked, waitingApproval, cancelled, unknown };

// The state of a node's "state" prop: trimmed, lower-cased, "-" and "_"
// dropped, then matched; absent or not a text reads as unknown.
TreeNodeState treeState(const DevToolsNode &node);
// The same reading of one text.
TreeNodeState treeStateFromText(std::string_view text);

// "pending", "waitingApproval" (the case names).
std::string_view treeStateRawValue(TreeNodeState state);
// "Waiting Approval".
std::string_view treeStateDisplayName(TreeNodeState state);
// "xmark.circle.fill".
std::string_view treeStateSymbolName(TreeNodeState state);
// The Theme colour's name ("accent", "textTertiary").
std::string_view treeStateColorName(TreeNodeState state);

// "hammer" for a task.
std::string_view nodeTypeSymbolName(QuenlarkNodeType type);
// "ForEach"; empty for the unknown type, which has none.
std::string_view nodeTypeSearchName(QuenlarkNodeType type);

} // namespace Quenlark
