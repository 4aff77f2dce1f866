/*
 * Turns a node and its loosely typed props into what the inspector displays: labels, timing, the
 * tab to open and the list of tool calls. The functions keep no state and work from their
 * arguments alone. Props may be missing or of an unexpected kind, so lookups yield a null pointer
 * or an empty optional, and callers then try another key or use a default text. Tool calls are
 * built in layers: an array is found, its objects become calls, and each field is taken from the
 * first key with a usable value.
 */
#include "inspector/NodeInspectorPresentation.h"

#include "foundation/NumberText.h"
#include "foundation/UnicodeText.h"
#include "inspector/InspectorValueText.h"

#include <QString>

#include <algorithm>
#include <cmath>

namespace Quenlark {

namespace {

// Goes through QString so that letters beyond ASCII are uppercased too. The length is passed along
// because a string_view need not end in a null character.
std::string uppercased(std::string_view text) {
    return QString::fromUtf8(text.data(), static_cast<qsizetype>(text.size())).toUpper().toStdString();
}

// Null means the key is absent or its value is not a string. The pointer leads into `props` and is
// valid only as long as that entry is.
const std::string *propsText(const JSONProps &props, std::string_view key) {
    const auto it = props.find(std::string(key));
    return it == props.end() ? nullptr : it->second.asString();
}

bool hasProp(const JSONProps &props, std::string_view key) { return props.contains(std::string(key)); }

// The order of the keys is their priority. A key whose value has no text form is passed over, so
// {"id": null, "callId": 7} gives "7"; an empty string does count as found.
std::optional<std::string> firstFieldText(const JSONValue::Object &element, std::initializer_list<const char *> keys) {
    for (const char *key : keys) {
        const auto it = element.find(key);
        if (it == element.end())
            continue;
        if (auto text = toolCallFieldText(it->second))
            return text;
    }
    return std::nullopt;
}

} // namespace

std::string_view inspectorTabTitle(InspectorTab tab) {
    switch (tab) {
    case InspectorTab::output: return "Output";
    case InspectorTab::diff: return "Diff";
    case InspectorTab::logs: return "Logs";
    }
    // Reached only when the value is none of the enumerators, for instance after a cast from an
    // integer.
    return "Logs";
}

std::string_view inspectorTabKey(InspectorTab tab) {
    switch (tab) {
    case InspectorTab::output: return "output";
    case InspectorTab::diff: return "diff";
    case InspectorTab::logs: return "logs";
    }
    return "logs";
}

// Searches by comparing with inspectorTabKey, so the two directions can't drift apart. The match
// is exact: "logs" is found, "Logs" is not.
std::optional<InspectorTab> inspectorTabFromKey(std::string_view key) {
    for (InspectorTab tab : inspectorTabs)
        if (inspectorTabKey(tab) == key)
            return tab;
    return std::nullopt;
}

std::string_view nodeRoleDescription(QuenlarkNodeType type) {
    switch (type) {
    case QuenlarkNodeType::workflow: return "Root workflow container that orchestrates all child tasks.";
    case QuenlarkNodeType::sequence: return "Runs children in order, one after another.";
    case QuenlarkNodeType::parallel: return "Runs all children concurrently.";
    case QuenlarkNodeType::task: return "Executable task unit.";
    case QuenlarkNodeType::forEach: return "Iterates over a collection, running children for each item.";
    case QuenlarkNodeType::conditional: return "Conditionally renders children based on a predicate.";
    case QuenlarkNodeType::mergeQueue: return "Coordinates merge queue execution for child tasks.";
    case QuenlarkNodeType::branch: return "Represents a branch of workflow execution.";
    case QuenlarkNodeType::loop: return "Repeats child execution while loop conditions hold.";
    case QuenlarkNodeType::worktree: return "Represents a worktree-scoped execution context.";
    case QuenlarkNodeType::approval: return "Represents an approval gate.";
    case QuenlarkNodeType::timer: return "Represents a timer-driven wait.";
    case QuenlarkNodeType::subflow: return "Runs a nested workflow.";
    case QuenlarkNodeType::waitForEvent: return "Waits for an external event signal.";
    case QuenlarkNodeType::saga: return "Coordinates saga-style compensating tasks.";
    case QuenlarkNodeType::tryCatch: return "Handles success/failure branches with catch/finally semantics.";
    case QuenlarkNodeType::fragment: return "Logical grouping node with no direct execution.";
    case QuenlarkNodeType::unknown: return "Unknown node type.";
    }
    return "Unknown node type.";
}

bool isTaskNode(const DevToolsNode &node) { return nodeTypeRawValue(node.type) == "task"; }

// A node without a state string is treated as "pending", which also steers the choice of its
// default tab.
std::string nodeStateText(const DevToolsNode &node) {
    const std::string *state = propsText(node.props, "state");
    return state ? *state : "pending";
}

// "waiting-approval" becomes "WAITING APPROVAL".
std::string nodeStateLabel(std::string_view state) {
    std::string spaced(state);
    std::replace(spaced.begin(), spaced.end(), '-', ' ');
    return uppercased(spaced);
}

// A node without a task gets its number with a prefix, such as "node:12".
std::string nodeIdText(const DevToolsNode &node) {
    return node.task ? node.task->nodeId : "node:" + std::to_string(node.id);
}

std::optional<std::string> formatDurationMs(double milliseconds) {
    // Fractions of a second are cut, not rounded: 59999 ms gives "59s". NaN and infinity pass
    // through here and are refused by the check below.
    const double seconds = std::trunc(milliseconds / 1000);
    // Whole seconds must fit a signed 64-bit integer before converting.
    if (!std::isfinite(seconds) || seconds >= 9223372036854775808.0 || seconds < -9223372036854775808.0)
        return std::nullopt;
    const auto s = static_cast<std::int64_t>(seconds);
    // Minutes are the largest unit: 125400 ms gives "2m 5s" and 3725000 ms gives "62m 5s".
    if (s > 59)
        return std::to_string(s / 60) + "m " + std::to_string(s % 60) + "s";
    return std::to_string(s) + "s";
}

std::optional<std::string> nodeTimingText(const DevToolsNode &node) {
    // A ready-made timing text wins over the duration. A duration stored as a string is ignored,
    // since only numbers are formatted.
    if (const std::string *timing = propsText(node.props, "timing"))
        return *timing;
    const auto duration = node.props.find("durationMs");
    if (duration != node.props.end())
        if (const double *ms = duration->second.asNumber())
            return formatDurationMs(*ms);
    return std::nullopt;
}

// Only the presence of "output" and "diff" counts, so a null value is enough. A finished task
// prefers output, then diff, then logs; a failed one without output goes to the logs even if it
// has a diff. Nodes that aren't tasks have no default tab.
std::optional<InspectorTab> defaultInspectorTab(const DevToolsNode &node) {
    const bool hasOutput = hasProp(node.props, "output");
    const bool hasDiff = hasProp(node.props, "diff");
    const InspectorTab fallback = hasDiff ? InspectorTab::diff : InspectorTab::logs;
    if (!isTaskNode(node))
        return std::nullopt;
    const std::string state = nodeStateText(node);
    if (state == "finished")
        return hasOutput ? InspectorTab::output : fallback;
    if (state == "failed")
        return hasOutput ? InspectorTab::output : InspectorTab::logs;
    return InspectorTab::logs;
}

std::optional<std::string> toolCallFieldText(const JSONValue &value) {
    switch (value.kind()) {
    case JSONValue::Kind::Bool: return *value.asBool() ? "true" : "false";
    case JSONValue::Kind::String: return *value.asString();
    case JSONValue::Kind::Number: {
        const double x = *value.asNumber();
        // Whole numbers within the 64-bit range as digits; others (and
        // those at 2^63 and beyond) in their shortest form.
        if (std::isfinite(x) && x == std::trunc(x))
            if (auto whole = exactInt64(x))
                return std::to_string(*whole);
        return generalNumberText(x);
    }
    case JSONValue::Kind::Array:
    case JSONValue::Kind::Object:
    case JSONValue::Kind::Null: return std::nullopt;
    }
    return std::nullopt;
}

std::optional<InspectorToolCall> makeToolCall(const JSONValue &element, std::size_t position) {
    const JSONValue::Object *object = element.asObject();
    if (!object)
        return std::nullopt;
    InspectorToolCall call;
    // The fallback id counts from 0 and the fallback name from 1, so an empty object at position 0
    // gets id "tool-call-0" and name "tool-call-1".
    call.id = firstFieldText(*object, {"id", "callId", "toolCallId"}).value_or("tool-call-" + std::to_string(position));
    call.name = firstFieldText(*object, {"name", "tool", "toolName", "function"})
                    .value_or("tool-call-" + std::to_string(position + 1));
    call.sideEffect = firstFieldText(*object, {"sideEffect", "side_effect", "effect", "effects"});
    call.status = firstFieldText(*object, {"status", "state"});
    return call;
}

// The first key whose array yields at least one call wins, and arrays under different keys are not
// joined. Entries that aren't objects are skipped but still count for the position: in [null, {}]
// the single call is named "tool-call-2".
std::vector<InspectorToolCall> inspectorToolCalls(const JSONProps &props) {
    for (std::string_view key : toolCallKeys) {
        const auto it = props.find(std::string(key));
        if (it == props.end() || !it->second.asArray())
            continue;
        std::vector<InspectorToolCall> calls;
        const auto &elements = *it->second.asArray();
        for (std::size_t i = 0; i < elements.size(); ++i)
            if (auto call = makeToolCall(elements[i], i))
                calls.push_back(std::move(*call));
        if (!calls.empty())
            return calls;
    }
    return {};
}

SideEffectStyle sideEffectStyle(std::string_view text) {
    const std::string s = lowercased(trimmedWhitespaceAndNewlines(text));
    if (s.empty())
        return {"UNKNOWN", "textTertiary"};
    // Tested before the warning words, so "Read file" stays in the quiet colour although it
    // contains "file". "none" must be the whole text.
    if (s.find("read") != std::string::npos || s == "none")
        return {uppercased(s), "textTertiary"};
    // Matches parts of words, so "mutat" covers both "mutate" and "mutation". A text with none of
    // these words, such as "deploy", gets the accent colour.
    for (const char *word : {"write", "mutat", "network", "shell", "external", "file", "delete", "create", "modify"})
        if (s.find(word) != std::string::npos)
            return {uppercased(s), "warning"};
    return {uppercased(s), "accent"};
}

} // namespace Quenlark
