/*
 * Works out what a stored run looks like at a given moment: its frames, node tree, run state and
 * transcript. Nothing runs in the background; each answer is derived by building a Timeline from
 * the times in the run's JSON and comparing them with the moment asked about. frameInstants lists
 * the moments at which the tree changes, snapshotOfFrame picks one by frame number and has treeAt
 * build the tree, and treeDiff turns two trees into a list of edits. The run is read-only
 * throughout, except in rewindRunTo, which shifts its stored times so that the other functions see
 * an earlier state.
 */
#include "DevTools.h"

#include "NodeResults.h"
#include "Runs.h"

#include <algorithm>
#include <ctime>
#include <optional>

using nlohmann::json;

namespace standin {

namespace {

// The scripted gather-context lines in transcriptAt run up to 800 ms; a line past this duration
// would not be shown.
constexpr std::int64_t gatherMs = 900;
constexpr int iterationCount = 3;
// Integer division, so runImplementMs should be a multiple of iterationCount. With 3001 the
// iterations would end at 3000, one millisecond before the forEach itself.
constexpr std::int64_t iterationMs = runImplementMs / iterationCount;
constexpr std::int64_t heartbeatMs = 1000;

// The stored times of a run.
struct Timeline {
    std::int64_t created = 0;
    bool hasGate = false;
    std::string decision;
    // Unset until the gate is decided; a time later than the moment asked about counts as not yet
    // decided.
    std::optional<std::int64_t> decidedAt;
    std::optional<std::int64_t> cancelledAt;
    // A run held in one status (the demo's long runs): its plan ends, then
    // nothing moves until it is cancelled.
    bool pinned = false;

    // createdAtMs must be present, the other fields may be missing. A pinned run is treated as
    // having no gate, even if its JSON says it has one.
    explicit Timeline(const json &run)
        : created(run["createdAtMs"].get<std::int64_t>()),
          hasGate(run.value("hasGate", false) && run.value("pinnedStatus", "").empty()),
          decision(run.value("decision", "")), pinned(!run.value("pinnedStatus", "").empty()) {
        if (run.contains("decidedAtMs"))
            decidedAt = run["decidedAtMs"].get<std::int64_t>();
        if (run.contains("cancelledAtMs"))
            cancelledAt = run["cancelledAtMs"].get<std::int64_t>();
    }

    std::int64_t planEnd() const { return created + runPlanMs; }
    // Inclusive, so the frame taken exactly at the decision already shows it.
    bool decidedBy(std::int64_t at) const { return decidedAt && *decidedAt <= at; }
    // When the forEach starts: at once without a gate, at the approval with one.
    std::optional<std::int64_t> implementStart() const {
        // Without a start the forEach stays pending and gets no iterations or frames of its own.
        if (pinned)
            return std::nullopt;
        if (!hasGate)
            return planEnd();
        if (decision == "approved" && decidedAt)
            return *decidedAt;
        // Still waiting, or denied: the forEach never starts.
        return std::nullopt;
    }
    // When the implement step fails (a run stored with a failing iteration).
    std::optional<std::int64_t> failsAt(const json &run) const {
        const auto start = implementStart();
        return start ? failingIterationEnd(run, *start) : std::nullopt;
    }
    bool cancelledBy(std::int64_t at) const { return cancelledAt && *cancelledAt <= at; }
    // The moment the run's own clock stops at.
    std::int64_t effective(std::int64_t at) const { return cancelledBy(at) ? *cancelledAt : at; }
};

bool isEnded(const std::string &state) { return state == "finished" || state == "failed" || state == "cancelled"; }

// The props of a node that runs from `start` for `duration` (no start: not yet
// scheduled), seen at `at`.
json stepProps(const Timeline &timeline, std::optional<std::int64_t> start, std::int64_t duration, std::int64_t at) {
    const std::int64_t now = timeline.effective(at);
    json props = json::object();
    std::string state = "pending";
    if (start && *start <= now) {
        props["startedAtMs"] = *start;
        // With start 1000 and duration 900, the node is running at 1500 and finished from 1900 on,
        // with 1900 as its finish time even when seen later.
        state = *start + duration <= now ? "finished" : "running";
        if (state == "finished")
            props["finishedAtMs"] = *start + duration;
    }
    // Cancelling leaves finished nodes alone. A node that had not started is cancelled too, and
    // then has a finish time but no start time.
    if (timeline.cancelledBy(at) && !isEnded(state)) {
        state = "cancelled";
        props["finishedAtMs"] = *timeline.cancelledAt;
    }
    props["state"] = state;
    return props;
}

json taskInfo(const std::string &nodeId, const std::string &kind, const std::string &label) {
    json task = {{"nodeId", nodeId}, {"kind", kind}, {"label", label}};
    if (kind == "agent") {
        task["agent"] = "claude-code";
        task["outputTableName"] = nodeId + "_output";
    }
    return task;
}

// `children` starts as an empty array, not null, because diffNode walks it even on leaves.
json node(std::int64_t id, const std::string &type, const std::string &name, json props, int depth) {
    return {{"id", id},      {"type", type}, {"name", name}, {"props", std::move(props)}, {"children", json::array()},
            {"depth", depth}};
}

// For times from 1970 on: 1500 gives "1970-01-01T00:00:01.500Z". strftime has no milliseconds, so
// they are appended where its text ends.
std::string isoTime(std::int64_t ms) {
    const std::time_t seconds = static_cast<std::time_t>(ms / 1000);
    std::tm parts{};
    ::gmtime_r(&seconds, &parts);
    char text[40];
    const std::size_t length = std::strftime(text, sizeof text, "%Y-%m-%dT%H:%M:%S", &parts);
    std::snprintf(text + length, sizeof text - length, ".%03lldZ", static_cast<long long>(ms % 1000));
    return text;
}

// The run's status as `ps` shows it at `at`.
std::string statusAt(const json &run, std::int64_t at) { return viewRun(run, at).summary["status"]; }

// Appends the edits that lead from one node to another with the same id: props, task, removed
// children, then new ones, going into children that both have. Children are matched by id and no
// move is ever written, so shared children must keep their order.
void diffNode(const json &from, const json &to, json &ops) {
    const std::int64_t id = to["id"];
    json changed = json::object();
    for (const auto &[key, value] : to["props"].items()) {
        const auto old = from["props"].find(key);
        if (old == from["props"].end() || *old != value)
            changed[key] = value;
    }
    if (!changed.empty())
        ops.push_back({{"op", "updateProps"}, {"id", id}, {"props", changed}});
    // Null stands for a missing task, so gaining or losing one counts as a change, and a lost task
    // is sent as null.
    const json noTask;
    const json &fromTask = from.contains("task") ? from["task"] : noTask;
    const json &toTask = to.contains("task") ? to["task"] : noTask;
    if (fromTask != toTask)
        ops.push_back({{"op", "updateTask"}, {"id", id}, {"task", toTask}});

    auto findChild = [](const json &parent, const json &childId) -> const json * {
        for (const auto &child : parent["children"]) {
            if (child["id"] == childId)
                return &child;
        }
        return nullptr;
    };
    // Removals go first, so the indexes of the additions below fit a list without the old
    // children.
    for (const auto &child : from["children"]) {
        if (!findChild(to, child["id"]))
            ops.push_back({{"op", "removeNode"}, {"id", child["id"]}});
    }
    // Counts all children of `to`, unchanged ones included: going from 3, 7 to 3, 6, 7 adds node 6
    // at index 1.
    std::int64_t index = 0;
    for (const auto &child : to["children"]) {
        if (const json *old = findChild(from, child["id"]))
            diffNode(*old, child, ops);
        else
            ops.push_back({{"op", "addNode"}, {"parentId", id}, {"index", index}, {"node", child}});
        ++index;
    }
}

// One scripted transcript line of a node: when (ms after the node starts),
// the role, the content, and the message it continues (0: a message of its own).
struct Line {
    std::int64_t offset;
    const char *role;
    std::string content;
    int message;
    int sameAs = 0; // says the line of that number again, under its id
};

} // namespace

// Gives the frame times in ascending order without repeats, never empty; frame N is entry N - 1.
// For a run created at 5000, the end of gathering adds its frame once `now` reaches 5900.
std::vector<std::int64_t> frameInstants(const json &run, std::int64_t now) {
    const Timeline timeline(run);
    std::vector<std::int64_t> instants = {timeline.created, timeline.created + gatherMs, timeline.planEnd()};
    if (timeline.hasGate && timeline.decidedAt)
        instants.push_back(*timeline.decidedAt);
    if (const auto start = timeline.implementStart()) {
        // The bound is inclusive to take in the end of the last iteration: three iterations give
        // four instants.
        for (int i = 0; i <= iterationCount; ++i)
            instants.push_back(*start + i * iterationMs);
    }
    // The tree stops changing at the failure, whose own instant is kept.
    if (const auto failed = timeline.failsAt(run))
        std::erase_if(instants, [&](std::int64_t at) { return at > *failed; });
    if (timeline.cancelledAt) {
        std::erase_if(instants, [&](std::int64_t at) { return at > *timeline.cancelledAt; });
        // The cancel gets a frame of its own just when the run's status at that time really is
        // cancelled, not when it had already ended otherwise.
        if (statusAt(run, *timeline.cancelledAt) == "cancelled")
            instants.push_back(*timeline.cancelledAt);
    }
    std::erase_if(instants, [&](std::int64_t at) { return at > now; });
    // std::unique drops neighbours only, hence the sort. Repeats are normal: without a gate the
    // forEach starts at the very instant the plan ends.
    std::sort(instants.begin(), instants.end());
    instants.erase(std::unique(instants.begin(), instants.end()), instants.end());
    // A clock earlier than the creation time leaves nothing, yet callers need a frame 1.
    if (instants.empty())
        instants.push_back(timeline.created);
    return instants;
}

// Node ids are fixed per role (1 to 7, iterations from 8), whatever the moment. diffNode relies on
// that to recognise a node in two trees.
json treeAt(const json &run, std::int64_t at) {
    const Timeline timeline(run);
    const std::string status = statusAt(run, at);

    json rootProps = {{"state", status}, {"startedAtMs", timeline.created}};
    const RunView view = viewRun(run, at);
    if (view.summary.contains("finishedAtMs"))
        rootProps["finishedAtMs"] = view.summary["finishedAtMs"];
    json root = node(1, "workflow", run.value("workflowName", "workflow"), rootProps, 0);
    // The wait is shown on the gate node; the sequence around it still counts as running.
    json mainProps = {{"state", status == "waiting-approval" ? "running" : status}};
    json main = node(2, "sequence", "Main", mainProps, 1);

    json prepare = node(3, "parallel", "Prepare", stepProps(timeline, timeline.created, runPlanMs, at), 2);
    json plan = node(4, "task", "Plan", stepProps(timeline, timeline.created, runPlanMs, at), 3);
    plan["task"] = taskInfo("plan", "agent", "Plan");
    addTaskProps(plan["props"], plan["task"]);
    json gather = node(5, "task", "Gather context", stepProps(timeline, timeline.created, gatherMs, at), 3);
    gather["task"] = taskInfo("gather-context", "compute", "Gather context");
    addTaskProps(gather["props"], gather["task"]);
    // This copies both nodes, so their task and props must be complete by now.
    prepare["children"] = {plan, gather};
    main["children"].push_back(prepare);

    // Stops at the cancel, so a decision or failure later than that is not shown.
    const std::int64_t now = timeline.effective(at);
    if (timeline.hasGate) {
        json props = json::object();
        std::string state = "pending";
        if (timeline.planEnd() <= now) {
            props["startedAtMs"] = timeline.planEnd();
            state = "waiting-approval";
            if (timeline.decidedBy(now)) {
                // Any decision other than "approved" fails the gate.
                state = timeline.decision == "approved" ? "finished" : "failed";
                props["finishedAtMs"] = *timeline.decidedAt;
            }
        }
        if (timeline.cancelledBy(at) && !isEnded(state)) {
            state = "cancelled";
            props["finishedAtMs"] = *timeline.cancelledAt;
        }
        props["state"] = state;
        json gate = node(6, "approval", "Review gate", props, 2);
        gate["task"] = taskInfo("review-gate", "approval", "Review gate");
        main["children"].push_back(gate);
    }

    const auto start = timeline.implementStart();
    json eachProps = stepProps(timeline, start, runImplementMs, at);
    // A denied run has no start, so stepProps left this node pending; it will never run, which is
    // shown as cancelled.
    if (timeline.decision == "denied" && timeline.decidedBy(now))
        eachProps["state"] = "cancelled";
    const auto failsAt = timeline.failsAt(run);
    // stepProps knows nothing of failures and would let the node run its full duration. The
    // failure also wins over a later cancel, since it came first.
    if (failsAt && *failsAt <= now) {
        eachProps["state"] = "failed";
        eachProps["finishedAtMs"] = *failsAt;
    }
    eachProps["iterations"] = iterationCount;
    json each = node(7, "forEach", "Implement each change", eachProps, 2);
    // Iterations appear as they start: with 1000 ms each, 1500 ms after the start there are two
    // children, ids 8 and 9.
    for (int i = 0; start && i < iterationCount; ++i) {
        const std::int64_t iterationStart = *start + i * iterationMs;
        if (iterationStart > now)
            break;
        if (failsAt && iterationStart >= *failsAt)
            break; // nothing runs after the failed iteration
        json step = node(8 + i, "task", "Implement #" + std::to_string(i + 1),
                         stepProps(timeline, iterationStart, iterationMs, at), 3);
        // The failing iteration is the one that ends exactly at failsAt; stepProps has just called
        // it finished at that instant.
        if (failsAt && iterationStart + iterationMs == *failsAt && *failsAt <= now)
            step["props"]["state"] = "failed";
        // The iterations share one nodeId and are told apart by `iteration`, which counts from 0
        // while the name counts from 1.
        json task = taskInfo("implement", "agent", "Implement");
        task["iteration"] = i;
        step["task"] = task;
        addTaskProps(step["props"], step["task"]);
        each["children"].push_back(step);
    }
    main["children"].push_back(each);
    root["children"].push_back(main);
    return root;
}

// `at` picks the status, `now` fills the clock fields, so a snapshot of an old frame still carries
// a current heartbeat.
json runStateAt(const json &run, std::int64_t at, std::int64_t now) {
    const std::string status = statusAt(run, at);
    json state = {{"runId", run["runId"]},
                  {"state", status},
                  {"computedAt", isoTime(now)},
                  {"engineHeartbeatAtMs", now},
                  {"engineHeartbeatMs", heartbeatMs},
                  {"viewersHeartbeatAtMs", now},
                  {"viewersHeartbeatMs", heartbeatMs}};
    if (status == "waiting-approval")
        state["blocked"] = {{"kind", "approval"}, {"nodeId", "review-gate"}};
    return state;
}

json snapshotOfFrame(const json &run, const std::vector<std::int64_t> &instants, std::int64_t frameNo,
                     std::int64_t now) {
    // Frame numbers start at 1. Zero or a number past the end makes at() throw std::out_of_range.
    const std::int64_t at = instants.at(static_cast<std::size_t>(frameNo - 1));
    return {{"version", 1},   {"runId", run["runId"]},   {"frameNo", frameNo},
            {"seq", frameNo}, {"root", treeAt(run, at)}, {"runState", runStateAt(run, at, now)}};
}

json treeDiff(const json &from, const json &to) {
    json ops = json::array();
    // Trees from treeAt share root id 1 and so go through diffNode; equal trees give an empty
    // list.
    if (from["id"] != to["id"])
        ops.push_back({{"op", "replaceRoot"}, {"node", to}});
    else
        diffNode(from, to, ops);
    return ops;
}

// Moves the run's times so that at `now` it stands where it stood at `at`. Created at 1000 and
// rewound to 3000 when `now` is 10000, it gets 8000 as its creation time and is again 2000 ms old.
void rewindRunTo(json &run, std::int64_t at, std::int64_t now) {
    const std::int64_t shift = now - at;
    run["createdAtMs"] = run["createdAtMs"].get<std::int64_t>() + shift;
    if (run.contains("decidedAtMs")) {
        // Compared before shifting, in the old times. A decision made after `at` is forgotten with
        // its note, so the gate waits again.
        if (run["decidedAtMs"].get<std::int64_t>() <= at) {
            run["decidedAtMs"] = run["decidedAtMs"].get<std::int64_t>() + shift;
        } else {
            run.erase("decidedAtMs");
            run.erase("decision");
            run.erase("note");
        }
    }
    if (run.contains("cancelledAtMs")) {
        if (run["cancelledAtMs"].get<std::int64_t>() <= at)
            run["cancelledAtMs"] = run["cancelledAtMs"].get<std::int64_t>() + shift;
        else
            run.erase("cancelledAtMs");
    }
    run["rewinds"] = run.value("rewinds", 0) + 1;
}

json transcriptAt(const json &run, std::int64_t now) {
    const Timeline timeline(run);
    const std::string runId = run["runId"];
    std::vector<json> blocks;
    // The lines of one node that runs from `start` for `duration`.
    auto add = [&](const std::string &nodeId, std::optional<std::int64_t> start, std::int64_t duration,
                   const std::vector<Line> &lines) {
        if (!start)
            return;
        // Lines stop at the earliest of now, the node's end and the cancel.
        std::int64_t until = std::min(now, *start + duration);
        if (timeline.cancelledAt)
            until = std::min(until, *timeline.cancelledAt);
        int number = 0;
        for (const auto &line : lines) {
            ++number;
            const std::int64_t at = *start + line.offset;
            // Breaking here relies on each script listing its offsets in ascending order.
            if (at > until)
                break;
            const std::string prefix = runId + ":" + nodeId + ":";
            // Repeated lines are counted too: the sixth gather-context line is sent under id 5 and
            // the one after it gets 7.
            json block = {{"id", prefix + std::to_string(line.sameAs ? line.sameAs : number)},
                          {"runId", runId},
                          {"nodeId", nodeId},
                          {"attempt", 1},
                          {"role", line.role},
                          {"content", line.content},
                          {"timestampMs", at}};
            // Pieces with the same itemId form one message. The plan sends pieces to be joined,
            // while gather-context sends the whole text so far each time.
            if (line.message)
                block["itemId"] = prefix + "message-" + std::to_string(line.message);
            blocks.push_back(std::move(block));
        }
    };
    add("plan", timeline.created, runPlanMs,
        {{0, "assistant", "Planning the change.", 1},
         {300, "tool_call", R"({"tool":"read_file","path":"src/app.ts"})", 0},
         {500, "tool_result", "Read 214 lines of src/app.ts", 0},
         {700, "stderr", "npm WARN deprecated inflight@1.0.6: This module is not supported", 0},
         {900, "assistant", "Three steps:", 2},
         {1100, "assistant", " update the handler, add a test,", 2},
         {1300, "assistant", " adjust the docs.", 2}});
    add("gather-context", timeline.created, gatherMs,
        {{100, "assistant", "Collecting the files the ticket names.", 1},
         // One message as the agent writes it: each piece the whole text so far.
         {200, "assistant", "Reading", 2},
         {250, "assistant", "Reading the ticket", 2},
         {300, "assistant", "Reading the ticket and the handler.", 2},
         {400, "tool_call", R"({"tool":"grep","pattern":"handler"})", 0},
         {500, "tool_call", R"({"tool":"grep","pattern":"handler"})", 0, 5}, // sent again
         {600, "tool_result", "12 matches in 4 files", 0},
         {700, "stderr",
          "2026-12-17T09:14:03.512Z WARN codex_core::exec: sandbox denied network access\n"
          "ERROR codex_core::rollout: state db missing rollout path",
          0},
         {800, "stderr", "warning: 2 binary files skipped", 0}});
    if (timeline.hasGate) {
        // The gate speaks only while it waits.
        const std::int64_t waitEnd = timeline.decidedAt.value_or(now);
        // While the plan still runs, `waitEnd` is before its end and the length is held at 0; the
        // line's time is then still ahead of `now`, so nothing is added.
        add("review-gate", timeline.planEnd(), std::max<std::int64_t>(waitEnd - timeline.planEnd(), 0),
            {{0, "status", "Waiting for approval", 0}});
    }
    if (const auto start = timeline.implementStart()) {
        for (int i = 0; i < iterationCount; ++i) {
            const std::string step = std::to_string(i + 1);
            // The iteration is part of the node name, which keeps line ids distinct: the second
            // one is "implement:1" and says "change 2 of 3". That 3 is plain text and must match
            // iterationCount.
            add("implement:" + std::to_string(i), *start + i * iterationMs, iterationMs,
                {{0, "assistant", "Applying change " + step + " of 3.", 1},
                 {150, "tool_call", R"({"tool":"edit_file","path":"src/step)" + step + R"(.ts"})", 0},
                 {300, "tool_result", "Edited src/step" + step + ".ts", 0},
                 {400, "assistant", " Done.", 1}});
        }
    }
    // Lines were added node by node, so they are merged by time here. A stable sort keeps ties in
    // the order added: at 300 ms the plan's line comes before the gather-context one.
    std::stable_sort(blocks.begin(), blocks.end(), [](const json &a, const json &b) {
        return a["timestampMs"].get<std::int64_t>() < b["timestampMs"].get<std::int64_t>();
    });
    return json(blocks);
}

// Uses the same status that treeAt puts on the root node.
bool runHasSettled(const json &run, std::int64_t now) { return isTerminalStatus(statusAt(run, now)); }

} // namespace standin
