/*
 * Reads an engine graph reply into a WorkflowDAG, writes it back, and works out the edges to draw.
 * Decoding looks at the top level before the nested graph object and tries typed lists before the
 * free-form readers, which turn a failure into an absent value. The order inside decode matters:
 * endpoints are resolved against the tasks, missing tasks are then made from the edges, and the
 * entry task comes last because its fallbacks need the XML tree and the finished task list.
 */
#include "models/WorkflowDAG.h"

#include "foundation/JSONValue.h"
#include "foundation/LenientJSON.h"
#include "foundation/UnicodeText.h"
#include "models/DAGScalarText.h"
#include "models/LaunchFieldSchema.h"
#include "models/ModelList.h"
#include "models/WorkflowDAGAssembly.h"

#include <nlohmann/json.hpp>

namespace Quenlark {

namespace {

using Keys = std::initializer_list<std::string_view>;

// The nested graph object: "graph", else "dag" (present and not null).
const nlohmann::json *nestedGraph(const nlohmann::json &reply) {
    // A null "graph" lets "dag" be used, but any other value under "graph" wins whatever its type;
    // nestedValue is what turns down a value that is not an object.
    for (std::string_view key : {"graph", "dag"}) {
        auto it = reply.find(key);
        if (it != reply.end() && !it->is_null())
            return &*it;
    }
    return nullptr;
}

// The first of `keys` present at the top level and not null.
const nlohmann::json *topValue(const nlohmann::json &reply, Keys keys) {
    for (std::string_view key : keys) {
        auto it = reply.find(key);
        if (it != reply.end() && !it->is_null())
            return &*it;
    }
    return nullptr;
}

// The value of the first of `keys` that holds a JSON string.
std::optional<std::string> topText(const nlohmann::json &reply, Keys keys) {
    // Values of another type are passed over, not converted: {"workflowId": 7, "workflow_id": "a"}
    // gives "a".
    for (std::string_view key : keys) {
        auto it = reply.find(key);
        if (it != reply.end() && it->is_string())
            return it->get<std::string>();
    }
    return std::nullopt;
}

// The first of `keys` present in a non-empty nested graph object (null included).
const nlohmann::json *nestedValue(const nlohmann::json *graph, Keys keys) {
    if (!graph || !graph->is_object() || graph->empty())
        return nullptr;
    for (std::string_view key : keys) {
        auto it = graph->find(key);
        if (it != graph->end())
            return &*it;
    }
    return nullptr;
}

// The scalar text of the first present nested member; later members are not tried.
std::optional<std::string> nestedText(const nlohmann::json *graph, Keys keys) {
    const nlohmann::json *value = nestedValue(graph, keys);
    return value ? scalarTextOf(*value) : std::nullopt;
}

// A missing key and a failed decode both give absent, so callers can simply try the next key. A
// list that decodes counts as found even when it has no elements.
template <typename T> std::optional<std::vector<T>> typedList(const nlohmann::json &reply, std::string_view key) {
    auto it = reply.find(key);
    if (it == reply.end())
        return std::nullopt;
    auto list = decodeModelList<T>(*it);
    if (!list)
        return std::nullopt;
    return std::move(*list);
}

// Collects the targets by the shape of the value. In an object the first container key present
// decides alone, even if it yields nothing; the id keys count only when no container key is there.
// {"to": {"id": " b "}} recurses once and gives "b".
std::vector<std::string> edgeTargetsAt(const nlohmann::json &value, int depth) {
    std::vector<std::string> targets;
    // Only objects recurse, through their container keys; this bound stops a deeply nested value
    // from exhausting the stack.
    if (depth > JSONValue::maxDepth)
        return targets;
    // nlohmann counts null as primitive, so it has to be excluded separately here and below.
    if (value.is_primitive() && !value.is_null()) {
        if (auto text = scalarTextOf(value)) {
            std::string trimmed(trimmedWhitespaceAndNewlines(*text));
            if (!trimmed.empty())
                targets.push_back(std::move(trimmed));
        }
        return targets;
    }
    if (value.is_array()) {
        for (const nlohmann::json &element : value) {
            // Nested lists and objects inside a list are skipped. Blank texts stay in as empty
            // strings here, so the caller has to drop them, as edgesFromJSONValue does.
            if (element.is_primitive() && !element.is_null()) {
                if (auto text = scalarTextOf(element))
                    targets.emplace_back(trimmedWhitespaceAndNewlines(*text));
            }
        }
        return targets;
    }
    if (value.is_object()) {
        for (std::string_view key : {"to", "target", "targets", "children", "next"}) {
            if (auto it = value.find(key); it != value.end())
                return edgeTargetsAt(*it, depth + 1);
        }
        for (std::string_view key : {"nodeId", "node_id", "id"}) {
            auto it = value.find(key);
            if (it == value.end() || !it->is_primitive() || it->is_null())
                continue;
            if (auto text = scalarTextOf(*it)) {
                std::string trimmed(trimmedWhitespaceAndNewlines(*text));
                if (!trimmed.empty()) {
                    targets.push_back(std::move(trimmed));
                    return targets;
                }
            }
        }
    }
    return targets;
}

// A node without a tag gives an empty string, which matches none of the tags compared below.
std::string lowercasedTag(const WorkflowDAGXMLNode &node) { return node.tag ? lowercased(*node.tag) : std::string(); }

} // namespace

std::optional<WorkflowDAGXMLNode> xmlNodeFromJSONValue(const nlohmann::json *value) {
    if (!value || value->is_null())
        return std::nullopt;
    auto node = WorkflowDAGXMLNode::decode(*value);
    if (!node)
        return std::nullopt;
    return std::move(*node);
}

std::optional<std::vector<WorkflowLaunchField>> launchFieldsFromJSONValue(const nlohmann::json *value) {
    if (!value)
        return std::nullopt;
    auto fields = decodeModelList<WorkflowLaunchField>(*value);
    if (!fields)
        return std::nullopt;
    return std::move(*fields);
}

std::optional<WorkflowDAGEdge> edgeFromJSONValue(const nlohmann::json *value) {
    if (!value)
        return std::nullopt;
    auto edge = WorkflowDAGEdge::decode(*value);
    if (!edge)
        return std::nullopt;
    return std::move(*edge);
}

std::vector<std::string> edgeTargetsFromJSONValue(const nlohmann::json &value) { return edgeTargetsAt(value, 0); }

// Goes from the strictest reading to the loosest, and the order changes the result. ["a->b",
// "c->d"] has to be tried as a list of edges first, because read as a single edge it would join
// the two whole texts. An object is taken as one edge before it is considered as an adjacency map.
std::optional<std::vector<WorkflowDAGEdge>> edgesFromJSONValue(const nlohmann::json *value) {
    if (!value)
        return std::nullopt;
    if (auto list = decodeModelList<WorkflowDAGEdge>(*value); list && !list->empty())
        return std::move(*list);
    if (auto edge = edgeFromJSONValue(value))
        return std::vector<WorkflowDAGEdge>{std::move(*edge)};
    // Reached when the value is neither a typed list with elements nor one edge: a list now keeps
    // its readable elements and loses the others.
    std::vector<WorkflowDAGEdge> edges;
    if (value->is_array()) {
        for (const nlohmann::json &element : *value) {
            if (auto edge = edgeFromJSONValue(&element))
                edges.push_back(std::move(*edge));
        }
    } else if (value->is_object()) {
        // An adjacency map; nlohmann keeps object members in ascending key order.
        for (auto entry = value->begin(); entry != value->end(); ++entry) {
            const std::string from(trimmedWhitespaceAndNewlines(entry.key()));
            if (from.empty())
                continue;
            // {"a": ["b", " "]} gives the single edge a to b, since the blank target is dropped
            // below.
            for (std::string &target : edgeTargetsFromJSONValue(entry.value())) {
                if (!target.empty())
                    edges.push_back({from, std::move(target)});
            }
        }
    }
    if (edges.empty())
        return std::nullopt;
    return edges;
}

std::optional<std::string> firstXMLTaskId(const WorkflowDAGXMLNode *tree) {
    if (!tree)
        return std::nullopt;
    // A task element without an "id" does not end the search; its children are searched next, then
    // its later siblings.
    if (lowercasedTag(*tree) == "quenlark:task") {
        if (auto it = tree->props.find("id"); it != tree->props.end())
            return it->second;
    }
    for (const WorkflowDAGXMLNode &child : tree->children) {
        if (auto id = firstXMLTaskId(&child))
            return id;
    }
    return std::nullopt;
}

// Builds the span bottom up from the children. For task a, a parallel group of b and c, then task
// d, the series step links a to b, a to c, b to d and c to d.
GraphSpan xmlGraphSpan(const WorkflowDAGXMLNode &node, const std::optional<std::set<std::string>> &knownIds) {
    if (node.kind != "element")
        return {};
    const std::string tag = lowercasedTag(node);
    if (tag == "quenlark:task") {
        auto it = node.props.find("id");
        // An accepted task is a leaf: its children are not visited. A task with a missing or
        // unknown id is handled as a plain container, so tasks inside it still count.
        if (it != node.props.end() && (!knownIds || knownIds->contains(it->second)))
            return GraphSpan{{it->second}, {it->second}, {}};
    }
    std::vector<GraphSpan> spans;
    for (const WorkflowDAGXMLNode &child : node.children) {
        GraphSpan span = xmlGraphSpan(child, knownIds);
        if (!span.empty())
            spans.push_back(std::move(span));
    }
    // Members of a parallel group get no links between them. The group starts wherever a member
    // starts and ends wherever one ends, while edges inside each member are kept.
    if (tag == "quenlark:parallel") {
        GraphSpan group;
        for (GraphSpan &span : spans) {
            group.starts.insert(group.starts.end(), span.starts.begin(), span.starts.end());
            group.ends.insert(group.ends.end(), span.ends.begin(), span.ends.end());
            group.edges.insert(group.edges.end(), span.edges.begin(), span.edges.end());
        }
        return group;
    }
    return composeGraphSpansInSeries(spans);
}

std::expected<WorkflowDAG, DecodingError> WorkflowDAG::decode(const nlohmann::json &json, const CodingPath &path) {
    if (!json.is_object())
        return std::unexpected(DecodingError::typeMismatch(path, "a keyed container (object)", jsonTypeNameOf(json)));
    // This and the raw pointers below point into `json`, so they hold only as long as the reply
    // does.
    const nlohmann::json *graph = nestedGraph(json);
    WorkflowDAG dag;

    dag.workflowID = topText(json, {"workflowId", "workflow_id", "workflowID"});
    if (!dag.workflowID)
        dag.workflowID = nestedText(graph, {"workflowId", "workflow_id", "workflowID"});
    dag.mode = topText(json, {"mode"});
    if (!dag.mode)
        dag.mode = nestedText(graph, {"mode"});
    dag.runId = topText(json, {"runId", "run_id"});
    if (!dag.runId)
        dag.runId = nestedText(graph, {"runId", "run_id"});
    dag.frameNo = decodeLenientInt(json, "frameNo");
    if (!dag.frameNo)
        dag.frameNo = decodeLenientInt(json, "frame_no");

    // A top-level tree that fails to decode leaves xml unset, so the nested one is still tried.
    if (auto it = json.find("xml"); it != json.end() && !it->is_null()) {
        if (auto node = WorkflowDAGXMLNode::decode(*it))
            dag.xml = std::move(*node);
    }
    if (!dag.xml)
        dag.xml = xmlNodeFromJSONValue(nestedValue(graph, {"xml"}));

    // Edges and tasks.
    const nlohmann::json *rawEdges = topValue(json, {"edges", "links"});
    // The raw value is chosen by presence, not readability: a top-level value that is not null
    // keeps the nested one from being looked at.
    if (!rawEdges)
        rawEdges = nestedValue(graph, {"edges", "links", "connections"});
    std::optional<std::vector<WorkflowDAGEdge>> edges = typedList<WorkflowDAGEdge>(json, "edges");
    if (!edges)
        edges = typedList<WorkflowDAGEdge>(json, "links");
    if (!edges)
        edges = edgesFromJSONValue(rawEdges);

    const nlohmann::json *rawTasks = topValue(json, {"tasks", "nodes"});
    if (!rawTasks)
        rawTasks = nestedValue(graph, {"tasks", "nodes", "vertices"});
    std::optional<std::vector<WorkflowDAGTask>> tasks = typedList<WorkflowDAGTask>(json, "tasks");
    if (!tasks)
        tasks = typedList<WorkflowDAGTask>(json, "nodes");
    // The tolerant reader comes after the typed lists because it drops unreadable elements instead
    // of failing.
    if (!tasks)
        tasks = decodeWorkflowDAGTasks(rawTasks);

    // Resolution has to precede synthesis. With tasks a and b at ordinals 0 and 1, an edge from
    // "0" to "1" becomes a to b; with no tasks the endpoints stay as sent and become the tasks
    // themselves.
    const std::vector<WorkflowDAGTask> knownTasks = tasks.value_or(std::vector<WorkflowDAGTask>{});
    std::vector<WorkflowDAGEdge> resolved =
        resolveEdgeEndpoints(edges.value_or(std::vector<WorkflowDAGEdge>{}), knownTasks);
    dag.tasks = synthesizeTasksFromEdges(resolved, knownTasks);
    // Moved out only now, after synthesizeTasksFromEdges has read the edges.
    if (!resolved.empty())
        dag.graphEdges = std::move(resolved);

    // Launch fields: the declared list merged with the schema-derived one.
    const nlohmann::json *rawFields = topValue(json, {"fields", "launchFields", "inputFields"});
    if (!rawFields)
        rawFields = nestedValue(graph, {"fields", "launchFields", "inputFields"});
    std::optional<std::vector<WorkflowLaunchField>> declared;
    for (std::string_view key : {"fields", "launchFields", "inputFields"}) {
        // The assignment is intended: the loop stops at the first key whose list decodes and
        // otherwise leaves `declared` absent.
        if ((declared = typedList<WorkflowLaunchField>(json, key)))
            break;
    }
    if (!declared)
        declared = launchFieldsFromJSONValue(rawFields);

    std::optional<JSONValue> schema;
    // At the top level an unreadable schema gives way to the next key. In the nested graph only
    // the first key present is tried.
    for (std::string_view key : {"inputSchema", "input_schema", "input", "schema"}) {
        auto it = json.find(key);
        if (it == json.end() || it->is_null())
            continue;
        if (auto value = JSONValue::decode(*it)) {
            schema = std::move(*value);
            break;
        }
    }
    if (!schema) {
        if (const nlohmann::json *nested = nestedValue(graph, {"inputSchema", "input_schema", "input", "schema"})) {
            if (auto value = JSONValue::decode(*nested))
                schema = std::move(*value);
        }
    }
    std::optional<std::vector<WorkflowLaunchField>> derived;
    if (schema)
        derived = launchFieldsFromSchema(&*schema, 0);
    // When neither side has a field, `declared` is kept as it is, so an empty declared list stays
    // distinct from an absent one.
    const bool anyFields = (declared && !declared->empty()) || (derived && !derived->empty());
    dag.fields = anyFields ? mergeLaunchFields(declared, derived) : declared;

    dag.entryTaskID = topText(json, {"entryTaskId", "entry_task_id"});
    if (!dag.entryTaskID)
        dag.entryTaskID = nestedText(graph, {"entryTaskId", "entry_task_id"});
    dag.message = topText(json, {"message"});
    if (!dag.message)
        dag.message = nestedText(graph, {"message"});

    dag.entryTask = topText(json, {"entryTask", "entry_task"});
    if (!dag.entryTask)
        dag.entryTask = nestedText(graph, {"entryTask", "entry_task"});
    // From here the entry task is inferred, in falling order of explicitness: the entry task id,
    // the first task id in the XML tree, then the first task in display order.
    if (!dag.entryTask)
        dag.entryTask = dag.entryTaskID;
    if (!dag.entryTask)
        dag.entryTask = firstXMLTaskId(dag.xml ? &*dag.xml : nullptr);
    if (!dag.entryTask && !dag.tasks.empty()) {
        // Sorts a copy, so dag.tasks keeps the order in which the tasks were read.
        std::vector<WorkflowDAGTask> ordered = dag.tasks;
        sortWorkflowDAGTasks(ordered);
        dag.entryTask = ordered.front().nodeId;
    }
    return dag;
}

// Writes one spelling per field at the top level, where decode looks first. Absent optionals are
// left out, but "tasks" is written even when empty.
nlohmann::json WorkflowDAG::encode() const {
    nlohmann::json out = nlohmann::json::object();
    if (workflowID)
        out["workflowId"] = *workflowID;
    if (mode)
        out["mode"] = *mode;
    if (runId)
        out["runId"] = *runId;
    if (frameNo)
        out["frameNo"] = *frameNo;
    if (xml)
        out["xml"] = xml->encode();
    out["tasks"] = encodeModelList(tasks);
    if (graphEdges)
        out["edges"] = encodeModelList(*graphEdges);
    if (entryTask)
        out["entryTask"] = *entryTask;
    if (entryTaskID)
        out["entryTaskId"] = *entryTaskID;
    if (fields)
        out["fields"] = encodeModelList(*fields);
    if (message)
        out["message"] = *message;
    return out;
}

bool WorkflowDAG::isFallback() const { return mode && lowercased(trimmedWhitespaceAndNewlines(*mode)) == "fallback"; }

std::optional<std::set<std::string>> WorkflowDAG::knownTaskIds() const {
    // Absent means "no filter" to xmlGraphSpan and filterWorkflowDAGEdges; an empty set would make
    // them reject every id.
    if (tasks.empty())
        return std::nullopt;
    std::set<std::string> ids;
    for (const WorkflowDAGTask &task : tasks)
        ids.insert(task.nodeId);
    return ids;
}

std::vector<WorkflowDAGEdge> WorkflowDAG::resolvedEdges() const {
    // The source is chosen before filtering: if every explicit edge is dropped, the result is
    // empty and the XML tree is not consulted.
    if (graphEdges && !graphEdges->empty())
        return filterWorkflowDAGEdges(*graphEdges, knownTaskIds());
    if (xml)
        return dedupeWorkflowDAGEdges(xmlGraphSpan(*xml, knownTaskIds()).edges);
    std::vector<WorkflowDAGTask> ordered = tasks;
    sortWorkflowDAGTasks(ordered);
    std::vector<WorkflowDAGEdge> chain;
    // Starting at 1 pairs each task with its predecessor: a, b, c give a to b and b to c, while no
    // task or a single one gives no edge.
    for (size_t i = 1; i < ordered.size(); ++i)
        chain.push_back({ordered[i - 1].nodeId, ordered[i].nodeId});
    return chain;
}

} // namespace Quenlark
