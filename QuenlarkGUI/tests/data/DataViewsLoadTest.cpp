// The memory and prompts screens loaded offscreen over a scripted engine:
// their named items show the loaded facts and prompts, Return opens a fact
// and Escape goes back, the recall pane lists hits, a prompt's source shows
// in the highlighted editor with its inputs discovered, and the screens'
// files warn of nothing.

#include "data/MemoryViewModel.h"
#include "data/PromptsViewModel.h"
#include "data/SQLBrowserViewModel.h"
#include "data/ScoresViewModel.h"
#include "data/SearchViewModel.h"

#include "foundation/AppSettings.h"
#include "gateway/QuenlarkClient.h"
#include "support/QuickScreen.h"
#include "support/ScriptedDispatcher.h"

#include <QQmlEngine>
#include <QQuickItem>
#include <QQuickView>
#include <QTemporaryDir>
#include <QTest>
#include <QWheelEvent>
#include <QtQuickTest/quicktest.h>

#include <gtest/gtest.h>

using namespace Quenlark;
using nlohmann::json;
using testsupport::ScriptedDispatcher;

namespace {

QStringList qmlWarnings;

void collectQmlWarnings(QtMsgType type, const QMessageLogContext &context, const QString &message) {
    if (type != QtDebugMsg && type != QtInfoMsg &&
        (message.contains(QLatin1String("qrc:/qt/qml/Quenlark/Data/")) ||
         QString::fromUtf8(context.file ? context.file : "").contains(QLatin1String("Quenlark/Data/"))))
        qmlWarnings << message;
}

struct DataScreenView : ::testing::Test {
    QTemporaryDir folder;
    std::shared_ptr<ScriptedDispatcher> scripted = std::make_shared<ScriptedDispatcher>();
    QuenlarkClient client{folder.path().toStdString(), scripted};
    AppSettings settings{folder.filePath(QStringLiteral("settings.ini"))};
    // The screen's model outlives its view.
    std::unique_ptr<QObject> model;
    std::unique_ptr<testsupport::QuickScreen> screen;
    QQuickItem *root = nullptr;
    QtMessageHandler previousHandler = qInstallMessageHandler(collectQmlWarnings);

    void TearDown() override {
        scripted->releaseAll();
        qInstallMessageHandler(previousHandler);
        EXPECT_TRUE(qmlWarnings.isEmpty()) << qmlWarnings.join(u'\n').toStdString();
        qmlWarnings.clear();
    }
    template <typename Model> Model *load(std::unique_ptr<Model> screenModel, const char *file) {
        Model *shown = screenModel.get();
        model = std::move(screenModel);
        screen = std::make_unique<testsupport::QuickScreen>(
            shown, QUrl(QStringLiteral("qrc:/qt/qml/Quenlark/Data/") + QLatin1String(file)));
        EXPECT_TRUE(screen->ready()) << screen->errors().toStdString();
        root = screen->root;
        return shown;
    }
    QQuickItem *item(const QString &name) const { return screen->item(name); }
    bool shows(const QString &name) const { return screen->shows(name); }
    bool waitShows(const QString &name) const { return screen->waitShows(name); }
    void click(const QString &name) { screen->click(name); }
    void key(Qt::Key key) { screen->key(key); }
};

json memoryFact(const std::string &ns, const std::string &key, const std::string &value) {
    return {{"namespace", ns}, {"key", key}, {"valueJson", value}, {"createdAtMs", 1000}, {"updatedAtMs", 2000}};
}

TEST_F(DataScreenView, MemoryListsFactsOpensOneAndRecalls) {
    scripted->answer(
        "listAllMemoryFacts",
        json{{"facts", {memoryFact("agent", "style", "{\"tone\":\"calm\"}"), memoryFact("project", "lang", "\"C++\"")}}}
            .dump());
    load(std::make_unique<MemoryViewModel>(&client), "MemoryView.qml");
    ASSERT_NE(root, nullptr);
    ASSERT_TRUE(waitShows("memory.fact.agent:style"));
    EXPECT_TRUE(waitShows("memory.fact.project:lang"));
    EXPECT_EQ(item("memory.count")->property("text").toString(), "2 facts");
    EXPECT_FALSE(shows("memory.emptyState"));

    ASSERT_TRUE(QTest::qWaitFor([&] { return item("memory.facts")->hasActiveFocus(); }, 5000));
    // F5 is the list's refresh action.
    const int loads = scripted->count("listAllMemoryFacts");
    key(Qt::Key_F5);
    ASSERT_TRUE(QTest::qWaitFor([&] { return scripted->count("listAllMemoryFacts") == loads + 1; }, 5000));
    ASSERT_TRUE(waitShows("memory.fact.agent:style"));
    key(Qt::Key_Return);
    ASSERT_TRUE(waitShows("memory.detail.value"));
    EXPECT_EQ(item("memory.detail.value")->property("text").toString(), "{\n  \"tone\": \"calm\"\n}");
    key(Qt::Key_Escape);
    ASSERT_TRUE(waitShows("memory.fact.agent:style"));

    scripted->answer("recallMemory", json{{"results", {{{"score", 0.91}, {"content", "Prefers calm"}}}}}.dump());
    click("memory.mode.recall");
    ASSERT_TRUE(waitShows("memory.recall.emptyState"));
    for (char c : std::string("tone"))
        QTest::keyClick(&screen->view, c);
    key(Qt::Key_Return);
    ASSERT_TRUE(waitShows("memory.recall.hit.0"));
    EXPECT_FALSE(shows("memory.recall.emptyState"));
}

TEST_F(DataScreenView, MemoryShowsTheNotAvailableTextAndRetries) {
    load(std::make_unique<MemoryViewModel>(&client), "MemoryView.qml");
    ASSERT_NE(root, nullptr);
    ASSERT_TRUE(waitShows("memory.errorState"));
    scripted->answer("listAllMemoryFacts", json{{"facts", json::array()}}.dump());
    click("memory.retryButton");
    ASSERT_TRUE(waitShows("memory.emptyState"));
}

TEST_F(DataScreenView, PromptsShowsTheSourceInTheEditorAndTheInputs) {
    const json review = {
        {"id", "review"}, {"entryFile", ".quenlark/prompts/review.mdx"}, {"source", "Review {props.topic}"}};
    scripted->answer("listPrompts", json{{"prompts", {review}}}.dump());
    scripted->answer("getPrompt", json{{"prompt", review}}.dump());
    scripted->answer("discoverPromptProps", json{{"inputs", {{{"name", "topic"}, {"default", "cats"}}}}}.dump());
    load(std::make_unique<PromptsViewModel>(&client, &settings, TerminalServices{}, PromptsViewModel::NeovimLookup{}),
         "PromptsView.qml");
    ASSERT_NE(root, nullptr);
    ASSERT_TRUE(waitShows("prompts.placeholder"));
    ASSERT_TRUE(waitShows("prompts.row.review"));
    // Keys reach the list only once the window has given it the keyboard.
    ASSERT_TRUE(QTest::qWaitFor([&] { return item("prompts.list")->hasActiveFocus(); }, 5000));
    key(Qt::Key_Down);
    ASSERT_TRUE(waitShows("prompts.sourceEditor"));
    ASSERT_TRUE(QTest::qWaitFor(
        [&] { return item("prompts.sourceEditor")->property("text").toString() == "Review {props.topic}"; }, 5000));
    EXPECT_FALSE(shows("prompts.saveButton"));
    // Return opens the prompt with the keyboard on its tabs: a key typed next edits nothing.
    key(Qt::Key_Return);
    ASSERT_TRUE(QTest::qWaitFor([&] { return item("prompts.tab.source")->hasActiveFocus(); }, 5000));
    QTest::keyClick(&screen->view, Qt::Key_X);
    EXPECT_EQ(item("prompts.sourceEditor")->property("text").toString(), "Review {props.topic}");
    EXPECT_FALSE(shows("prompts.saveButton"));
    click("prompts.tab.inputs");
    ASSERT_TRUE(waitShows("prompts.input.topic.value"));
    // The source names the input at once; its default comes with the engine's discovery.
    EXPECT_TRUE(QTest::qWaitFor(
        [&] { return item("prompts.input.topic.value")->property("placeholderText").toString() == "cats"; }, 5000))
        << item("prompts.input.topic.value")->property("placeholderText").toString().toStdString();
}

TEST_F(DataScreenView, SQLBrowserListsTablesRunsAQueryAndShowsTheGrid) {
    scripted->answer(
        "listSQLTables",
        json{{"tables", {{{"name", "runs"}, {"rowCount", 2}}, {{"name", "nodes"}, {"rowCount", 5}}}}}.dump());
    scripted->answer("getSQLTableSchema",
                     json{{"tableName", "runs"}, {"columns", {{{"cid", 0}, {"name", "id"}, {"pk", 1}}}}}.dump());
    scripted->answer("executeSQL",
                     json{{"columns", {"id", "status"}},
                          {"rows", json::array({json::array({"r1", "finished"}), json::array({"r2", nullptr})})}}
                         .dump());
    auto *model = load(std::make_unique<SQLBrowserViewModel>(&client), "SQLBrowserView.qml");
    ASSERT_NE(root, nullptr);
    ASSERT_TRUE(waitShows("sql.table.runs"));
    EXPECT_EQ(item("sql.count")->property("text").toString(), "2 tables");
    ASSERT_TRUE(waitShows("sql.schemaColumns"));
    EXPECT_TRUE(shows("sql.noResults"));
    ASSERT_TRUE(QTest::qWaitFor([&] { return item("sql.tables")->hasActiveFocus(); }, 5000));
    // F5 is the table list's refresh action; the selection stays.
    const int listings = scripted->count("listSQLTables");
    key(Qt::Key_F5);
    ASSERT_TRUE(QTest::qWaitFor([&] { return scripted->count("listSQLTables") == listings + 1; }, 5000));
    ASSERT_TRUE(QTest::qWaitFor([&] { return !model->isLoading(); }, 5000));
    key(Qt::Key_Down);
    ASSERT_TRUE(QTest::qWaitFor([&] { return model->selectedTableName() == "nodes"; }, 5000));
    QTest::keyClick(&screen->view, Qt::Key_Return, Qt::ControlModifier);
    ASSERT_TRUE(waitShows("sql.grid"));
    EXPECT_EQ(item("sql.resultCount")->property("text").toString(), "2 rows");
    EXPECT_EQ(scripted->argumentsOf("executeSQL").back(), (json{{"query", "SELECT * FROM \"runs\" LIMIT 100"}}));

    // A result wider than the grid: Shift with the wheel scrolls it sideways,
    // the wheel alone does not.
    json wide{{"columns", json::array()}, {"rows", json::array()}};
    json row = json::array();
    for (int c = 0; c < 12; ++c) {
        wide["columns"].push_back("column" + std::to_string(c));
        row.push_back(c);
    }
    for (int r = 0; r < 40; ++r)
        wide["rows"].push_back(row);
    scripted->answer("executeSQL", wide.dump());
    QTest::keyClick(&screen->view, Qt::Key_Return, Qt::ControlModifier);
    ASSERT_TRUE(
        QTest::qWaitFor([&] { return item("sql.resultCount")->property("text").toString() == "40 rows"; }, 5000));
    QQuickItem *table = item("sql.table");
    ASSERT_TRUE(waitShows("sql.table"));
    ASSERT_TRUE(QQuickTest::qWaitForPolish(&screen->view, 5000));
    const QPointF over = table->mapToScene(QPointF(table->width() / 2, table->height() / 2));
    const auto wheel = [&](Qt::KeyboardModifiers modifiers) {
        QWheelEvent event(over, screen->view.mapToGlobal(over), QPoint(), QPoint(0, -120), Qt::NoButton, modifiers,
                          Qt::NoScrollPhase, false);
        QCoreApplication::sendEvent(&screen->view, &event);
    };
    wheel(Qt::NoModifier);
    EXPECT_EQ(table->property("contentX").toReal(), 0);
    wheel(Qt::ShiftModifier);
    EXPECT_GT(table->property("contentX").toReal(), 0);
    const qreal after = table->property("contentX").toReal();
    for (int i = 0; i < 100; ++i)
        wheel(Qt::ShiftModifier);
    EXPECT_GT(table->property("contentX").toReal(), after);
    EXPECT_EQ(table->property("contentX").toReal(), table->property("contentWidth").toReal() - table->width());
}

TEST_F(DataScreenView, ScoresShowsTheSummaryAndTheMetricsTab) {
    scripted->answer(
        "listRuns",
        json{{"runs", {{{"runId", "run-1234567890"}, {"workflowName", "Review"}, {"status", "finished"}}}}}.dump());
    scripted->answer("listRecentScores", json{{"scores",
                                               {{{"id", "s1"},
                                                 {"scorerName", "relevance"},
                                                 {"score", 0.9},
                                                 {"reason", "On topic"},
                                                 {"scoredAtMs", 1700000000000}}}}}
                                             .dump());
    scripted->answer("getTokenUsageMetrics", json{{"totalTokens", 2500}}.dump());
    scripted->answer("getLatencyMetrics", json{{"count", 1}, {"meanMs", 800}}.dump());
    scripted->answer("getCostTracking", json{{"totalCostUsd", 0.5}, {"runCount", 1}}.dump());
    auto *model = load(std::make_unique<ScoresViewModel>(&client), "ScoresView.qml");
    ASSERT_NE(root, nullptr);
    ASSERT_TRUE(waitShows("scores.scorer.relevance"));
    ASSERT_TRUE(QTest::qWaitFor([&] { return !model->isBusy(); }, 5000));
    EXPECT_EQ(item("scores.runPicker")->property("enabled").toBool(), true);
    click("scores.tab.metrics");
    ASSERT_TRUE(waitShows("scores.metrics.tokens"));
    EXPECT_TRUE(shows("scores.metrics.summaries"));
    click("scores.tab.recent");
    ASSERT_TRUE(waitShows("scores.recent.s1"));
}

TEST_F(DataScreenView, SearchListsHitsAndShowsTheRefusalAsItsError) {
    auto *model = load(std::make_unique<SearchViewModel>(&client), "SearchView.qml");
    ASSERT_NE(root, nullptr);
    ASSERT_TRUE(waitShows("search.emptyState"));
    EXPECT_EQ(item("search.count")->property("text").toString(), "0 results");
    scripted->answer("search", json{{"results",
                                     {{{"id", "c1"},
                                       {"title", "review.tsx"},
                                       {"lineNumber", 4},
                                       {"filePath", "review.tsx"},
                                       {"snippet", "gate"}}}}}
                                   .dump());
    ASSERT_TRUE(QTest::qWaitFor([&] { return item("search.input")->hasActiveFocus(); }, 5000));
    for (char c : std::string("gate"))
        QTest::keyClick(&screen->view, c);
    key(Qt::Key_Return);
    ASSERT_TRUE(waitShows("search.result.c1"));
    EXPECT_EQ(item("search.count")->property("text").toString(), "1 result");
    click("search.tab.Issues");
    ASSERT_TRUE(waitShows("search.issueState"));
    scripted->fail("search", "Refusing a value beginning with \"-\"");
    model->setQuery("-x");
    model->submit();
    ASSERT_TRUE(QTest::qWaitFor([&] { return model->resultsState() == "error"; }, 5000));
    EXPECT_TRUE(waitShows("search.emptyState"));
}

} // namespace
