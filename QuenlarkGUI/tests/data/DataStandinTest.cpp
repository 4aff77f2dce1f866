// The SQL browser, scores and search screens end to end through the real
// gateway and the `quenlark` and `pellory` stand-ins on a copy of the demo
// project: the run database's tables, a read-only query and a refused write;
// runs, evaluations and metrics of the demo's runs; and search command lines
// with their hits, the state filter only for issues, and a query beginning
// with "-" refused before any command runs.

#include "data/SQLBrowserViewModel.h"
#include "data/ScoresViewModel.h"
#include "data/SearchViewModel.h"

#include "gateway/QuenlarkClient.h"
#include "gateway/RuntimeDispatcher.h"

#include "GatewayTestSupport.h"

#include <QTest>

#include <qcoro/qcorotask.h>

#include <gtest/gtest.h>

using namespace Quenlark;
using gatewaytest::StandinTools;
using gatewaytest::TempDir;
using nlohmann::json;

namespace {

struct DataStandin : ::testing::Test {
    StandinTools tools;
    TempDir workspace;
    std::unique_ptr<QuenlarkClient> client;

    void SetUp() override {
        std::filesystem::copy(QUENLARK_DEMO_DIR, workspace.path(), std::filesystem::copy_options::recursive);
        client = std::make_unique<QuenlarkClient>(workspace.path(),
                                                  std::make_shared<RuntimeDispatcher>(QUENLARK_STANDIN_QUENLARK));
    }
    std::vector<json> pelloryRuns() {
        std::vector<json> argv;
        for (const json &line : tools.invocations())
            if (line["tool"] == "pellory")
                argv.push_back(line["argv"]);
        return argv;
    }
};

TEST_F(DataStandin, SQLBrowserListsTheRunDatabaseAndRunsReadOnlyQueries) {
    SQLBrowserViewModel model(client.get());
    QCoro::waitFor(model.loadTables());
    ASSERT_FALSE(model.tablesError()) << model.tablesErrorText().toStdString();
    std::vector<std::string> names;
    for (const auto &table : model.tables())
        names.push_back(table.name);
    EXPECT_NE(std::find(names.begin(), names.end(), "runs"), names.end());
    ASSERT_TRUE(QTest::qWaitFor([&] { return !model.isLoadingSchema(); }, 30000));
    EXPECT_EQ(model.schemaState(), "columns");

    model.setQueryText("SELECT run_id FROM runs ORDER BY run_id LIMIT 2");
    QCoro::waitFor(model.executeQuery());
    ASSERT_EQ(model.resultState(), "grid") << model.queryErrorText().toStdString();
    EXPECT_EQ(model.resultColumns(), (QStringList{"run_id"}));
    EXPECT_EQ(model.resultRowCount(), 2);

    model.setQueryText("DELETE FROM runs");
    QCoro::waitFor(model.executeQuery());
    EXPECT_EQ(model.resultState(), "error");
    EXPECT_FALSE(model.queryErrorText().isEmpty());
    model.setQueryText("SELECT COUNT(*) FROM runs");
    QCoro::waitFor(model.executeQuery());
    ASSERT_EQ(model.resultState(), "grid");
    EXPECT_NE(model.resultModel()->index(0, 0).data().toString(), "0");
}

TEST_F(DataStandin, ScoresLoadTheDemoRunsAndTheirMetrics) {
    ScoresViewModel model(client.get());
    QCoro::waitFor(model.loadAll());
    ASSERT_TRUE(QTest::qWaitFor([&] { return !model.isBusy(); }, 30000));
    ASSERT_FALSE(model.error()) << model.errorText().toStdString();
    ASSERT_FALSE(model.runs().empty());
    ASSERT_TRUE(model.selectedRunId());
    EXPECT_FALSE(model.metricsErrorValue()) << model.metricsErrorText().toStdString();
    EXPECT_TRUE(model.tokenMetrics());
    EXPECT_TRUE(model.costReport());
}

TEST_F(DataStandin, SearchCommandLinesAndHits) {
    SearchViewModel model(client.get());
    model.setQuery(" gate ");
    model.selectScope(SearchScope::issues);
    ASSERT_TRUE(QTest::qWaitFor([&] { return !model.isSearching() && !pelloryRuns().empty(); }, 30000));
    model.chooseIssueState("open");
    ASSERT_TRUE(QTest::qWaitFor([&] { return !model.isSearching() && pelloryRuns().size() == 2; }, 30000));
    ASSERT_FALSE(model.error()) << model.errorText().toStdString();
    EXPECT_EQ(pelloryRuns().back(), (json{"search", "issues", "gate", "--json", "--state", "open", "--limit", "20"}));
    ASSERT_EQ(model.results().size(), 1u);
    EXPECT_EQ(model.results()[0].title, "#1 Review gate times out");
    EXPECT_EQ(model.results()[0].description, "The gate should wait longer.");

    // Code: the state filter is gone; hits carry their line and snippet.
    model.setQuery("export default");
    model.selectScope(SearchScope::code);
    ASSERT_TRUE(QTest::qWaitFor([&] { return !model.isSearching() && pelloryRuns().size() == 3; }, 30000));
    EXPECT_EQ(pelloryRuns().back(), (json{"search", "code", "export default", "--json", "--limit", "20"}));
    ASSERT_FALSE(model.results().empty()) << model.errorText().toStdString();
    const SearchResult &first = model.results().front();
    ASSERT_TRUE(first.lineNumber);
    ASSERT_TRUE(first.displaySnippet());
    EXPECT_EQ(first.displaySnippet()->rfind("L" + std::to_string(*first.lineNumber) + ": ", 0), 0u)
        << *first.displaySnippet();

    // A query that would read as an option never reaches the command line.
    model.setQuery("-rf");
    model.submit();
    ASSERT_TRUE(QTest::qWaitFor([&] { return !model.isSearching(); }, 30000));
    EXPECT_EQ(model.resultsState(), "error");
    EXPECT_TRUE(model.errorText().contains("beginning with \"-\"")) << model.errorText().toStdString();
    EXPECT_EQ(pelloryRuns().size(), 3u);
}

} // namespace
