#pragma once

// The structure of a workflow as the engine's graph reply describes it: its
// tasks, explicit edges, launch inputs and the rendered XML tree. The reply
// comes in many dialects (the graph at the top level or inside "graph"/"dag",
// tasks as nodes or vertices, edges as links or connections, as objects,
// pairs, "a -> b" texts or adjacency maps, inputs as field lists and/or JSON
// schemas); decoding accepts all of them and fails only when the reply is not
// a JSON object.

#include "foundation/DecodingError.h"
#include "models/GraphSpan.h"
#include "models/WorkflowDAGEdge.h"
#include "models/WorkflowDAGTask.h"
#include "models/WorkflowDAGXMLNode.h"
#include "models/WorkflowLaunchField.h"

#include <nlohmann/json_fwd.hpp>

#include <cstdint>
#include <expected>
#include <optional>
#include <set>
#include <string>
#include <vector>

namespace Quenlark {

struct WorkflowDAG {
    using GraphSpan = Quenlark::GraphSpan;

    std::optional<std::string> workflowID;
    std::optional<std::string> mode; // "fallback" marks a fallback graph
    std::optional<std::string> runId;
    std::optional<std::int64_t> frameNo;
    std::optional<WorkflowDAGXMLNode> xml;
    std::vector<WorkflowDAGTask> tasks;
    std::optional<std::vector<WorkflowDAGEdge>> graphEdges; // absent rather than empty
    std::optional<std::string> entryTask;
    std::optional<std::string> entryTaskID;
    std::optional<std::vector<WorkflowLaunchField>> fields;
    std::optional<std::string> message;

    static std::expected<WorkflowDAG, DecodingError> decode(const nlohmann::json &json, const CodingPath &path = {});
    nlohmann::json encode() const;

    // mode, trimmed and lower-cased, is "fallback".
    bool isFallback() const;
    // The edges to draw: the explicit edges between known tasks; else the
    // order of execution read from the XML tree; else the tasks chained in
    // their display order. Recomputed on each use.
    std::vector<WorkflowDAGEdge> resolvedEdges() const;
    // The node ids of the tasks; absent when there are no tasks.
    std::optional<std::set<std::string>> knownTaskIds() const;

    friend bool operator==(const WorkflowDAG &, const WorkflowDAG &) = default;
};

// Free-form readers of the graph decoder; absent input and failures give absent.
std::optional<WorkflowDAGXMLNode> xmlNodeFromJSONValue(const nlohmann::json *value);
std::optional<std::vector<WorkflowLaunchField>> launchFieldsFromJSONValue(const nlohmann::json *value);
std::optional<WorkflowDAGEdge> edgeFromJSONValue(const nlohmann::json *value);
// Edges from a typed list, one edge, a list of edge forms, or an adjacency map
// ({"a": ["b", "c"]}, members in ascending order).
std::optional<std::vector<WorkflowDAGEdge>> edgesFromJSONValue(const nlohmann::json *value);
// Targets of one adjacency entry: a scalar, a list of scalars, or an object
// naming them under "to"/"target"/"targets"/"children"/"next" or an id key.
std::vector<std::string> edgeTargetsFromJSONValue(const nlohmann::json &value);
// The "id" prop of the first "quenlark:task" element, depth first.
std::optional<std::string> firstXMLTaskId(const WorkflowDAGXMLNode *tree);
// The span of an XML subtree: tasks in sequence inside their parent, side by
// side inside a "quenlark:parallel" group. `knownIds`, when given, limits
// which task elements count as tasks.
GraphSpan xmlGraphSpan(const WorkflowDAGXMLNode &node, const std::optional<std::set<std::string>> &knownIds);

} // namespace Quenlark
