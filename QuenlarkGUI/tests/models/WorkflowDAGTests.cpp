/*
 * Checks how workflow graph replies in many shapes become one graph of tasks and edges, and how
 * the final edges are worked out. The first tests take single edges and tasks, then the assembly
 * helpers that read lists, match edge ends to tasks, make up tasks and join spans. The later ones
 * decode whole replies, where those steps act together and where top-level members and a nested
 * graph or dag object both supply values. The last tests resolve edges: explicit edges come first,
 * then the element tree, then a chain through the tasks in order.
 */
#include "models/WorkflowDAG.h"
#include "models/WorkflowDAGAssembly.h"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

using namespace Quenlark;

using nlohmann::json;
using Edges = std::vector<WorkflowDAGEdge>;

namespace {

// For replies that should decode. A failure is reported with the reply's text, and the test goes
// on with an empty graph, as ASSERT cannot be used in a function that returns a value.
WorkflowDAG decodeDAG(std::string_view text) {
    auto dag = WorkflowDAG::decode(json::parse(text));
    EXPECT_TRUE(dag.has_value()) << text << (dag ? "" : " " + dag.error().description());
    return dag.value_or(WorkflowDAG{});
}

std::vector<std::string> nodeIds(const std::vector<WorkflowDAGTask> &tasks) {
    std::vector<std::string> ids;
    for (const WorkflowDAGTask &task : tasks)
        ids.push_back(task.nodeId);
    return ids;
}

WorkflowDAGTask task(std::string id, std::optional<std::int64_t> ordinal = std::nullopt) {
    WorkflowDAGTask t;
    t.nodeId = std::move(id);
    t.ordinal = ordinal;
    return t;
}

// An XML element (a JSON object) with a tag, an optional id and children.
json element(const char *tag, std::optional<std::string> id, json children = json::array()) {
    // The id goes into props as a string because props is read as an object of strings. It is left
    // out, and not written as null, when there is none.
    json node = {{"kind", "element"}, {"tag", tag}, {"props", json::object()}, {"children", std::move(children)}};
    if (id)
        node["props"]["id"] = *id;
    return node;
}

} // namespace

TEST(WorkflowDAGEdge, Forms) {
    // Ends may be plain values or objects with an identifier, and blanks around them are trimmed.
    // Array elements after the second are ignored.
    const char *same[] = {R"(["a","b"])",
                          R"("a -> b")",
                          R"(" a => b ")",
                          R"({"source":"a","target":"b"})",
                          R"({"u":" a","v":{"taskId":"b"}})",
                          R"([{"nodeId":"a"},"b",3])"};
    for (const char *text : same) {
        auto edge = WorkflowDAGEdge::decode(json::parse(text));
        ASSERT_TRUE(edge.has_value()) << text;
        EXPECT_EQ(*edge, (WorkflowDAGEdge{"a", "b"})) << text;
    }
    EXPECT_EQ(WorkflowDAGEdge::decode(json::parse(R"([1, 2.5])")), (WorkflowDAGEdge{"1", "2.5"}));
    // 9007199254740993 is 2^53 + 1, which a double cannot hold, so integers must become text
    // without passing through floating point.
    EXPECT_EQ(WorkflowDAGEdge::decode(json::parse(R"([9007199254740993, true])")),
              (WorkflowDAGEdge{"9007199254740993", "true"}));
    // The text is split once, at "->", and "=>" stays part of the second end.
    EXPECT_EQ(WorkflowDAGEdge::decode(json::parse(R"("a->b=>c")")), (WorkflowDAGEdge{"a", "b=>c"}));

    auto onlyFrom = WorkflowDAGEdge::decode(json::parse(R"({"from":"a"})"));
    ASSERT_FALSE(onlyFrom.has_value());
    EXPECT_EQ(onlyFrom.error().kind(), DecodingError::Kind::dataCorrupted);
    EXPECT_EQ(onlyFrom.error().debugDescription(), "Workflow DAG edge must include both source and target node IDs");
    auto blankEnd = WorkflowDAGEdge::decode(json::parse(R"({"from":"a","to":" ","target":"b"})"));
    EXPECT_FALSE(blankEnd.has_value()); // an empty string is found, then fails
    // Text without an arrow is the wrong form, hence a type mismatch, while an object that lacks
    // an end is corrupted data.
    auto text = WorkflowDAGEdge::decode(json::parse(R"("a - b")"));
    ASSERT_FALSE(text.has_value());
    EXPECT_EQ(text.error().kind(), DecodingError::Kind::typeMismatch);
    EXPECT_FALSE(WorkflowDAGEdge::decode(json::parse(R"(["a"])")).has_value());

    EXPECT_EQ((WorkflowDAGEdge{"a", "b"}).id(), "a->b");
    EXPECT_EQ((WorkflowDAGEdge{"a", "b"}).encode(), json::parse(R"({"from":"a","to":"b"})"));
}

TEST(WorkflowDAGTask, Decoding) {
    auto bare = WorkflowDAGTask::decode(json("plan"));
    ASSERT_TRUE(bare.has_value());
    EXPECT_EQ(bare->nodeId, "plan");
    // The identifier joins node and iteration, with 0 standing for an absent iteration.
    EXPECT_EQ(bare->id(), "plan:0");
    auto blank = WorkflowDAGTask::decode(json("   "));
    ASSERT_FALSE(blank.has_value());
    EXPECT_EQ(blank.error().debugDescription(), "Workflow DAG node is missing an identifier");

    // Numbers and booleans become text, and an identifier may sit in a nested node object. A null
    // or an object without an identifier passes on to the next key. Blanks around a usable
    // identifier are kept, as in " t ".
    const std::pair<const char *, const char *> ids[] = {
        {R"({"id":7})", "7"},
        {R"({"node":{"taskId":"build"}})", "build"},
        {R"({"name":true})", "true"},
        {R"({"nodeId":null,"task_id":" t "})", " t "},
        {R"({"nodeId":{"x":1},"id":"y"})", "y"},
    };
    for (const auto &[text, expected] : ids) {
        auto decoded = WorkflowDAGTask::decode(json::parse(text));
        ASSERT_TRUE(decoded.has_value()) << text;
        EXPECT_EQ(decoded->nodeId, expected) << text;
    }
    // An empty nodeId is found and fails, so the id beside it does not help.
    EXPECT_FALSE(WorkflowDAGTask::decode(json::parse(R"({"nodeId":"","id":"a"})")).has_value());
    EXPECT_FALSE(WorkflowDAGTask::decode(json::parse(R"({"ordinal":1})")).has_value());
    // A bare string is a task, but a bare number is not.
    EXPECT_FALSE(WorkflowDAGTask::decode(json(5)).has_value());

    // Uses alternate keys and loose types throughout: "yes" and 0 are read as booleans, "3" as an
    // integer, 4 as a text identifier. The long timeout is above 2^53 and must stay exact.
    auto full = WorkflowDAGTask::decode(json::parse(R"({"taskID":"t","index":"3","requires_approval":"yes",
        "outputTable":{"tableName":"results"},"approval_mode":"manual","max_retries":2,"timeout_ms":"9007199254740993",
        "heartbeat_timeout_ms":5,"continue_on_fail":0,"prompt":"p","parallel_group_id":4,"iteration":1})"));
    ASSERT_TRUE(full.has_value());
    EXPECT_EQ(full->ordinal, 3);
    EXPECT_EQ(full->needsApproval, true);
    EXPECT_EQ(full->outputTableName, "results");
    EXPECT_EQ(full->approvalMode, "manual");
    EXPECT_EQ(full->retries, 2);
    EXPECT_EQ(full->timeoutMs, 9007199254740993);
    EXPECT_EQ(full->heartbeatTimeoutMs, 5);
    EXPECT_EQ(full->continueOnFail, false);
    EXPECT_EQ(full->parallelGroupId, "4");
    EXPECT_EQ(full->id(), "t:1");
    // Encoding writes keys that decode reads back, so the full task must survive unchanged.
    EXPECT_EQ(WorkflowDAGTask::decode(full->encode()), *full);
}

TEST(WorkflowDAGAssembly, TolerantTaskLists) {
    // Elements that are no tasks, here 5 and the object without an identifier, are skipped and do
    // not fail the list.
    const json mixed = json::parse(R"(["a", 5, {"id":"b"}, {"x":1}])");
    EXPECT_EQ(nodeIds(decodeWorkflowDAGTasks(&mixed).value()), (std::vector<std::string>{"a", "b"}));
    // In a map the key serves as identifier where the value has none: a and d keep their keys,
    // while b, c and e take "renamed", "7" and "E" from the value. The blank key with null gives
    // no task.
    const json map = json::parse(R"({"a":{"ordinal":2},"b":"renamed","c":7,"d":null,"e":{"id":"E"}," ":null})");
    EXPECT_EQ(nodeIds(decodeWorkflowDAGTasks(&map).value()), (std::vector<std::string>{"a", "renamed", "7", "d", "E"}));
    EXPECT_EQ(decodeWorkflowDAGTasks(&map)->front().ordinal, 2);
    const json empty = json::array();
    // An empty list counts as absent, just like a null pointer, so a caller can go on to another
    // source.
    EXPECT_EQ(decodeWorkflowDAGTasks(&empty), std::nullopt);
    EXPECT_EQ(decodeWorkflowDAGTasks(nullptr), std::nullopt);
}

TEST(WorkflowDAGAssembly, EndpointsTasksFiltersAndSpans) {
    const std::vector<WorkflowDAGTask> tasks = {task("x", 5), task("y", 1)};
    // "1" matches the ordinal of y. No task has ordinal 0, so "0" is a position in the order by
    // ordinal, y then x, and also gives y.
    EXPECT_EQ(resolveEdgeEndpoints({{"1", "0"}}, tasks), (Edges{{"y", "y"}}));
    // An end that matches no task is kept and trimmed. With no tasks to match, the next check
    // shows the ends unchanged.
    EXPECT_EQ(resolveEdgeEndpoints({{" 9 ", "x "}}, tasks), (Edges{{"9", "x"}}));
    EXPECT_EQ(resolveEdgeEndpoints({{" a ", "b"}}, {}), (Edges{{" a ", "b"}}));

    // Tasks are made in the order the ends first appear and numbered from 0, so c gets ordinal 2.
    const auto made = synthesizeTasksFromEdges({{"a", "b"}, {"b", "c"}}, {});
    EXPECT_EQ(nodeIds(made), (std::vector<std::string>{"a", "b", "c"}));
    EXPECT_EQ(made[2].ordinal, 2);
    // Existing tasks are returned as they are, even if the edges name others.
    EXPECT_EQ(nodeIds(synthesizeTasksFromEdges({{"a", "b"}}, tasks)), (std::vector<std::string>{"x", "y"}));

    // Repeated edges are merged, and an edge with an end outside the allowed set is dropped.
    EXPECT_EQ(filterWorkflowDAGEdges({{"a", "b"}, {"a", "b"}, {"a", "x"}}, std::set<std::string>{"a", "b"}),
              (Edges{{"a", "b"}}));
    // An empty set allows nothing, whereas std::nullopt below turns the membership check off.
    // Blank ends are dropped even then, and " b" stays untrimmed.
    EXPECT_EQ(filterWorkflowDAGEdges({{"a", "b"}}, std::set<std::string>{}), Edges{});
    EXPECT_EQ(filterWorkflowDAGEdges({{"a", " "}, {" b", "a"}}, std::nullopt), (Edges{{" b", "a"}}));

    // Each span lists its entries, its exits and its inner edges. Joining links the exits of the
    // first to each entry of the second. The second has no exits, so e1 remains the exit of the
    // result.
    const GraphSpan joined =
        composeGraphSpansInSeries({GraphSpan{{"s1"}, {"e1"}, {}}, GraphSpan{{"s2", "s3"}, {}, {}}});
    EXPECT_EQ(joined, (GraphSpan{{"s1"}, {"e1"}, {{"e1", "s2"}, {"e1", "s3"}}}));
    EXPECT_EQ(composeGraphSpansInSeries({}), GraphSpan{});
}

TEST(WorkflowDAG, ReplyShapes) {
    EXPECT_FALSE(WorkflowDAG::decode(json::parse("[]")).has_value());
    const WorkflowDAG empty = decodeDAG("{}");
    EXPECT_TRUE(empty.tasks.empty());
    EXPECT_FALSE(empty.graphEdges || empty.fields || empty.xml || empty.entryTask || empty.workflowID || empty.frameNo);

    // The graph may sit under dag, with vertices and connections in place of tasks and edges.
    const WorkflowDAG nested = decodeDAG(
        R"({"dag":{"vertices":[{"id":"a"},{"id":"b"}],"connections":[{"source":"a","target":"b"}],"workflowId":7}})");
    EXPECT_EQ(nodeIds(nested.tasks), (std::vector<std::string>{"a", "b"}));
    EXPECT_EQ(nested.graphEdges, (Edges{{"a", "b"}}));
    EXPECT_EQ(nested.workflowID, "7");

    const WorkflowDAG pairs = decodeDAG(R"({"edges":[["a","b"],"b->c"]})");
    EXPECT_EQ(pairs.graphEdges, (Edges{{"a", "b"}, {"b", "c"}}));
    // The reply has no tasks, so they are made from the edge ends. The entry task is then the one
    // with the lowest ordinal, a.
    EXPECT_EQ(nodeIds(pairs.tasks), (std::vector<std::string>{"a", "b", "c"}));
    EXPECT_EQ(pairs.tasks[2].ordinal, 2);
    EXPECT_EQ(pairs.entryTask, "a");

    // Edges may be a map from source to one or more targets. The result follows the sorted keys,
    // so a comes before b.
    EXPECT_EQ(decodeDAG(R"({"edges":{"b":"c","a":["b"," c "]}})").graphEdges,
              (Edges{{"a", "b"}, {"a", "c"}, {"b", "c"}}));
    // Within a targets list the object {"id":"b"} yields no edge, so just c remains for a. A node
    // object directly under the source does count, as for b.
    EXPECT_EQ(decodeDAG(R"({"edges":{"a":{"targets":[{"id":"b"}, "c"]},"b":{"id":"c"}}})").graphEdges,
              (Edges{{"a", "c"}, {"b", "c"}}));
    const WorkflowDAG onlyFrom = decodeDAG(R"({"edges":[{"from":"a"}]})");
    // An edge without a target is dropped, and an edge list with nothing readable is absent, so no
    // tasks are made either.
    EXPECT_FALSE(onlyFrom.graphEdges.has_value());
    EXPECT_TRUE(onlyFrom.tasks.empty());
    // A typed list with one bad element falls back to the readable elements.
    EXPECT_EQ(decodeDAG(R"({"links":[["a","b"],{"from":"x"}]})").graphEdges, (Edges{{"a", "b"}}));

    const WorkflowDAG byOrdinal =
        decodeDAG(R"({"tasks":[{"id":"x","ordinal":1},{"id":"y","ordinal":2}],"edges":[{"from":"1","to":"2"}]})");
    EXPECT_EQ(byOrdinal.graphEdges, (Edges{{"x", "y"}}));
    // Without ordinals the tasks are ordered by identifier, p then q, so positions 0 and 1 give
    // the edge p to q although q is listed first.
    const WorkflowDAG byPosition = decodeDAG(R"({"tasks":["q","p"],"edges":[["0","1"]]})");
    EXPECT_EQ(byPosition.graphEdges, (Edges{{"p", "q"}}));

    EXPECT_EQ(decodeDAG(R"({"frameNo":"12"})").frameNo, 12);
    // The trailing blank makes "12 " no integer, so the next key supplies 3.
    EXPECT_EQ(decodeDAG(R"({"frameNo":"12 ","frame_no":3})").frameNo, 3);
    // A mode that is no text is passed over, and the nested graph supplies it.
    EXPECT_EQ(decodeDAG(R"({"run_id":"r","mode":5,"graph":{"mode":"m"}})").mode, "m");

    // graph is present but holds a text, and dag is not tried in its place, so its tasks stay
    // hidden. Top-level members are still read.
    const WorkflowDAG hidden = decodeDAG(R"({"graph":"text","dag":{"tasks":["a"]},"workflow_id":"w"})");
    EXPECT_TRUE(hidden.tasks.empty());
    EXPECT_EQ(hidden.workflowID, "w");
    // A nested member that is null stops the nested lookup.
    EXPECT_EQ(decodeDAG(R"({"graph":{"runId":null,"run_id":"r"}})").runId, std::nullopt);
}

TEST(WorkflowDAG, EntryTaskFieldsAndFallback) {
    // A named entry task wins over the task order, which would have given t1.
    EXPECT_EQ(decodeDAG(R"({"entryTaskId":"t2","tasks":["t1","t2"]})").entryTask, "t2");
    const json tree = element("workflow", std::nullopt, json::array({element("Quenlark:Task", "t1")}));
    // With no entry named, the first task element of the tree comes before the task list. Its tag
    // is matched without regard to case.
    EXPECT_EQ(decodeDAG(json{{"xml", tree}, {"tasks", {"t0"}}}.dump()).entryTask, "t1");
    // Equal ordinals are settled by identifier, so a precedes b, and a task without an ordinal
    // comes after both.
    EXPECT_EQ(decodeDAG(R"({"tasks":[{"id":"b","ordinal":2},{"id":"c"},{"id":"a","ordinal":2}]})").entryTask, "a");

    // An empty field list is a statement that there are no fields and stays distinct from an
    // absent one. It gives way when a schema has fields, as the next reply shows.
    EXPECT_EQ(decodeDAG(R"({"fields":[]})").fields, std::vector<WorkflowLaunchField>{});
    const WorkflowDAG withSchema =
        decodeDAG(R"({"fields":[],"inputSchema":{"properties":{"topic":{"type":"string"}}}})");
    ASSERT_TRUE(withSchema.fields.has_value());
    EXPECT_EQ(withSchema.fields->front().key, "topic");
    // Declared fields come first and take missing details from the schema property with the same
    // key: topic gains its title and type. Properties that were not declared, here n, are added
    // behind them.
    const WorkflowDAG merged = decodeDAG(
        R"({"launchFields":[{"key":"topic"}],"graph":{"input":{"properties":{"topic":{"title":"Topic","type":"string"},"n":{}}}}})");
    ASSERT_TRUE(merged.fields.has_value());
    ASSERT_EQ(merged.fields->size(), 2u);
    EXPECT_EQ((*merged.fields)[0], (WorkflowLaunchField{"Topic", "topic", "string", std::nullopt, false}));
    EXPECT_EQ((*merged.fields)[1].key, "n");
    // A declared list with a field without a key counts as absent.
    EXPECT_EQ(decodeDAG(R"({"fields":[{"type":"string"}]})").fields, std::nullopt);

    // The mode is trimmed and compared without regard to case, but as a whole word, so
    // "fallback-ish" does not count.
    EXPECT_TRUE(decodeDAG(R"({"mode":"  FallBack\n"})").isFallback());
    EXPECT_FALSE(decodeDAG(R"({"mode":"fallback-ish"})").isFallback());
    EXPECT_FALSE(decodeDAG("{}").isFallback());
}

TEST(WorkflowDAG, Encoding) {
    const WorkflowDAG dag = decodeDAG(R"({"workflowID":"w","tasks":["a"],"fields":[{"key":"k"}]})");
    const json encoded = dag.encode();
    // Derived values are encoded too: the entry task came from the task list, and the field's name
    // from its key.
    EXPECT_EQ(encoded, json::parse(R"({"workflowId":"w","tasks":[{"nodeId":"a"}],"entryTask":"a",
                                       "fields":[{"name":"k","key":"k"}]})"));
    EXPECT_FALSE(encoded.contains("edges"));
    // Absent members are left out, but tasks is written even when empty.
    EXPECT_EQ(decodeDAG("{}").encode(), json::parse(R"({"tasks":[]})"));
    const WorkflowDAG roundTrip = decodeDAG(encoded.dump());
    EXPECT_EQ(roundTrip, dag);
}

TEST(WorkflowDAG, XMLNodes) {
    // One number among the props empties them all, without failing the node. A missing kind
    // becomes an empty string, and null children are accepted.
    auto node = WorkflowDAGXMLNode::decode(json::parse(R"({"tag":"t","props":{"id":"x","n":1},"children":null})"));
    ASSERT_TRUE(node.has_value());
    EXPECT_EQ(node->kind, "");
    EXPECT_TRUE(node->props.empty()); // not an object of strings
    EXPECT_FALSE(WorkflowDAGXMLNode::decode(json::parse(R"({"kind":1})")).has_value());
    // A bad child fails its parent as well, unlike the tolerant task lists.
    EXPECT_FALSE(WorkflowDAGXMLNode::decode(json::parse(R"({"children":[{"text":2}]})")).has_value());

    // Deeper than the limit for outside JSON: a decoding error, not a crash.
    json deep = json::object();
    // Each round adds an object and an array, so 300 elements make 600 levels of JSON.
    for (int i = 0; i < 300; ++i)
        deep = json{{"kind", "element"}, {"children", json::array({std::move(deep)})}};
    EXPECT_FALSE(WorkflowDAGXMLNode::decode(deep).has_value());
    // Inside a reply the same tree is just dropped, and the graph still decodes.
    EXPECT_FALSE(decodeDAG(json{{"xml", deep}}.dump()).xml.has_value());
}

TEST(WorkflowDAG, ResolvedEdgesFromTheXMLTree) {
    // Builds a graph without explicit edges, so resolvedEdges has to use the tree. The identifiers
    // are taken by value because they are moved into the tasks.
    auto edgesOf = [](const json &tree, std::vector<std::string> tasks = {}) {
        WorkflowDAG dag;
        dag.xml = WorkflowDAGXMLNode::decode(tree).value();
        for (std::string &id : tasks)
            dag.tasks.push_back(task(std::move(id)));
        return dag.resolvedEdges();
    };
    const json parallel =
        element("workflow", std::nullopt,
                json::array({element("quenlark:task", "a"),
                             element("quenlark:parallel", std::nullopt,
                                     json::array({element("quenlark:task", "b"), element("quenlark:task", "c")})),
                             element("quenlark:task", "d")}));
    // A parallel element fans out from the step before it and joins at the step after it, with no
    // edges between its own branches.
    EXPECT_EQ(edgesOf(parallel), (Edges{{"a", "b"}, {"a", "c"}, {"b", "d"}, {"c", "d"}}));

    const json branches =
        element("workflow", std::nullopt,
                json::array({element("quenlark:parallel", std::nullopt,
                                     json::array({element("sequence", std::nullopt,
                                                          json::array({element("quenlark:task", "b1"),
                                                                       element("quenlark:task", "b2")})),
                                                  element("quenlark:task", "c")})),
                             element("quenlark:task", "d")}));
    // A sequence inside a branch is chained first, and its last task, b2, joins at d together with
    // c. Nothing comes before the parallel element, so b1 and c have no incoming edge.
    EXPECT_EQ(edgesOf(branches), (Edges{{"b1", "b2"}, {"b2", "d"}, {"c", "d"}}));

    json textBetween = element("workflow", std::nullopt,
                               json::array({element("QUENLARK:TASK", "a"), json{{"kind", "text"}, {"text", "x"}},
                                            element("quenlark:task", "b")}));
    // Text nodes add no step and do not break the chain between their neighbours.
    EXPECT_EQ(edgesOf(textBetween), (Edges{{"a", "b"}}));

    // With tasks, an unknown task element is a container of its children.
    const json container =
        element("workflow", std::nullopt,
                json::array({element("quenlark:task", "a"),
                             element("quenlark:task", "wrapper", json::array({element("quenlark:task", "b")})),
                             element("quenlark:task", "c")}));
    // The wrapper is not among the tasks, so its child b takes its place in the sequence.
    EXPECT_EQ(edgesOf(container, {"a", "b", "c"}), (Edges{{"a", "b"}, {"b", "c"}}));
    // Without a task list the wrapper is itself a task, and its child is not visited.
    EXPECT_EQ(edgesOf(container), (Edges{{"a", "wrapper"}, {"wrapper", "c"}}));
}

TEST(WorkflowDAG, ResolvedEdgesFromEdgesAndTasks) {
    WorkflowDAG dag;
    dag.tasks = {task("a"), task("b")};
    dag.graphEdges = Edges{{"a", "b"}, {"a", "b"}, {"b", " "}};
    // The repeated edge is merged and the one with a blank end is dropped.
    EXPECT_EQ(dag.resolvedEdges(), (Edges{{"a", "b"}}));

    // Neither end is a known task, so filtering removes the edge. Explicit edges that come to
    // nothing still count as given.
    dag.graphEdges = Edges{{"x", "y"}};
    dag.xml = WorkflowDAGXMLNode::decode(element("quenlark:task", "a")).value();
    EXPECT_EQ(dag.resolvedEdges(), Edges{}); // the tree is not consulted

    WorkflowDAG chain;
    chain.tasks = {task("x", 2), task("y"), task("z", 1)};
    // With neither edges nor a tree, the tasks form a chain by ordinal: z (1), x (2), then y,
    // which has none.
    EXPECT_EQ(chain.resolvedEdges(), (Edges{{"z", "x"}, {"x", "y"}}));
    chain.tasks = {task("x")};
    // A single task has no neighbour to link to, so the chain is empty.
    EXPECT_EQ(chain.resolvedEdges(), Edges{});
}
