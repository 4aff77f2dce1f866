// The SQL browser over a scripted engine: the first listing selects the first
// table with its preset and schema; a refresh keeps or moves the selection and
// fetches the selected schema again; a listing failure keeps the query state;
// schema failures per table; queries trimmed, with a stale reply dropped.

#include "data/SQLBrowserViewModel.h"

#include "gateway/QuenlarkClient.h"
#include "support/ScriptedDispatcher.h"

#include <QTest>

#include <gtest/gtest.h>

namespace sqlbrowserviewmodeltests {

using namespace Quenlark;
using nlohmann::json;
using testsupport::ScriptedDispatcher;

namespace {

std::string tablesReply(const std::vector<std::string> &names) {
    json tables = json::array();
    for (const auto &name : names)
        tables.push_back({{"name", name}, {"rowCount", 3}, {"type", "table"}});
    return json{{"tables", tables}}.dump();
}

std::string schemaReply(const std::string &table) {
    return json{{"tableName", table},
                {"columns",
                 {{{"cid", 0}, {"name", "id"}, {"type", "TEXT"}, {"pk", 1}, {"notnull", 1}},
                  {{"cid", 1}, {"name", "note"}, {"type", ""}, {"dfltValue", ""}}}}}
        .dump();
}

struct SQLBrowser : ::testing::Test {
    std::shared_ptr<ScriptedDispatcher> scripted = std::make_shared<ScriptedDispatcher>();
    QuenlarkClient client{std::string("/tmp"), scripted};
    SQLBrowserViewModel model{&client};

    void TearDown() override { scripted->releaseAll(); }

    void list(const std::vector<std::string> &names) {
        scripted->answer("listSQLTables", tablesReply(names));
        const int before = scripted->count("listSQLTables");
        model.refresh();
        ASSERT_TRUE(QTest::qWaitFor(
            [&] {
                return scripted->count("listSQLTables") > before && !model.isLoadingTables() &&
                       !model.isLoadingSchema();
            },
            5000));
    }
    std::vector<std::string> schemaRequests() {
        std::vector<std::string> names;
        for (const json &args : scripted->argumentsOf("getSQLTableSchema"))
            names.push_back(args.value("tableName", ""));
        return names;
    }
    void run(const QString &text) {
        model.setQueryText(text);
        model.runQuery();
        ASSERT_TRUE(QTest::qWaitFor([&] { return !model.isExecuting(); }, 5000));
    }
};

TEST_F(SQLBrowser, TheFirstListingSelectsTheFirstTableWithItsPresetAndSchema) {
    EXPECT_EQ(model.paneState(), "loading");
    EXPECT_EQ(model.countText(), "0 tables");
    EXPECT_EQ(model.schemaState(), "none");
    EXPECT_EQ(model.resultState(), "none");
    scripted->answer("getSQLTableSchema", schemaReply("runs"));
    list({"runs", "nodes"});
    EXPECT_EQ(model.countText(), "2 tables");
    EXPECT_EQ(model.selectedTableName(), "runs");
    EXPECT_EQ(model.queryText(), "SELECT * FROM \"runs\" LIMIT 100");
    EXPECT_EQ(schemaRequests(), (std::vector<std::string>{"runs"}));
    EXPECT_EQ(model.schemaState(), "columns");
    const auto columns = model.schemaColumns();
    ASSERT_EQ(columns.size(), 2);
    EXPECT_TRUE(columns[0].toMap().value("primaryKey").toBool());
    EXPECT_TRUE(columns[0].toMap().value("notNull").toBool());
    EXPECT_EQ(columns[1].toMap().value("type").toString(), "?");
    EXPECT_EQ(columns[1].toMap().value("defaultText").toString(), "");
    EXPECT_EQ(model.tableRows()[0].toMap().value("rowsText").toString(), "3 rows");
    EXPECT_EQ(scripted->count("executeSQL"), 0);
}

TEST_F(SQLBrowser, RefreshKeepsOrMovesTheSelectionAndFetchesTheSelectedSchemaAgain) {
    scripted->answer("getSQLTableSchema", schemaReply("x"));
    list({"runs", "nodes"});
    model.selectTableAt(1);
    ASSERT_TRUE(QTest::qWaitFor([&] { return !model.isLoadingSchema(); }, 5000));
    EXPECT_EQ(schemaRequests(), (std::vector<std::string>{"runs", "nodes"}));
    // Text in the editor stays; a cached schema is not asked for again.
    model.selectTableAt(0);
    EXPECT_EQ(model.queryText(), "SELECT * FROM \"runs\" LIMIT 100");
    EXPECT_EQ(schemaRequests().size(), 2u);
    model.selectTableAt(1);

    list({"events", "nodes"});
    EXPECT_EQ(model.selectedTableName(), "nodes");
    EXPECT_EQ(schemaRequests(), (std::vector<std::string>{"runs", "nodes", "nodes"}));

    // The selected table is gone: the first takes its place; a blank editor
    // takes the new preset.
    model.setQueryText("  \n ");
    list({"a\"b", "events"});
    EXPECT_EQ(model.selectedTableName(), "a\"b");
    EXPECT_EQ(model.queryText(), "SELECT * FROM \"a\"\"b\" LIMIT 100");
    EXPECT_EQ(schemaRequests().back(), "a\"b");

    list({});
    EXPECT_EQ(model.selectedTableName(), std::nullopt);
    EXPECT_EQ(model.paneState(), "empty");
    EXPECT_EQ(model.queryText(), "SELECT * FROM \"a\"\"b\" LIMIT 100");
}

TEST_F(SQLBrowser, AListingFailureEmptiesTheListAndKeepsTheQueryState) {
    scripted->answer("getSQLTableSchema", schemaReply("runs"));
    list({"runs"});
    scripted->answer("executeSQL", json{{"columns", {"id"}}, {"rows", {{"r1"}}}}.dump());
    run("SELECT id FROM runs");
    ASSERT_EQ(model.resultState(), "grid");

    scripted->fail("listSQLTables", "engine down");
    model.refresh();
    ASSERT_TRUE(QTest::qWaitFor([&] { return !model.isLoadingTables(); }, 5000));
    EXPECT_EQ(model.paneState(), "error");
    EXPECT_TRUE(model.tablesErrorText().contains("engine down")) << model.tablesErrorText().toStdString();
    EXPECT_EQ(model.countText(), "0 tables");
    EXPECT_EQ(model.selectedTableName(), "runs");
    EXPECT_EQ(model.resultState(), "grid");
    EXPECT_EQ(model.queryText(), "SELECT id FROM runs");
    EXPECT_TRUE(model.schemasByTable().contains("runs"));

    list({"runs"});
    EXPECT_EQ(model.paneState(), "list");
    EXPECT_FALSE(model.tablesError());
}

TEST_F(SQLBrowser, ASchemaFailureStaysWithItsTableUntilItIsAskedAgain) {
    scripted->fail("getSQLTableSchema", "no such table: runs");
    list({"runs"});
    EXPECT_EQ(model.schemaState(), "error");
    EXPECT_TRUE(model.schemaErrorText().contains("no such table")) << model.schemaErrorText().toStdString();
    scripted->answer("getSQLTableSchema", schemaReply("runs"));
    list({"runs"});
    EXPECT_EQ(model.schemaState(), "columns");
}

TEST_F(SQLBrowser, QueriesAreSentTrimmedAndAStaleReplyChangesNothing) {
    scripted->answer("getSQLTableSchema", schemaReply("runs"));
    list({"runs"});
    // Blank: nothing sent, nothing changed.
    model.setQueryText(" \n\t");
    EXPECT_FALSE(model.canRun());
    model.runQuery();
    EXPECT_EQ(model.queryGeneration(), 0);

    scripted->answer("executeSQL", json{{"columns", json::array()}, {"rows", {{"x"}}}}.dump());
    run("\n  SELECT 1  \n");
    EXPECT_EQ(scripted->argumentsOf("executeSQL").back(), (json{{"query", "SELECT 1"}}));
    EXPECT_EQ(model.queryText(), "\n  SELECT 1  \n");
    EXPECT_EQ(model.resultState(), "noColumns");

    // Two queries overlap: the older reply, last or first, changes nothing.
    scripted->script("executeSQL", {json{{"columns", {"old"}}, {"rows", json::array()}}.dump(), true, 1});
    scripted->script("executeSQL", {"database error: boom", false, 2});
    model.setQueryText("SELECT old");
    model.executeQuery();
    ASSERT_TRUE(QTest::qWaitFor([&] { return scripted->count("executeSQL") == 2; }, 5000));
    EXPECT_FALSE(model.canRun());
    model.setQueryText("SELECT new");
    model.executeQuery();
    ASSERT_TRUE(QTest::qWaitFor([&] { return scripted->count("executeSQL") == 3; }, 5000));
    scripted->release(2);
    ASSERT_TRUE(QTest::qWaitFor([&] { return !model.isExecuting(); }, 5000));
    EXPECT_EQ(model.resultState(), "error");
    EXPECT_FALSE(model.result());
    scripted->release(1);
    QTest::qWait(100);
    EXPECT_EQ(model.resultState(), "error");
    EXPECT_TRUE(model.queryErrorText().contains("boom"));
}

TEST_F(SQLBrowser, TheGridShowsCellsAsTextWithNullAndShortRowsAndSaysWhenCut) {
    scripted->answer("getSQLTableSchema", schemaReply("runs"));
    list({"runs"});
    scripted->answer(
        "executeSQL",
        json{{"columns", {"a", "b"}}, {"rows", {{"<b>1</b>", nullptr}, {"only"}, {"x", "y", "z"}}}, {"truncated", true}}
            .dump());
    run("SELECT a, b FROM t");
    QAbstractItemModel *grid = model.resultModel();
    ASSERT_EQ(grid->rowCount(), 3);
    ASSERT_EQ(grid->columnCount(), 2);
    EXPECT_EQ(grid->index(0, 0).data().toString(), "<b>1</b>");
    EXPECT_EQ(grid->index(0, 1).data().toString(), "NULL");
    EXPECT_EQ(grid->index(1, 1).data().toString(), "");
    EXPECT_EQ(grid->index(2, 1).data().toString(), "y");
    EXPECT_TRUE(grid->index(0, 0).data(SQLResultTableModel::zebraRole).toBool());
    EXPECT_FALSE(grid->index(1, 0).data(SQLResultTableModel::zebraRole).toBool());
    EXPECT_TRUE(model.resultTruncated());
    EXPECT_EQ(model.resultCountText(), "3 rows (truncated by the engine's row limit)");

    scripted->answer("executeSQL", json{{"columns", {"a"}}, {"rows", json::array()}}.dump());
    run("SELECT a FROM t WHERE 0");
    EXPECT_EQ(grid->rowCount(), 0);
    EXPECT_EQ(model.resultCountText(), "0 rows");
}

} // namespace

} // namespace sqlbrowserviewmodeltests
