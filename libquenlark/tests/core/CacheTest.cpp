// The cache's statements, attribution of rows to subscriptions, and queries.
#include "cache/Cache.h"

#include <gtest/gtest.h>
#include <sqlite3.h>

#include <filesystem>
#include <unistd.h>

namespace cachetest {

using namespace quenlark::cache;
using quenlark::core::CoreError;
using quenlark::shape::ShapeKind;

namespace {

int64_t g_cacheNow = 0;
int64_t fakeCacheNow() { return g_cacheNow; }

class CacheTest : public ::testing::Test {
protected:
    void SetUp() override {
        g_cacheNow = 10;
        auto opened = Cache::open(":memory:", &fakeCacheNow);
        ASSERT_TRUE(opened.has_value());
        cache = std::move(*opened);
    }
    // pk and subscription_id of a table's rows, in pk order.
    std::vector<std::pair<std::string, std::string>> attribution(const char *table) {
        std::vector<std::pair<std::string, std::string>> out;
        auto rows = cache->selectForTesting(std::string("SELECT pk, subscription_id FROM ") + table + " ORDER BY pk");
        EXPECT_TRUE(rows.has_value());
        for (auto &row : *rows)
            out.emplace_back(*row[0], *row[1]);
        return out;
    }
    std::string rows(ShapeKind kind, int32_t limit = 0, int32_t offset = 0) {
        auto text = cache->queryRows(kind, limit, offset);
        EXPECT_TRUE(text.has_value());
        return text.value_or("<error>");
    }
    std::unique_ptr<Cache> cache;
};

TEST_F(CacheTest, SchemaHasEveryTable) {
    auto tables = cache->selectForTesting("SELECT name FROM sqlite_master WHERE type='table' ORDER BY name");
    ASSERT_TRUE(tables.has_value());
    std::vector<std::string> names;
    for (auto &row : *tables)
        names.push_back(*row[0]);
    EXPECT_EQ(names, (std::vector<std::string>{"agent_messages", "agent_parts", "agent_sessions", "approvals",
                                               "core_row_subscriptions", "core_subscriptions", "devtools_snapshots",
                                               "workflow_runs", "workspace_sessions", "workspaces"}));
}

TEST_F(CacheTest, UpsertKeepsTheFirstSubscriptionAndTheLatestRow) {
    ASSERT_TRUE(cache->upsertRow(ShapeKind::Workspaces, 1, "w1", R"({"v":1})"));
    ASSERT_TRUE(cache->upsertRow(ShapeKind::Workspaces, 2, "w1", R"({"v":2})"));
    EXPECT_EQ(attribution("workspaces"), (std::vector<std::pair<std::string, std::string>>{{"w1", "1"}}));
    EXPECT_EQ(rows(ShapeKind::Workspaces), R"([{"v":2}])");
}

TEST_F(CacheTest, ChangedRowsMoveToTheEnd) {
    ASSERT_TRUE(cache->upsertRow(ShapeKind::Approvals, 1, "a", R"("a")"));
    g_cacheNow = 20;
    ASSERT_TRUE(cache->upsertRow(ShapeKind::Approvals, 1, "b", R"("b")"));
    g_cacheNow = 30;
    ASSERT_TRUE(cache->upsertRow(ShapeKind::Approvals, 1, "a", R"("a2")"));
    EXPECT_EQ(rows(ShapeKind::Approvals), R"(["b","a2"])");
}

// Apply order is the order rows were stored, whatever the wall clock says: a
// row changed in the same millisecond as a later row, or after the clock
// stepped back, still goes after it, in full reads and newest-row reads alike.
TEST_F(CacheTest, ApplyOrderDoesNotFollowTheClock) {
    struct Case {
        const char *name;
        int64_t times[4]; // for a, b, a again, c
    };
    const Case cases[] = {
        {"clock standing still", {10, 10, 10, 10}},
        {"clock stepping back", {50, 40, 30, 20}},
        {"clock jumping ahead, then back", {10, 1000, 20, 20}},
    };
    for (const Case &c : cases) {
        ASSERT_TRUE(cache->wipe());
        const char *keys[] = {"a", "b", "a", "c"};
        const char *texts[] = {R"("a")", R"("b")", R"("a2")", R"("c")"};
        for (int i = 0; i < 4; ++i) {
            g_cacheNow = c.times[i];
            ASSERT_TRUE(cache->upsertRow(ShapeKind::Approvals, 1, keys[i], texts[i])) << c.name;
        }
        EXPECT_EQ(rows(ShapeKind::Approvals), R"(["b","a2","c"])") << c.name;
        EXPECT_EQ(cache->queryNewestRows(ShapeKind::Approvals, 2).value_or("<error>"), R"(["a2","c"])") << c.name;
        ASSERT_TRUE(cache->deleteRow(ShapeKind::Approvals, "c"));
        ASSERT_TRUE(cache->upsertRow(ShapeKind::Approvals, 1, "b", R"("b2")")) << c.name;
        EXPECT_EQ(rows(ShapeKind::Approvals), R"(["a2","b2"])") << c.name;
    }
}

TEST_F(CacheTest, RowsAppliedInTheSameMillisecondKeepTheirOrder) {
    std::string expected = "[";
    for (int i = 0; i < 300; ++i) {
        const std::string pk = std::to_string((i * 7919) % 1000); // not in pk order
        ASSERT_TRUE(cache->upsertRow(ShapeKind::AgentParts, 1, pk, pk));
        expected += (i ? "," : "") + pk;
    }
    EXPECT_EQ(rows(ShapeKind::AgentParts), expected + "]");
}

TEST_F(CacheTest, QueryLimitAndOffset) {
    for (int t : {10, 20, 30}) {
        g_cacheNow = t;
        ASSERT_TRUE(cache->upsertRow(ShapeKind::WorkflowRuns, 1, std::to_string(t), std::to_string(t)));
    }
    struct Case {
        int32_t limit, offset;
        const char *rows;
    };
    const Case cases[] = {
        {0, 0, "[10,20,30]"}, {2, 1, "[20,30]"}, {0, 1, "[20,30]"}, {-5, -5, "[10,20,30]"},
        {1, 0, "[10]"},       {5, 3, "[]"},      {-1, 2, "[30]"},
    };
    for (const Case &c : cases)
        EXPECT_EQ(rows(ShapeKind::WorkflowRuns, c.limit, c.offset), c.rows) << c.limit << "/" << c.offset;
    EXPECT_EQ(rows(ShapeKind::DevtoolsSnapshots), "[]");
}

TEST_F(CacheTest, DeleteRowAndCursor) {
    const auto sub = cache->insertSubscription("workspaces", R"({"where":"x"})");
    ASSERT_TRUE(sub.has_value());
    ASSERT_TRUE(cache->upsertRow(ShapeKind::Workspaces, *sub, "w1", "{}"));
    EXPECT_TRUE(cache->deleteRow(ShapeKind::Workspaces, "w1"));
    EXPECT_TRUE(cache->deleteRow(ShapeKind::Workspaces, "absent"));
    EXPECT_EQ(rows(ShapeKind::Workspaces), "[]");
    EXPECT_TRUE(cache->updateCursor(*sub, "h-1", "0_5"));
    EXPECT_TRUE(cache->updateCursor(999, "h", "o")); // unknown id: no change, success
    auto cursor = cache->selectForTesting("SELECT electric_handle, electric_offset, pinned FROM core_subscriptions");
    ASSERT_TRUE(cursor.has_value());
    EXPECT_EQ((*cursor)[0], (std::vector<std::optional<std::string>>{"h-1", "0_5", "0"}));
    auto coverage = cache->selectForTesting("SELECT count(*) FROM core_row_subscriptions");
    EXPECT_EQ((*coverage)[0][0], "0"); // a deleted row leaves no coverage behind
}

TEST_F(CacheTest, ClearingOneSubscriptionKeepsRowsAnotherCovers) {
    ASSERT_TRUE(cache->upsertRow(ShapeKind::Workspaces, 1, "shared", "{}"));
    ASSERT_TRUE(cache->upsertRow(ShapeKind::Workspaces, 2, "shared", "{}"));
    ASSERT_TRUE(cache->upsertRow(ShapeKind::Workspaces, 1, "only1", "{}"));
    ASSERT_TRUE(cache->upsertRow(ShapeKind::Workspaces, 2, "only2", "{}"));
    ASSERT_TRUE(cache->upsertRow(ShapeKind::Workspaces, 2, "owned2", "{}"));
    ASSERT_TRUE(cache->upsertRow(ShapeKind::Workspaces, 1, "owned2", "{}"));
    ASSERT_TRUE(cache->upsertRow(ShapeKind::Workspaces, 1, "owned2", "{}")); // delivered twice: one entry
    ASSERT_TRUE(cache->upsertRow(ShapeKind::Approvals, 1, "a1", "{}"));

    ASSERT_TRUE(cache->clearSubscriptionRows(1));
    // "shared" stays and now belongs to subscription 2; "owned2" stays with its owner; rows only 1
    // covered are gone in every table.
    EXPECT_EQ(attribution("workspaces"),
              (std::vector<std::pair<std::string, std::string>>{{"only2", "2"}, {"owned2", "2"}, {"shared", "2"}}));
    EXPECT_TRUE(attribution("approvals").empty());

    EXPECT_TRUE(cache->clearSubscriptionRows(7)); // none of its own: nothing changes
    EXPECT_EQ(attribution("workspaces").size(), 3u);
    ASSERT_TRUE(cache->clearSubscriptionRows(2));
    EXPECT_TRUE(attribution("workspaces").empty());
    EXPECT_TRUE(cache->selectForTesting("SELECT * FROM core_row_subscriptions")->empty());
}

// An update's columns merged into the stored row: replaced in place, new ones
// last, a null kept as a value; a whole row gives that row.
TEST(CacheMerge, UpdateColumnsMergeIntoTheStoredRow) {
    struct Case {
        const char *name, *stored, *update, *merged;
    };
    const Case cases[] = {
        {"changed column", R"({"id":"r","status":"a","name":"n"})", R"({"id":"r","status":"b"})",
         R"({"id":"r","status":"b","name":"n"})"},
        {"cleared column", R"({"id":"r","status":"a","name":"n"})", R"({"id":"r","name":null})",
         R"({"id":"r","status":"a","name":null})"},
        {"new column last", R"({"id":"r"})", R"({"id":"r","x":[1,{"y":"}"}]})", R"({"id":"r","x":[1,{"y":"}"}]})"},
        {"whole row", R"({"id":"r","status":"a","name":"n"})", R"({"id":"r","status":"b","name":"m"})",
         R"({"id":"r","status":"b","name":"m"})"},
        {"nested and escaped values", R"({"id":"r","o":{"a":[1,2]},"s":"q\"}"})", R"({"s":"t,\\"})",
         R"({"id":"r","o":{"a":[1,2]},"s":"t,\\"})"},
        {"spaces in the stored text", R"( { "id" : "r" , "n" : 1 } )", R"({"n":2})", R"({"id":"r","n":2})"},
        {"stored text not an object", R"("x")", R"({"n":2})", R"({"n":2})"},
        {"update not an object", R"({"n":1})", R"([1])", R"([1])"},
    };
    for (const Case &c : cases)
        EXPECT_EQ(mergeRowJson(c.stored, c.update), c.merged) << c.name;
}

TEST_F(CacheTest, AMergedUpsertKeepsTheOtherColumnsAndAFirstOneStoresTheText) {
    ASSERT_TRUE(cache->upsertRow(ShapeKind::WorkflowRuns, 1, "r", R"({"run_id":"r","status":"a"})", true));
    ASSERT_TRUE(cache->upsertRow(ShapeKind::WorkflowRuns, 1, "r", R"({"run_id":"r","name":"n"})", true));
    ASSERT_TRUE(cache->upsertRow(ShapeKind::WorkflowRuns, 1, "r", R"({"run_id":"r","status":null})", true));
    EXPECT_EQ(rows(ShapeKind::WorkflowRuns), R"([{"run_id":"r","status":null,"name":"n"}])");
    ASSERT_TRUE(cache->upsertRow(ShapeKind::WorkflowRuns, 1, "r", R"({"run_id":"r"})"));
    EXPECT_EQ(rows(ShapeKind::WorkflowRuns), R"([{"run_id":"r"}])");
}

// A delete through one subscription lets its hold go: the row stays while
// another subscription holds it (which then owns it) and goes with the last.
TEST_F(CacheTest, ARowIsDeletedOnlyWhenNoSubscriptionHoldsIt) {
    ASSERT_TRUE(cache->upsertRow(ShapeKind::Workspaces, 1, "w", "{}"));
    ASSERT_TRUE(cache->upsertRow(ShapeKind::Workspaces, 2, "w", "{}"));
    ASSERT_TRUE(cache->upsertRow(ShapeKind::Workspaces, 3, "w", "{}"));
    EXPECT_EQ(cache->deleteRow(ShapeKind::Workspaces, "w", 2), false); // not the owner
    EXPECT_EQ(attribution("workspaces"), (std::vector<std::pair<std::string, std::string>>{{"w", "1"}}));
    EXPECT_EQ(cache->deleteRow(ShapeKind::Workspaces, "w", 1), false); // the owner: 3 takes it over
    EXPECT_EQ(attribution("workspaces"), (std::vector<std::pair<std::string, std::string>>{{"w", "3"}}));
    EXPECT_EQ(cache->deleteRow(ShapeKind::Workspaces, "w", 3), true);
    EXPECT_TRUE(attribution("workspaces").empty());
    EXPECT_TRUE(cache->selectForTesting("SELECT * FROM core_row_subscriptions")->empty());
    EXPECT_EQ(cache->deleteRow(ShapeKind::Workspaces, "absent", 1), false); // nothing stored, nothing changed
}

TEST_F(CacheTest, DeleteSubscriptionRemovesItsRowAndRows) {
    const auto a = cache->insertSubscription("workspaces", "{}");
    const auto b = cache->insertSubscription("workspaces", "{}");
    ASSERT_TRUE(a && b);
    ASSERT_TRUE(cache->upsertRow(ShapeKind::Workspaces, *a, "w1", "{}"));
    ASSERT_TRUE(cache->upsertRow(ShapeKind::Workspaces, *b, "w1", "{}"));
    ASSERT_TRUE(cache->upsertRow(ShapeKind::Workspaces, *a, "w2", "{}"));
    ASSERT_TRUE(cache->deleteSubscription(*a));
    EXPECT_EQ(attribution("workspaces"),
              (std::vector<std::pair<std::string, std::string>>{{"w1", std::to_string(*b)}}));
    auto subs = cache->selectForTesting("SELECT id FROM core_subscriptions");
    ASSERT_TRUE(subs.has_value());
    EXPECT_EQ(subs->size(), 1u);
}

TEST_F(CacheTest, PinAndWipe) {
    const auto sub = cache->insertSubscription("approvals", "{}");
    ASSERT_TRUE(sub.has_value());
    ASSERT_TRUE(cache->setPinned(*sub, true));
    EXPECT_EQ((*cache->selectForTesting("SELECT pinned FROM core_subscriptions"))[0][0], "1");
    ASSERT_TRUE(cache->upsertRow(ShapeKind::Approvals, *sub, "a", "{}"));
    ASSERT_TRUE(cache->wipe());
    EXPECT_EQ(rows(ShapeKind::Approvals), "[]");
    EXPECT_TRUE(cache->selectForTesting("SELECT * FROM core_subscriptions")->empty());
    EXPECT_TRUE(cache->selectForTesting("SELECT * FROM core_row_subscriptions")->empty());
    EXPECT_TRUE(cache->setPinned(*sub, false)); // no row left: changes nothing, succeeds
}

TEST_F(CacheTest, FailuresAreSqliteErrorsAndTheConnectionStaysUsable) {
    ASSERT_TRUE(cache->exec("DROP TABLE approvals;"));
    const auto upsert = cache->upsertRow(ShapeKind::Approvals, 1, "a", "{}");
    ASSERT_FALSE(upsert.has_value());
    EXPECT_EQ(upsert.error(), CoreError::Sqlite);
    EXPECT_EQ(cache->queryRows(ShapeKind::Approvals, 0, 0).error(), CoreError::Sqlite);
    EXPECT_EQ(cache->exec("NOT SQL").error(), CoreError::Sqlite);
    EXPECT_TRUE(cache->upsertRow(ShapeKind::Workspaces, 1, "w", "{}"));
}

// A cache file written before shape tables took their apply order from the
// rowid (an index on applied_unix_ms, ties by rowid) is rebuilt on open: every
// row and subscription kept, the old order kept, and the tables usable after.
TEST(CacheFileTest, OldLayoutIsMigratedWithItsRowsAndOrder) {
    const auto path =
        std::filesystem::temp_directory_path() / ("quenlark-cache-migrate-" + std::to_string(::getpid()) + ".sqlite");
    std::filesystem::remove(path);
    {
        sqlite3 *db = nullptr;
        ASSERT_EQ(sqlite3_open(path.c_str(), &db), SQLITE_OK);
        const char *old =
            "CREATE TABLE core_subscriptions (id INTEGER PRIMARY KEY, shape_name TEXT NOT NULL, params_json TEXT NOT "
            "NULL, pinned INTEGER NOT NULL DEFAULT 0, electric_handle TEXT, electric_offset TEXT, created_unix_ms "
            "INTEGER NOT NULL);"
            "INSERT INTO core_subscriptions VALUES (1, 'workflow_runs', '{}', 1, 'h', '0_7', 5);"
            "CREATE TABLE workflow_runs (pk TEXT PRIMARY KEY, subscription_id INTEGER NOT NULL, row_json TEXT NOT "
            "NULL, applied_unix_ms INTEGER NOT NULL);"
            "CREATE INDEX idx_workflow_runs_applied ON workflow_runs(applied_unix_ms);"
            // rowid order z, y, x, w; apply order y, x, w (tie by rowid), z
            "INSERT INTO workflow_runs VALUES ('z', 1, '\"z\"', 300), ('y', 1, '\"y\"', 100),"
            " ('x', 1, '\"x\"', 200), ('w', 1, '\"w\"', 200);"
            "CREATE TABLE agent_sessions (pk TEXT PRIMARY KEY, subscription_id INTEGER NOT NULL, row_json TEXT NOT "
            "NULL, applied_unix_ms INTEGER NOT NULL);"
            "CREATE INDEX idx_agent_sessions_applied ON agent_sessions(applied_unix_ms);"
            "CREATE INDEX idx_agent_sessions_sub ON agent_sessions(subscription_id);"
            "INSERT INTO agent_sessions VALUES ('s1', 1, '{}', 1);";
        ASSERT_EQ(sqlite3_exec(db, old, nullptr, nullptr, nullptr), SQLITE_OK) << sqlite3_errmsg(db);
        sqlite3_close(db);
    }
    {
        auto opened = Cache::open(path.string(), &fakeCacheNow);
        ASSERT_TRUE(opened.has_value());
        Cache &cache = **opened;
        EXPECT_EQ(cache.queryRows(ShapeKind::WorkflowRuns, 0, 0).value_or("<error>"), R"(["y","x","w","z"])");
        EXPECT_EQ(cache.queryRows(ShapeKind::AgentSessions, 0, 0).value_or("<error>"), "[{}]");
        auto subscription =
            cache.selectForTesting("SELECT shape_name, pinned, electric_offset FROM core_subscriptions");
        ASSERT_TRUE(subscription.has_value());
        EXPECT_EQ(*subscription, (std::vector<std::vector<std::optional<std::string>>>{{"workflow_runs", "1", "0_7"}}));
        auto indexes = cache.selectForTesting("SELECT name FROM sqlite_master WHERE type='index' AND name LIKE "
                                              "'idx_%' ORDER BY name");
        ASSERT_TRUE(indexes.has_value());
        EXPECT_EQ(*indexes, (std::vector<std::vector<std::optional<std::string>>>{{"idx_agent_sessions_sub"},
                                                                                  {"idx_core_row_subscriptions_sub"}}));
        g_cacheNow = 1; // earlier than every stored row: the change still goes last
        ASSERT_TRUE(cache.upsertRow(ShapeKind::WorkflowRuns, 1, "y", R"("y2")"));
        ASSERT_TRUE(cache.upsertRow(ShapeKind::WorkflowRuns, 1, "v", R"("v")"));
        EXPECT_EQ(cache.queryRows(ShapeKind::WorkflowRuns, 0, 0).value_or("<error>"), R"(["x","w","z","y2","v"])");
    }
    // Opening the migrated file again changes nothing.
    auto reopened = Cache::open(path.string(), &fakeCacheNow);
    ASSERT_TRUE(reopened.has_value());
    EXPECT_EQ((*reopened)->queryRows(ShapeKind::WorkflowRuns, 0, 0).value_or("<error>"), R"(["x","w","z","y2","v"])");
    reopened->reset();
    std::filesystem::remove(path);
}

} // namespace

} // namespace cachetest
