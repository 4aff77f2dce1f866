/*
 * Composes the visible and spoken texts of a tree row from a node and its flags. Most texts are
 * gathered as a list of parts and joined at the end, so an absent part leaves no stray separator.
 * The accessibility label and value share their closing parts through one helper, which keeps the
 * two in step. Only the value depends on the current time, so the label doesn't change as the
 * clock moves.
 */
#include "liverun/TreeRowTexts.h"

#include "foundation/UnicodeText.h"
#include "liverun/TreeNodeState.h"

#include <cmath>
#include <cstdio>
#include <vector>

namespace Quenlark {

namespace {

// The separator depends on the output so far, not on the position: an empty first part adds none,
// while an empty part further on still does.
std::string joined(const std::vector<std::string> &parts, std::string_view separator) {
    std::string out;
    for (const auto &part : parts) {
        if (!out.empty())
            out += separator;
        out += part;
    }
    return out;
}

// The pointer leads into the node's props and holds only while they are unchanged; null means the
// number is missing.
const double *numberProp(const DevToolsNode &node, const char *key) {
    const auto it = node.props.find(key);
    return it == node.props.end() ? nullptr : it->second.asNumber();
}

// Parts 9 to 12 of the label, shared with the value.
std::vector<std::string> stateParts(const TreeRowFlags &flags) {
    std::vector<std::string> parts{flags.isSelected ? "selected" : "not selected",
                                   flags.hasChildren ? "has children" : "leaf"};
    // A leaf gets neither word, whatever its expanded flag says.
    if (flags.hasChildren)
        parts.emplace_back(flags.isExpanded ? "expanded" : "collapsed");
    if (flags.failedDescendantCount > 0)
        parts.push_back(failedDescendantText(flags.failedDescendantCount));
    return parts;
}

} // namespace

bool isRunningLeaf(const DevToolsNode &node) {
    return node.children.empty() && treeState(node) == TreeNodeState::running;
}

bool showsLastLogLine(const DevToolsNode &node, const std::optional<std::string> &lastLogLine) {
    // The order matters: the optional is tested before it is dereferenced.
    return isRunningLeaf(node) && lastLogLine && !trimmedWhitespaceAndNewlines(*lastLogLine).empty();
}

std::string taskSummary(const DevToolsNode &node, std::size_t maxCharacters) {
    std::vector<std::string> parts;
    if (node.task) {
        if (node.task->label)
            parts.push_back(*node.task->label);
        if (node.task->agent)
            parts.push_back("agent=" + *node.task->agent);
        // Iteration 0 is left out here, though the accessibility label does speak it.
        if (node.task->iteration && *node.task->iteration > 0)
            parts.push_back("iter=" + std::to_string(*node.task->iteration));
    }
    for (const char *key : {"name", "id"}) {
        const auto it = node.props.find(key);
        const std::string *text = it == node.props.end() ? nullptr : it->second.asString();
        if (text && !text->empty())
            parts.push_back(std::string(key) + "=\"" + *text + "\"");
    }
    const std::string summary = joined(parts, " ");
    if (graphemeCount(summary) <= maxCharacters)
        return summary;
    // Must come before the subtraction below, which would wrap around for an unsigned 0.
    if (maxCharacters == 0)
        return {};
    // One character is given up for the ellipsis: with a limit of 120, 119 are kept and the result
    // is exactly 120.
    return std::string(graphemePrefix(summary, maxCharacters - 1).prefix) + "\u2026";
}

std::optional<std::string> durationText(const DevToolsNode &node, double nowMs) {
    const double *started = numberProp(node, "startedAtMs");
    if (!started)
        return std::nullopt;
    double span = 0;
    if (const double *finished = numberProp(node, "finishedAtMs")) {
        span = *finished - *started;
    } else {
        span = nowMs - *started;
        // Written as a negation so that NaN, which fails every comparison, is turned away along
        // with zero and negative spans.
        if (!(span > 0))
            return std::nullopt;
    }
    // Part seconds are dropped, not rounded: 42900 ms gives 42.
    const double seconds = std::trunc(span / 1000);
    // Whole seconds must fit a 64-bit integer; NaN and infinities fail too.
    if (!(std::fabs(seconds) < 9.2e18))
        return std::nullopt;
    const auto s = static_cast<long long>(seconds);
    char text[48];
    // 3725 seconds splits into 3725 / 60 = 62 and 3725 % 60 = 5, and the padding makes that
    // "62:05".
    if (s < 60)
        std::snprintf(text, sizeof text, "%llds", s % 60);
    else
        std::snprintf(text, sizeof text, "%lld:%02lld", s / 60, s % 60);
    return std::string(text);
}

std::string failedDescendantText(std::int64_t count) {
    return std::to_string(count) + " failed descendant" + (count == 1 ? "" : "s");
}

std::string treeRowAccessibilityLabel(const DevToolsNode &node, const TreeRowFlags &flags) {
    std::vector<std::string> parts{"<" + node.name + ">", "type " + std::string(nodeTypeRawValue(node.type))};
    if (std::string summary = taskSummary(node, 120); !summary.empty())
        parts.push_back(std::move(summary));
    parts.emplace_back(treeStateDisplayName(treeState(node)));
    if (isRunningLeaf(node))
        parts.emplace_back("currently running at this frame");
    if (flags.isGhost)
        parts.emplace_back("unmounted ghost state");
    if (showsLastLogLine(node, flags.lastLogLine))
        parts.push_back("last log: " + *flags.lastLogLine);
    if (node.task && node.task->iteration)
        parts.push_back("iteration " + std::to_string(*node.task->iteration));
    // These go last so that the label ends with the same words the value begins with.
    for (auto &part : stateParts(flags))
        parts.push_back(std::move(part));
    return joined(parts, ", ");
}

std::string treeRowAccessibilityValue(const DevToolsNode &node, const TreeRowFlags &flags, double nowMs) {
    std::vector<std::string> parts = stateParts(flags);
    if (auto duration = durationText(node, nowMs))
        parts.push_back(std::move(*duration));
    return joined(parts, ", ");
}

} // namespace Quenlark
