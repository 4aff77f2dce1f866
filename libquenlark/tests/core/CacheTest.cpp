// The cache's statements, attribution of rows to subscriptions, and queries.
#include "cache/Cache.h"

#include <gtest/gtest.h>

using namespace quenlark::cache;
using quenlark::core::CoreError;
using quenlark::shape::ShapeKind;

namespace {

int64_t g_now = 0;
int64_t fakeNow() { return g_now; }

class CacheTest : public ::testing::Test {
protected:
    void SetUp() override {
        g_now = 10;
        auto opened = Cache::open(":memory:", &fakeNow);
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
    g_now = 20;
    ASSERT_TRUE(cache->upsertRow(ShapeKind::Approvals, 1, "b", R"("b")"));
    g_now = 30;
    ASSERT_TRUE(cache->upsertRow(ShapeKind::Approvals, 1, "a", R"("a2")"));
    EXPECT_EQ(rows(ShapeKind::Approvals), R"(["b","a2"])");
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
        g_now = t;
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

} // namespace
