#pragma once
// The texts of one row of the live run tree: the one-line task summary, the
// elapsed time, the failed-descendant count and the accessibility label and
// value. Plain functions over a node and the flags the tree view computed.

#include "devtools/DevToolsNode.h"

#include <cstdint>
#include <optional>
#include <string>

namespace Quenlark {

// What the tree view decided about a row, as the texts need it.
struct TreeRowFlags {
    bool isSelected = false;
    bool hasChildren = false;
    bool isExpanded = false;
    bool isGhost = false;
    std::int64_t failedDescendantCount = 0; // 0: no failed descendant
    std::optional<std::string> lastLogLine; // shown only for a running leaf
};

// True for a running node without children.
bool isRunningLeaf(const DevToolsNode &node);
// A running leaf with a last log line that is not blank.
bool showsLastLogLine(const DevToolsNode &node, const std::optional<std::string> &lastLogLine);

// label, agent=…, iter=… (above 0), name="…", id="…" joined by blanks; cut to
// `maxCharacters` user-perceived characters with a trailing "…".
std::string taskSummary(const DevToolsNode &node, std::size_t maxCharacters);

// "42s" below a minute, else "m:ss" with minutes past 59 ("62:05"). From
// "startedAtMs" to "finishedAtMs", or to `nowMs` while unfinished (then only
// a positive span). None when the numbers are missing, not finite or too
// large for whole seconds.
std::optional<std::string> durationText(const DevToolsNode &node, double nowMs);

// "1 failed descendant", "2 failed descendants".
std::string failedDescendantText(std::int64_t count);

std::string treeRowAccessibilityLabel(const DevToolsNode &node, const TreeRowFlags &flags);
std::string treeRowAccessibilityValue(const DevToolsNode &node, const TreeRowFlags &flags, double nowMs);

} // namespace Quenlark
