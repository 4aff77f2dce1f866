// The search index, the failed-descendant index and the expansion store's
// rules, as tables over small trees.

#include "LiveRunTestSupport.h"

#include "liverun/AncestorErrorIndex.h"
#include "liverun/LiveRunTreeExpansionStore.h"
#include "liverun/TreeSearchIndex.h"
#include "liverun/TreeStateSummary.h"

#include <QSignalSpy>

#include <algorithm>
#include <random>
#include <set>

namespace treeindextests {

using namespace Quenlark;
using namespace livetreetest;

namespace {

std::set<std::int64_t> sorted(const std::unordered_set<std::int64_t> &ids) { return {ids.begin(), ids.end()}; }

void walkIds(const DevToolsNode &node, std::vector<std::int64_t> &ids) {
    ids.push_back(node.id);
    for (const auto &child : node.children)
        walkIds(*child, ids);
}

} // namespace

TEST(TreeSearch, MatchesNamesTypeWordsAndTaskTexts) {
    N workflow{1, "workflow", "Root"};
    N plainTask{2, "task", "build"};
    N named{3, "sequence", "Café  Tasks"}; // two blanks; composed é
    N keyed{4, "loop", "spin"};
    keyed.task = {{"nodeId", "deploy-TASK"}, {"kind", "agent"}};
    N labelled{5, "unknown", "mystery"};
    labelled.task = {{"nodeId", "z"}, {"kind", "agent"}, {"label", "Résumé"}, {"agent", "codex"}};
    N hidden{7, "timer", "deep"};
    N collapsed{6, "sequence", "folder"};
    collapsed.children = {nodeJson(hidden)};
    workflow.children = {nodeJson(plainTask), nodeJson(named), nodeJson(keyed), nodeJson(labelled),
                         nodeJson(collapsed)};
    const auto root = decodeNode(nodeJson(workflow));

    struct Case {
        std::string query;
        std::set<std::int64_t> matched;
    };
    const Case cases[] = {
        {"TASK", {2, 3, 4}},                   // type word, name, task node id
        {"cafe\xCC\x81", {3}},                 // decomposed é equals composed
        {"cafe", {}},                          // accents stay significant
        {"  ", {3}},                           // two blanks are text
        {"résumé", {5}},                       // unknown type: only name and task
        {"CODEX", {5}},        {"timer", {7}}, // inside a subtree, collapsed or not
        {"workflow", {1}},     {"nothing", {}},
    };
    for (const auto &c : cases) {
        const auto index = TreeSearchIndex::build(root.get(), c.query);
        EXPECT_EQ(sorted(index.matchedIds), c.matched) << c.query;
        EXPECT_EQ(index.query, c.query);
        // Every non-match is dimmed; ancestors of a match are not added.
        EXPECT_EQ(index.isDimmed(1), !c.matched.contains(1)) << c.query;
    }
    const auto empty = TreeSearchIndex::build(root.get(), "");
    EXPECT_TRUE(empty.matchedIds.empty());
    EXPECT_FALSE(empty.isDimmed(2));
    EXPECT_TRUE(empty.isMatch(2));
    EXPECT_TRUE(TreeSearchIndex::build(nullptr, "x").matchedIds.empty());
}

TEST(AncestorErrors, CountFailedNodesStrictlyBelow) {
    struct Case {
        const char *name;
        json tree;
        std::map<std::int64_t, std::int64_t> counts;
    };
    const Case cases[] = {
        {"only the root failed", stated(1, "failed", {stated(2, "running")}), {}},
        {"a chain with two failures",
         stated(1, "running", {stated(2, "", {stated(3, "Error ", {stated(4, "FAILED")})})}),
         {{1, 2}, {2, 2}, {3, 1}}},
        {"failed siblings",
         stated(1, "", {stated(2, "", {stated(3, "failed"), stated(4, "failed")})}),
         {{1, 2}, {2, 2}}},
        {"cancelled and blocked do not count", stated(1, "", {stated(2, "cancelled"), stated(3, "blocked")}), {}},
    };
    for (const auto &c : cases) {
        const auto root = decodeNode(c.tree);
        const auto index = AncestorErrorIndex::build(root.get(), 9);
        const std::map<std::int64_t, std::int64_t> counts(index.failedDescendantCounts.begin(),
                                                          index.failedDescendantCounts.end());
        EXPECT_EQ(counts, c.counts) << c.name;
        std::set<std::int64_t> keys;
        for (const auto &[id, count] : c.counts)
            keys.insert(id);
        EXPECT_EQ(sorted(index.ancestorsWithFailedDescendants), keys) << c.name;
        EXPECT_EQ(index.cachedSeq, 9);
    }
    EXPECT_TRUE(AncestorErrorIndex::build(nullptr, 3).failedDescendantCounts.empty());
}

// The one walk of a rebuild: paths to running and failed nodes (the node and
// every ancestor), nodes without a readable state, and the failure counts.
TEST(TreeStateSummary, OneWalkFindsPathsMissingStatesAndFailures) {
    using Ids = std::set<std::int64_t>;
    struct Case {
        const char *name;
        json tree;
        Ids running;
        Ids failed;
        std::int64_t nodes;
        std::int64_t missing;
        std::map<std::int64_t, std::int64_t> counts;
    };
    const Case cases[] = {
        {"a running leaf deep down",
         stated(1, "running", {stated(2, "", {stated(3, "pending", {stated(4, "In-Progress")})})}),
         {1, 2, 3, 4},
         {},
         4,
         1,
         {}},
        {"paths share their ancestors",
         stated(1, "", {stated(2, "", {stated(3, "running"), stated(4, "failed")}), stated(5, "running")}),
         {1, 2, 3, 5},
         {1, 2, 4},
         5,
         2,
         {{1, 1}, {2, 1}}},
        {"a failed node under a failed node",
         stated(1, "failed", {stated(2, "error", {stated(3, "failed")}), stated(6, "finished")}),
         {},
         {1, 2, 3},
         4,
         0,
         {{1, 2}, {2, 1}}},
        // Id 2 in two places: the running leaf under the second still opens
        // its own parent, and failures under both places add up.
        {"a repeated id",
         stated(1, "", {stated(2, "", {stated(3, "failed")}), stated(4, "", {stated(2, "", {stated(5, "running")})})}),
         {1, 2, 4, 5},
         {1, 2, 3},
         6,
         4,
         {{1, 1}, {2, 1}}},
    };
    for (const auto &c : cases) {
        const auto root = decodeNode(c.tree);
        const auto summary = TreeStateSummary::build(root.get(), 4);
        EXPECT_EQ(sorted(summary.runningPaths), c.running) << c.name;
        EXPECT_EQ(sorted(summary.failedPaths), c.failed) << c.name;
        EXPECT_EQ(summary.nodeCount, c.nodes) << c.name;
        EXPECT_EQ(summary.missingStateCount, c.missing) << c.name;
        const std::map<std::int64_t, std::int64_t> counts(summary.errorIndex.failedDescendantCounts.begin(),
                                                          summary.errorIndex.failedDescendantCounts.end());
        EXPECT_EQ(counts, c.counts) << c.name;
        EXPECT_EQ(summary.errorIndex.cachedSeq, 4);
    }
    const auto none = TreeStateSummary::build(nullptr, 2);
    EXPECT_EQ(none.nodeCount, 0);
    EXPECT_TRUE(none.runningPaths.empty());
}

// Nodes edited in place and restated leave the summary a fresh walk of the
// edited tree gives; the ids that came onto a path are the ones it added.
TEST(TreeStateSummary, RestatingEditedNodesGivesWhatAWalkGives) {
    // A workflow of three sequences; the second holds a nested sequence.
    std::vector<json> sequences;
    for (int s = 0; s < 3; ++s) {
        std::vector<json> tasks;
        for (int t = 0; t < 4; ++t)
            tasks.push_back(stated(100 * (s + 1) + t, "pending"));
        if (s == 1)
            tasks.push_back(stated(250, "", {stated(251, "pending"), stated(252, "finished")}));
        sequences.push_back(stated(10 + s, "", std::move(tasks)));
    }
    const auto root = decodeNode(stated(1, "running", std::move(sequences)));
    std::vector<std::int64_t> ids;
    walkIds(*root, ids);
    const char *states[] = {"running", "failed", "error", "finished", "pending", "", "In-Progress"};
    EXPECT_FALSE(TreeStateSummary::build(root.get(), 1).editable) << "kept for edits only when asked";
    auto summary = TreeStateSummary::build(root.get(), 1, true);
    ASSERT_TRUE(summary.editable);
    std::mt19937 random(75);
    for (int round = 0; round < 400; ++round) {
        std::vector<std::int64_t> edited;
        for (int e = 0; e < 1 + static_cast<int>(random() % 3); ++e) {
            const std::int64_t id = ids[random() % ids.size()];
            const std::string state = states[random() % std::size(states)];
            DevToolsNode *node = root->find(id);
            if (state.empty())
                node->props.erase("state");
            else
                node->props["state"] = JSONValue::string(state);
            edited.push_back(id);
        }
        const auto before = summary;
        std::vector<std::int64_t> newlyOnPath, countMoved;
        for (const std::int64_t id : edited)
            ASSERT_TRUE(summary.restate(id, newlyOnPath, countMoved));
        const auto walked = TreeStateSummary::build(root.get(), 1);
        ASSERT_EQ(sorted(summary.runningPaths), sorted(walked.runningPaths)) << round;
        ASSERT_EQ(sorted(summary.failedPaths), sorted(walked.failedPaths)) << round;
        ASSERT_EQ(summary.missingStateCount, walked.missingStateCount) << round;
        ASSERT_EQ(sorted(summary.errorIndex.ancestorsWithFailedDescendants),
                  sorted(walked.errorIndex.ancestorsWithFailedDescendants))
            << round;
        for (const std::int64_t id : ids)
            ASSERT_EQ(summary.errorIndex.failedDescendantCount(id), walked.errorIndex.failedDescendantCount(id))
                << round << " " << id;
        std::set<std::int64_t> added;
        for (const std::int64_t id : walked.runningPaths)
            if (!before.runningPaths.contains(id))
                added.insert(id);
        for (const std::int64_t id : walked.failedPaths)
            if (!before.failedPaths.contains(id))
                added.insert(id);
        // An id may come onto a path and leave it within one round.
        const std::set<std::int64_t> reported(newlyOnPath.begin(), newlyOnPath.end());
        for (const std::int64_t id : added)
            ASSERT_TRUE(reported.contains(id)) << round << " " << id;
        for (const std::int64_t id : ids) {
            if (before.errorIndex.failedDescendantCount(id) != walked.errorIndex.failedDescendantCount(id)) {
                ASSERT_NE(std::find(countMoved.begin(), countMoved.end(), id), countMoved.end()) << round << " " << id;
            }
        }
    }

    // A tree that repeats an id is walked again; so is a node not in it.
    auto repeated = TreeStateSummary::build(
        decodeNode(stated(1, "", {stated(2, "running"), stated(3, "", {stated(2, "failed")})})).get(), 1, true);
    std::vector<std::int64_t> newlyOnPath, countMoved;
    EXPECT_FALSE(repeated.editable);
    EXPECT_FALSE(repeated.restate(2, newlyOnPath, countMoved));
    EXPECT_FALSE(summary.restate(9999, newlyOnPath, countMoved));
}

TEST(TreeExpansion, OperationsKeepTheTwoSetsApart) {
    LiveRunTreeExpansionStore store;
    QSignalSpy announced(&store, &LiveRunTreeExpansionStore::expansionChanged);
    const std::optional<std::string> run = "r1";
    using Ids = std::set<std::int64_t>;
    auto check = [&](const char *name, Ids expanded, Ids collapsed) {
        EXPECT_EQ(sorted(store.expandedIds(run)), expanded) << name;
        EXPECT_EQ(sorted(store.userCollapsedIds(run)), collapsed) << name;
    };
    store.toggle(2, run);
    check("toggle opens", {2}, {});
    store.toggle(2, run);
    check("toggle closes and marks", {}, {2});
    store.toggle(2, run);
    check("toggled twice: open, unmarked", {2}, {});
    store.collapse(3, run);
    check("collapse marks", {2}, {3});
    store.expand(3, run);
    check("expand unmarks", {2, 3}, {});
    store.collapse(3, run);
    store.expandAll({3, 4}, run);
    check("expandAll unmarks", {2, 3, 4}, {});
    const int before = announced.count();
    store.expandAll({}, run);
    store.expandAll({2}, run);
    EXPECT_EQ(announced.count(), before) << "nothing changed, nothing announced";
    // Without a run id nothing is read or written; runs do not share sets.
    store.toggle(5, std::nullopt);
    EXPECT_TRUE(store.expandedIds(std::nullopt).empty());
    EXPECT_TRUE(store.expandedIds(std::string("r2")).empty());
}

} // namespace treeindextests
