#pragma once
// What the node inspector derives from a selected node: its tabs and the
// default one, the sentence on what its node type does, the header's state,
// id and timing texts, and its tool calls with their side-effect badges.
// Pure functions of the node; state names compare exactly.

#include "devtools/DevToolsNode.h"

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace Quenlark {

// The inspector's tabs for a task node, in this order.
enum class InspectorTab { output, diff, logs };
inline constexpr InspectorTab inspectorTabs[] = {InspectorTab::output, InspectorTab::diff, InspectorTab::logs};
// "Output", "Diff", "Logs": the title and raw value.
std::string_view inspectorTabTitle(InspectorTab tab);
// "output", "diff", "logs": the key of identifiers and of the view's tab.
std::string_view inspectorTabKey(InspectorTab tab);
std::optional<InspectorTab> inspectorTabFromKey(std::string_view key);

// One fixed sentence per node type.
std::string_view nodeRoleDescription(QuenlarkNodeType type);
bool isTaskNode(const DevToolsNode &node);

// The "state" prop when it is a string, else "pending".
std::string nodeStateText(const DevToolsNode &node);
// The state with "-" as blanks, upper-cased ("WAITING APPROVAL").
std::string nodeStateLabel(std::string_view state);
// The task's node id, else "node:" and the tree id.
std::string nodeIdText(const DevToolsNode &node);
// Whole seconds of the milliseconds: "59s", "1m 0s"; none outside the range
// of whole seconds (beyond 2^63 s, not finite).
std::optional<std::string> formatDurationMs(double milliseconds);
// The "timing" string, else the formatted "durationMs" number, else none.
std::optional<std::string> nodeTimingText(const DevToolsNode &node);

// The tab a new selection opens: none for a node that is not a task (the
// tab stays). Finished: output when "output" is present, else diff when
// "diff" is, else logs; failed: output when "output" is present, else logs;
// any other state: logs.
std::optional<InspectorTab> defaultInspectorTab(const DevToolsNode &node);

struct InspectorToolCall {
    std::string id;
    std::string name;
    std::optional<std::string> sideEffect;
    std::optional<std::string> status;
    friend bool operator==(const InspectorToolCall &, const InspectorToolCall &) = default;
};

// Prop names that may hold the list, tried in this order.
inline constexpr std::string_view toolCallKeys[] = {"toolCalls", "tool_calls", "tools"};
// The text of one field value: booleans and numbers as words and digits, a
// string as it is; containers and null give none.
std::optional<std::string> toolCallFieldText(const JSONValue &value);
// The call of one array element (an object), else none.
std::optional<InspectorToolCall> makeToolCall(const JSONValue &element, std::size_t position);
// The calls under the first key whose array yields any.
std::vector<InspectorToolCall> inspectorToolCalls(const JSONProps &props);

struct SideEffectStyle {
    std::string label;
    std::string colorName; // a theme colour: "textTertiary", "warning", "accent"
    friend bool operator==(const SideEffectStyle &, const SideEffectStyle &) = default;
};
SideEffectStyle sideEffectStyle(std::string_view text);

} // namespace Quenlark
