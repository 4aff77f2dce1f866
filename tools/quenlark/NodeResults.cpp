/*
 * Answers questions about one node of a run by rebuilding the run's tree for the asked moment and
 * deriving everything else from the node's id, state and iteration. nodeOutputAt and nodeDiffAt
 * share one path: treeAt builds the tree, taskNode checks the request and finds the node, stateOf
 * reads its state, and the row, partial row or patches follow from that. addTaskProps works the
 * other way round, enriching the props of a task node from the same helpers, so the tree and the
 * two commands agree. Nothing is stored here, so equal arguments give equal answers.
 */
#include "NodeResults.h"

#include "DevTools.h"
#include "DiffFixtures.h"
#include "StandinSupport.h"

using nlohmann::json;

namespace standin {

namespace {

// Bounds the iteration numbers taskNode accepts for "implement". It has to equal runIterationCount
// in Runs.h, which divides the step's time, and the "of 3" text in patchesOf.
constexpr int iterationCount = 3;

// The flags are written even when false, so a reader finds the same four keys on each column;
// "enum" and "description" are added by schemaOf where they apply.
json field(const char *name, const char *type, bool optional = false, bool nullable = false) {
    return {{"name", name}, {"type", type}, {"optional", optional}, {"nullable", nullable}};
}

// The columns of each node's output table.
json schemaOf(const std::string &nodeId) {
    // The last branch serves "implement" and any other id. Columns are reached by position below,
    // so reordering a list means moving its enum lines too.
    json fields = json::array();
    if (nodeId == "plan") {
        fields = {field("summary", "string"), field("steps", "array"), field("risk", "string")};
        fields[2]["enum"] = {"low", "medium", "high"};
        fields[2]["description"] = "How risky the planned change is";
    } else if (nodeId == "gather-context") {
        fields = {field("files", "array"), field("matches", "number")};
    } else if (nodeId == "review-gate") {
        fields = {field("decision", "string"), field("note", "string", true, true)};
        fields[0]["enum"] = {"approved", "denied"};
    } else {
        fields = {field("file", "string"), field("linesChanged", "number"), field("testsPassed", "boolean", true)};
    }
    return {{"fields", fields}};
}

// The row a finished node wrote (`state` its final state).
json rowOf(const std::string &nodeId, const json &task, const std::string &state) {
    // The keys have to follow schemaOf for the same node; the extra column of "plan" is the one
    // exception.
    if (nodeId == "plan")
        return {{"summary", "Three steps: update the handler, add a test, adjust the docs."},
                {"steps", {"update the handler", "add a test", "adjust the docs"}},
                {"risk", "low"},
                {"model", "claude-sonnet"}}; // a column the schema does not list
    if (nodeId == "gather-context")
        return {{"files", {"src/app.ts", "src/handler.ts", "test/handler.test.ts", "README.md"}}, {"matches", 12}};
    // A gate has no stored row, so the decision is read back from its state: "finished" means
    // approved, and "failed", the other state nodeOutputAt passes for a gate, means denied.
    if (nodeId == "review-gate")
        return {{"decision", state == "finished" ? "approved" : "denied"}, {"note", nullptr}};
    // Iterations count from 0 but files from 1: iteration 1 gives step 2, hence src/step2.ts with
    // 10 + 4 * 2 = 18 changed lines.
    const int step = task.value("iteration", 0) + 1;
    return {
        {"file", "src/step" + std::to_string(step) + ".ts"}, {"linesChanged", 10 + 4 * step}, {"testsPassed", true}};
}

// What a running node has reported so far.
json partialOf(const std::string &nodeId, const json &task) {
    if (nodeId == "plan")
        return {{"summary", "Planning the change."}};
    if (nodeId == "gather-context")
        return {{"files", {"src/app.ts"}}};
    if (nodeId == "implement")
        return {{"file", "src/step" + std::to_string(task.value("iteration", 0) + 1) + ".ts"}};
    // Null stands for nothing reported, as for the approval gate.
    return nullptr;
}

// The calls an agent task made by the time it is in `state`: reads first,
// then the edit, then the test run (the id under each of the engine's keys).
json toolCallsOf(const std::string &nodeId, const std::string &state) {
    json calls = json::array();
    calls.push_back({{"id", nodeId + "-call-1"}, {"name", "read_file"}, {"sideEffect", "read"}, {"status", "ok"}});
    calls.push_back({{"callId", nodeId + "-call-2"}, {"tool", "grep"}, {"side_effect", "none"}, {"status", "ok"}});
    // Planning only reads, so it stops before the edit and the test run.
    if (nodeId == "plan")
        return calls;
    calls.push_back(
        {{"toolCallId", nodeId + "-call-3"}, {"toolName", "apply_patch"}, {"effect", "read-write"}, {"status", "ok"}});
    // Only this last call follows the node's state; the three before it are complete as soon as
    // the node has started. It also reports under "state" where the others use "status".
    calls.push_back({{"id", nodeId + "-call-4"},
                     {"function", "run_tests"},
                     {"effects", "shell"},
                     {"state", state == "running"  ? "running"
                               : state == "failed" ? "failed"
                                                   : "ok"}});
    return calls;
}

// Separates a node the run will never have from one that has not appeared yet, which taskNode
// answers differently. Each tree node needs a "children" array, even an empty one, because a const
// json must not be indexed with a missing key.
bool isKnownNode(const json &tree, const std::string &nodeId) {
    if (nodeId == "implement")
        return true; // the forEach's body, before its first iteration too
    if (tree.contains("task") && tree["task"].value("nodeId", "") == nodeId)
        return true;
    for (const auto &child : tree["children"]) {
        if (isKnownNode(child, nodeId))
            return true;
    }
    return false;
}

// The tree node of the task (the given iteration, or the latest one), or null
// while it has not appeared yet.
const json *findTask(const json &tree, const std::string &nodeId, std::optional<std::int64_t> iteration) {
    // The result points into the tree passed in, so that tree has to outlive it.
    const json *found = nullptr;
    if (tree.contains("task") && tree["task"].value("nodeId", "") == nodeId) {
        const auto &task = tree["task"];
        const std::int64_t own = task.value("iteration", std::int64_t{0});
        // Without a requested iteration each match is accepted and a later one replaces an earlier
        // one, so the last in tree order wins. A task without an iteration number counts as
        // iteration 0.
        if (!iteration || *iteration == own)
            found = &tree;
    }
    for (const auto &child : tree["children"]) {
        if (const json *inner = findTask(child, nodeId, iteration))
            found = inner;
    }
    return found;
}

// The node at `now`, after the checks every node command makes.
const json *taskNode(const json &tree, const json &run, const std::string &nodeId,
                     std::optional<std::int64_t> iteration) {
    // The node is checked before the iteration, so an unknown node is reported as such whatever
    // iteration was asked for.
    if (!isKnownNode(tree, nodeId))
        throw Failure{1, "node " + nodeId + " not found in run " + run["runId"].get<std::string>() +
                             " (error.NodeNotFound)"};
    // Nodes outside the forEach accept only iteration 0, "implement" accepts 0 to 2. An iteration
    // in range that has not started passes both checks and yields null, which callers treat as
    // pending.
    const std::int64_t iterations = nodeId == "implement" ? iterationCount : 1;
    if (iteration && (*iteration < 0 || *iteration >= iterations))
        throw Failure{1, "iteration " + std::to_string(*iteration) + " of node " + nodeId +
                             " not found (error.IterationNotFound)"};
    return findTask(tree, nodeId, iteration);
}

// A null node is one that has not appeared yet, so it reads as pending instead of failing.
std::string stateOf(const json *node) { return node ? node->at("props").value("state", "pending") : "pending"; }

json patch(const std::string &path, const char *operation, const std::string &diff) {
    return {{"path", path}, {"operation", operation}, {"diff", diff}};
}

// One patch per file of a fixture's `git diff` output.
void addFixturePatches(json &patches, std::string_view fixture) {
    // An unknown fixture name gives empty text, so the loop does not run and no patch is added.
    const std::string_view text = diffFixture(fixture);
    std::size_t start = 0;
    while (start < text.size()) {
        // The search includes the newline before the header, so the header at `start` itself is
        // not found again. Adding 1 leaves that newline with the current part and starts the next
        // part exactly at "diff --git".
        std::size_t end = text.find("\ndiff --git ", start);
        end = end == std::string_view::npos ? text.size() : end + 1;
        const std::string part(text.substr(start, end - start));
        start = end;
        // "diff --git a/<old> b/<new>": the new path.
        const std::size_t firstLine = part.find('\n');
        // Searching backwards from the end of the first line finds the new path. For "diff --git
        // a/x.ts b/y.ts" b is 17 and the newline is at 24, so the path has 24 - 17 - 3 = 4
        // characters: "y.ts".
        const std::size_t b = part.rfind(" b/", firstLine);
        const std::string path = part.substr(b + 3, firstLine - b - 3);
        // The leading newline limits the match to header lines, since content lines of a hunk
        // start with a space, a plus or a minus. Whatever is neither deleted nor added, a pure
        // mode change included, counts as "modify".
        const char *operation = part.find("\ndeleted file mode ") != std::string::npos ? "delete"
                                : part.find("\nnew file mode ") != std::string::npos   ? "add"
                                                                                       : "modify";
        patches.push_back(patch(path, operation, part));
    }
}

// The files a finished node changed.
json patchesOf(const std::string &nodeId, const json &task) {
    // Ids without a branch, such as the approval gate, keep this empty array.
    json patches = json::array();
    if (nodeId == "plan") {
        // The notes end in one long paragraph, wider than the diff's card.
        patches.push_back(patch("docs/plan.md", "add",
                                "--- /dev/null\n+++ b/docs/plan.md\n@@ -0,0 +1,5 @@\n+1. Update the handler\n"
                                "+2. Add a test\n+3. Adjust the docs\n+\n"
                                "+Notes: the handler keeps its public signature, so callers need no change; the new "
                                "test covers the empty request, the request with a stale session and the request "
                                "that arrives after shutdown, and the docs page gains a short section on the retry "
                                "limit and the log line that reports it.\n"));
    } else if (nodeId == "gather-context") {
        // The context step tidies up: a removed page, a script made
        // executable and a regenerated data file of some 2,800 changed lines.
        addFixturePatches(patches, "deleted-file");
        addFixturePatches(patches, "mode-change");
        addFixturePatches(patches, "long-file");
    } else if (nodeId == "implement") {
        const std::string step = std::to_string(task.value("iteration", 0) + 1);
        const std::string file = "src/step" + step + ".ts";
        // The hunk header has to match the lines below it: three old lines (two kept, one removed)
        // and four new ones (two kept, two added).
        patches.push_back(patch(file, "modify",
                                "--- a/" + file + "\n+++ b/" + file + "\n@@ -1,3 +1,4 @@\n export function step" +
                                    step + "() {\n-  return false;\n+  // change " + step +
                                    " of 3\n+  return true;\n }\n"));
        if (step == "2")
            addFixturePatches(patches, "many-files"); // 51 locale files
        // The last iteration adds the cases plain text hunks do not cover: a rename, which also
        // names its old path, and a binary file, whose diff text holds no content.
        if (step == "3") {
            json renamed = patch("docs/handler.md", "rename",
                                 "diff --git a/docs/old-handler.md b/docs/handler.md\nsimilarity index 100%\n"
                                 "rename from docs/old-handler.md\nrename to docs/handler.md\n");
            renamed["oldPath"] = "docs/old-handler.md";
            patches.push_back(std::move(renamed));
            json logo = patch("assets/logo.png", "add", "Binary files /dev/null and b/assets/logo.png differ\n");
            logo["binaryContent"] = "iVBORw0KGgo=";
            patches.push_back(std::move(logo));
        }
    }
    return patches;
}

} // namespace

// Reads the state and the start and finish times from `props`, so these have to be set before the
// call; without a state the task counts as pending.
void addTaskProps(json &props, const json &task) {
    const std::string nodeId = task.value("nodeId", "");
    const std::string state = props.value("state", "pending");
    const bool agent = task.value("kind", "") == "agent";
    if (agent)
        props["prompt"] = nodeId == "plan" ? "Plan the change the issue asks for, in at most five steps."
                                           : "Make the planned change in the file of this step and run its tests.";
    // A pending agent shows its prompt and nothing else, since all that follows presumes the node
    // has started.
    if (state == "pending")
        return;
    if (agent)
        props["toolCalls"] = toolCallsOf(nodeId, state);
    // Both times are needed, so a node that is still running gets no duration.
    if (props.contains("finishedAtMs") && props.contains("startedAtMs"))
        props["durationMs"] = props["finishedAtMs"].get<std::int64_t>() - props["startedAtMs"].get<std::int64_t>();
    if (state == "finished" && task.contains("outputTableName"))
        props["output"] = rowOf(nodeId, task, state);
    // The count comes from the same patches nodeDiffAt returns, so the two cannot disagree:
    // iteration 0 gives 1 file, iteration 2 gives 3.
    if (state == "finished" && nodeId == "implement")
        props["diff"] = {{"files", patchesOf(nodeId, task).size()}, {"baseRef", "refs/heads/main"}};
    if (state == "failed") {
        const std::string step = std::to_string(task.value("iteration", 0) + 1);
        props["error"] = "2 of 14 tests failed in test/step" + step + ".test.ts";
        props["errorStack"] = "AssertionError: expected 200, got 500\n"
                              "    at Object.<anonymous> (test/step" +
                              step +
                              ".test.ts:41:18)\n"
                              "    at runTest (node_modules/vitest/dist/runner.js:812:11)\n"
                              "    at async runSuite (node_modules/vitest/dist/runner.js:1040:7)";
    }
}

// A node that has not appeared yet still gets an answer: status "pending", no row, and the schema,
// which depends on the id alone. The missing-table failure therefore applies only to nodes already
// in the tree, and approval nodes are exempt because their row is derived from the decision.
json nodeOutputAt(const json &run, const std::string &nodeId, std::optional<std::int64_t> iteration, std::int64_t now) {
    const json tree = treeAt(run, now);
    const json *node = taskNode(tree, run, nodeId, iteration);
    const std::string state = stateOf(node);
    const json task = node ? node->at("task") : json::object();
    if (node && !task.contains("outputTableName") && task.value("kind", "") != "approval")
        throw Failure{1, "node " + nodeId + " of run " + run["runId"].get<std::string>() +
                             " has no output table (error.NodeHasNoOutput)"};
    json output = {{"status", "pending"}, {"row", nullptr}, {"schema", schemaOf(nodeId)}, {"partial", nullptr}};
    // A denied gate is in state "failed" yet did produce its row, the denial, so it has to be
    // caught before the general failure branch.
    if (state == "finished" || (nodeId == "review-gate" && state == "failed")) {
        output["status"] = "produced";
        output["row"] = rowOf(nodeId, task, state);
    } else if (state == "failed" || state == "cancelled") {
        // A cancelled node is reported as failed too, with what it had reported by then.
        output["status"] = "failed";
        output["partial"] = partialOf(nodeId, task);
    } else if (state == "running") {
        // The status stays "pending" while the node runs; a partial row that is not null is what
        // tells it from a node that has not started.
        output["partial"] = partialOf(nodeId, task);
    }
    return output;
}

// Unlike nodeOutputAt this does not ask for an output table, so a node without one gets a normal
// answer.
json nodeDiffAt(const json &run, const std::string &nodeId, std::optional<std::int64_t> iteration, std::int64_t now) {
    const json tree = treeAt(run, now);
    const json *node = taskNode(tree, run, nodeId, iteration);
    const json task = node ? node->at("task") : json::object();
    // The number of frames up to `now` is also the number of the newest frame, because frames
    // count from 1.
    return {{"seq", static_cast<std::int64_t>(frameInstants(run, now).size())},
            {"baseRef", "refs/heads/main"},
            {"patches", stateOf(node) == "finished" ? patchesOf(nodeId, task) : json::array()}};
}

} // namespace standin
