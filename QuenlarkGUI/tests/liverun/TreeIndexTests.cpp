// The search index, the failed-descendant index and the expansion store's
// rules, as tables over small trees.

#include "LiveRunTestSupport.h"

#include "liverun/AncestorErrorIndex.h"
#include "liverun/LiveRunTreeExpansionStore.h"
#include "liverun/TreeSearchIndex.h"
#include "liverun/TreeStateSummary.h"

#include <QSignalSpy>

#include <set>

using namespace Quenlark;
using namespace livetreetest;

namespace {

std::set<std::int64_t> sorted(const std::unordered_set<std::int64_t> &ids) { return {ids.begin(), ids.end()}; }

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
