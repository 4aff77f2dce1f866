// The workflows screen's rules as tables: which run a last-run badge comes
// from, which runs the Runs tab lists and in what order, relative times, the
// doctor's verdicts, the Neovim session ids, and the task
// order and edges of the graph section.

#include "workflows/WorkflowsPresentation.h"

#include "models/WorkflowDAG.h"

#include <nlohmann/json.hpp>

#include <gtest/gtest.h>

#include <limits>

using namespace Quenlark;

namespace {

Workflow workflow(std::string id, std::string name, std::optional<std::string> path) {
    Workflow w;
    w.id = std::move(id);
    w.name = std::move(name);
    w.relativePath = std::move(path);
    return w;
}

// The start time has no default, so each case states it or passes an empty value on purpose. The
// finish time comes last because few cases need it.
RunSummary run(std::string id, std::optional<std::string> path, std::optional<std::string> name,
               std::optional<std::int64_t> started, RunStatus status = RunStatus::finished,
               std::optional<std::int64_t> finished = std::nullopt) {
    RunSummary r;
    r.runId = std::move(id);
    r.workflowPath = std::move(path);
    r.workflowName = std::move(name);
    r.startedAtMs = started;
    r.finishedAtMs = finished;
    r.status = status;
    return r;
}

} // namespace

TEST(LastRunStatus, RunsFindTheirWorkflow) {
    // Each entry serves certain cases: "a" has blanks and a "./" to strip, "b1" and "b2" share a
    // file name, "n" has blanks in its name, "c" has no path, and "u" is wrapped in an ideographic
    // space and a no-break space.
    const std::vector<Workflow> list{
        workflow("a", "Alpha", " ./flows/a.tsx \n"), workflow("b1", "Beta", "x/b.tsx"),
        workflow("b2", "Beta two", "y/b.tsx"),       workflow("n", " Named ", std::nullopt),
        workflow("c", "Gamma", std::nullopt),        workflow("u", "Wide", "\u3000flows/u.tsx\u00a0")};
    const auto index = workflowPathIndex(list);
    struct Case {
        const char *name;
        RunSummary run;
        std::optional<std::string> id;
    };
    // A path is tried before a name, and a whole path before its file name. "/elsewhere/a.tsx" is
    // in no workflow, so its last part finds "a"; "z/q.tsx" fails both ways and "gamma" then finds
    // "c". The run's name is trimmed, the workflow's is not: " gAMMA " finds "Gamma", but "Named"
    // misses " Named ".
    const std::vector<Case> cases{
        {"bare path", run("1", "flows/a.tsx", {}, 0), "a"},
        {"dot-slash path with blanks", run("1", " ./flows/a.tsx ", {}, 0), "a"},
        {"Unicode blanks around a workflow's path", run("1", "flows/u.tsx", {}, 0), "u"},
        {"absolute path by file name", run("1", "/elsewhere/a.tsx", {}, 0), "a"},
        {"shared file name goes to the later workflow", run("1", "b.tsx", {}, 0), "b2"},
        {"full path keeps the earlier one", run("1", "x/b.tsx", {}, 0), "b1"},
        {"name in any case", run("1", std::nullopt, " gAMMA ", 0), "c"},
        {"blank path falls back to the name", run("1", "  ", "alpha", 0), "a"},
        {"unknown path falls back to the name", run("1", "z/q.tsx", "gamma", 0), "c"},
        {"workflow names are compared untrimmed", run("1", std::nullopt, "Named", 0), std::nullopt},
        {"nothing to go by", run("1", std::nullopt, std::nullopt, 0), std::nullopt},
    };
    for (const auto &c : cases)
        EXPECT_EQ(resolveRunWorkflowID(c.run, list, index), c.id) << c.name;
}

TEST(LastRunStatus, NewestRunWins) {
    const std::vector<Workflow> list{workflow("a", "a", "a.tsx")};
    struct Case {
        const char *name;
        std::vector<RunSummary> runs;
        std::optional<RunStatus> status;
    };
    // In the third case the second run has no start, so its finish of 500 is what beats the start
    // of 400. In the fourth, a run without times counts as 0 and ties with a start of 0, and a tie
    // doesn't replace the run listed first.
    const std::vector<Case> cases{
        {"greater start wins in any order",
         {run("1", "a.tsx", {}, 300, RunStatus::failed), run("2", "a.tsx", {}, 100, RunStatus::finished)},
         RunStatus::failed},
        {"equal times keep the first listed",
         {run("1", "a.tsx", {}, 100, RunStatus::running), run("2", "a.tsx", {}, 100, RunStatus::failed)},
         RunStatus::running},
        {"a finish time competes",
         {run("1", "a.tsx", {}, 400, RunStatus::running),
          run("2", "a.tsx", {}, std::nullopt, RunStatus::cancelled, 500)},
         RunStatus::cancelled},
        {"no times count as zero",
         {run("1", "a.tsx", {}, std::nullopt, RunStatus::stale), run("2", "a.tsx", {}, 0, RunStatus::failed)},
         RunStatus::stale},
        {"no matching run", {run("1", "b.tsx", {}, 1)}, std::nullopt},
    };
    for (const auto &c : cases) {
        const auto statuses = lastRunStatuses(list, c.runs);
        const auto it = statuses.find("a");
        // A workflow without a matching run has no entry in the map, which is turned into nullopt
        // here to compare with the last case.
        EXPECT_EQ(it == statuses.end() ? std::nullopt : std::optional(it->second), c.status) << c.name;
    }
}

TEST(RunsTab, MatchAndOrder) {
    // For the first workflow "p2" drops out although its name fits: it has a path,
    // "./flows/a.tsx", and that differs from "flows/a.tsx" as text. "none" has the newest start
    // but neither path nor name, so it must appear in neither list. The second workflow's path is
    // a single blank, which counts as no path, and "Alpha" is its id, not its name.
    const std::vector<RunSummary> runs{
        run("p1", "flows/a.tsx", "other", 1000),   run("p2", "./flows/a.tsx", "Alpha", 5000),
        run("n1", std::nullopt, "Alpha", 3000),    run("p3", "flows/a.tsx", std::nullopt, 2000),
        run("z", "flows/a.tsx", std::nullopt, {}), run("none", std::nullopt, std::nullopt, 9000),
    };
    const auto ids = [](const std::vector<RunSummary> &list) {
        std::vector<std::string> out;
        for (const auto &r : list)
            out.push_back(r.runId);
        return out;
    };
    // By exact path (the workflow's trimmed, the run's as it is); runs
    // without a path by name; newest start first, no start last.
    EXPECT_EQ(ids(runsOfWorkflow(workflow("a", "Alpha", "flows/a.tsx\n"), runs)),
              (std::vector<std::string>{"n1", "p3", "p1", "z"}));
    // No path: by name or id, whatever path the run names.
    EXPECT_EQ(ids(runsOfWorkflow(workflow("Alpha", "x", " "), runs)), (std::vector<std::string>{"p2", "n1"}));
}

TEST(RunsTab, Labels) {
    // Milliseconds, and large enough that taking off the longest age, 86,400,000, stays positive.
    const std::int64_t now = 10'000'000'000;
    // Ages in seconds on both sides of each change of unit. Units are cut, not rounded: 3,599 s is
    // 59 whole minutes and 86,399 s is 23 whole hours. The -30 is a start in the future, which
    // must not give a negative age.
    const std::vector<std::pair<std::int64_t, std::string>> times{
        {59, "just now"},    {60, "1m ago"},     {3'599, "59m ago"}, {3'600, "1h ago"},
        {86'399, "23h ago"}, {86'400, "1d ago"}, {-30, "just now"}};
    for (const auto &[seconds, label] : times)
        EXPECT_EQ(relativeTimeLabel(now - seconds * 1000, now), label) << seconds;
    EXPECT_EQ(runCountLabel(1), "1 run");
    EXPECT_EQ(runCountLabel(2), "2 runs");
    // The dots are added even when nothing is cut; longer ids keep their first 12 characters.
    EXPECT_EQ(workflowRunShortId("abc"), "abc...");
    EXPECT_EQ(workflowRunShortId("0123456789abcdef"), "0123456789ab...");
    RunSummary counted = run("r", {}, {}, 0);
    // No "finished" key: a missing count reads as 0. With a total of 0, below, the label is empty
    // instead of "0/0 tasks".
    counted.summary = NodeCounts{{"total", 5}};
    EXPECT_EQ(runTaskCountLabel(counted), "0/5 tasks");
    counted.summary = NodeCounts{{"total", 0}, {"finished", 0}};
    EXPECT_EQ(runTaskCountLabel(counted), "");
}

TEST(Doctor, Severities) {
    // Severities match in any letter case, and an empty one still gets a colour. "info" has its
    // own symbol but doesn't count as passed.
    EXPECT_EQ(doctorSeveritySymbol("OK"), "checkmark.circle.fill");
    EXPECT_EQ(doctorSeverityColorName("Warning"), "warning");
    EXPECT_EQ(doctorSeveritySymbol("ERROR"), "xmark.circle.fill");
    EXPECT_EQ(doctorSeveritySymbol("info"), "info.circle.fill");
    EXPECT_EQ(doctorSeverityColorName(""), "textTertiary");
    EXPECT_TRUE(doctorSeverityPassed("Ok"));
    EXPECT_FALSE(doctorSeverityPassed("info"));
}

TEST(Neovim, SessionIds) {
    const std::string id = workflowNeovimSessionId("deploy", "/p/a.tsx");
    EXPECT_TRUE(id.starts_with("workflow-nvim-deploy-")) << id;
    // The same workflow and path must give the same id on each call, and another path a different
    // one, so that two files never share a session.
    EXPECT_EQ(id, workflowNeovimSessionId("deploy", "/p/a.tsx"));
    EXPECT_NE(id, workflowNeovimSessionId("deploy", "/p/b.tsx"));
    EXPECT_TRUE(
        importNeovimSessionId(".quenlark/c.tsx", "/p/c.tsx").starts_with("workflow-import-nvim-.quenlark/c.tsx-"));
}

TEST(Graph, TaskOrder) {
    const auto task = [](std::string id, std::optional<std::int64_t> ordinal) {
        WorkflowDAGTask t;
        t.nodeId = std::move(id);
        t.ordinal = ordinal;
        return t;
    };
    // Takes the tasks by value because the sort works in place.
    const auto order = [](std::vector<WorkflowDAGTask> tasks) {
        sortWorkflowDAGTasks(tasks);
        std::string out;
        for (const auto &t : tasks)
            out += t.nodeId + " ";
        return out;
    };
    // The largest ordinal is the edge case for tasks without one: both sort at the same place, so
    // the node id decides. The two cases that use it swap which task has the ordinal, and "a"
    // comes first in both.
    constexpr auto max = std::numeric_limits<std::int64_t>::max();
    EXPECT_EQ(order({task("two", 2), task("none", {}), task("one", 1)}), "one two none ");
    EXPECT_EQ(order({task("b", 3), task("a", 3)}), "a b ");
    EXPECT_EQ(order({task("b", {}), task("a", max)}), "a b ");
    EXPECT_EQ(order({task("b", max), task("a", {})}), "a b ");
    EXPECT_EQ(order({task("a", 0), task("neg", -4)}), "neg a ");
    // Equal ordinals fall back to plain character order: capitals come before small letters, and
    // "task10" before "task2" because '1' is less than '2'. Numbers inside ids are not compared as
    // numbers.
    EXPECT_EQ(order({task("task2", 1), task("task10", 1), task("a", 1), task("B", 1)}), "B a task10 task2 ");
}

TEST(Graph, EdgesFromTheTree) {
    // build, then lint and test side by side, then rollout: the stand-in's
    // tree for the demo's deploy workflow.
    const auto element = [](const char *tag, nlohmann::json props, nlohmann::json children) {
        return nlohmann::json{{"kind", "element"}, {"tag", tag}, {"props", props}, {"children", children}};
    };
    const auto taskElement = [&](const char *id) {
        return element("quenlark:task", {{"id", id}}, nlohmann::json::array());
    };
    // Each step of the sequence links to the next, and a parallel group links through all its
    // members: "build" to both, then both to "rollout". "unknown" is in the tree but not among the
    // tasks, so no "rollout->unknown" edge may appear.
    const nlohmann::json reply{{"tasks",
                                {{{"nodeId", "build"}, {"ordinal", 0}},
                                 {{"nodeId", "unit"}, {"ordinal", 1}},
                                 {{"nodeId", "lint"}, {"ordinal", 2}},
                                 {{"nodeId", "rollout"}, {"ordinal", 3}}}},
                               {"xml", element("quenlark:workflow", nlohmann::json::object(),
                                               {taskElement("build"),
                                                element("quenlark:parallel", nlohmann::json::object(),
                                                        {taskElement("unit"), taskElement("lint")}),
                                                taskElement("rollout"), taskElement("unknown")})}};
    const auto dag = WorkflowDAG::decode(reply);
    ASSERT_TRUE(dag.has_value());
    std::vector<std::string> edges;
    for (const auto &edge : dag->resolvedEdges())
        edges.push_back(edge.id());
    // Compared as a list, so the order of the edges is checked too, not just which ones exist.
    EXPECT_EQ(edges, (std::vector<std::string>{"build->unit", "build->lint", "unit->rollout", "lint->rollout"}));
}
