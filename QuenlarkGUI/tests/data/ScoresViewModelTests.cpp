// The scores screen over a scripted engine: the run selection (first run,
// an unlisted or padded initial id), the picker texts, a choice during a full
// load making the rest of it stale, failures, and the metrics loads: all
// three reports or none, the newest load winning, and the filter sent.

#include "data/ScoresViewModel.h"

#include "gateway/QuenlarkClient.h"
#include "support/ScriptedDispatcher.h"

#include <QTest>

#include <gtest/gtest.h>

namespace scoresviewmodeltests {

using namespace Quenlark;
using namespace Quenlark::DataText;
using nlohmann::json;
using testsupport::ScriptedDispatcher;

namespace {

json run(const std::string &id, const std::string &workflow, const std::string &status = "finished") {
    json r = {{"runId", id}, {"status", status}};
    if (!workflow.empty())
        r["workflowName"] = workflow;
    return r;
}

std::string runsReply(const std::vector<json> &runs) { return json{{"runs", runs}}.dump(); }

std::string scoresReply(const std::vector<double> &values, const std::string &scorer = "relevance") {
    json rows = json::array();
    int i = 0;
    for (double v : values)
        rows.push_back({{"id", scorer + std::to_string(i++)},
                        {"scorerName", scorer},
                        {"score", v},
                        {"scoredAtMs", 1700000000000}});
    return json{{"scores", rows}}.dump();
}

const std::string tokensReply = json{{"totalTokens", 1000}, {"cacheReadTokens", 250}}.dump();
const std::string latencyReply = json{{"count", 2}, {"meanMs", 1500}}.dump();
const std::string costReply = json{{"totalCostUsd", 0.12345}, {"runCount", 1}}.dump();

struct Scores : ::testing::Test {
    std::shared_ptr<ScriptedDispatcher> scripted = std::make_shared<ScriptedDispatcher>();
    QuenlarkClient client{std::string("/tmp"), scripted};
    std::unique_ptr<ScoresViewModel> model = make(std::nullopt);

    std::unique_ptr<ScoresViewModel> make(std::optional<std::string> initial) {
        return std::make_unique<ScoresViewModel>(&client, std::move(initial));
    }
    void TearDown() override { scripted->releaseAll(); }

    void answerMetrics() {
        scripted->answerAll({{"getTokenUsageMetrics", tokensReply},
                             {"getLatencyMetrics", latencyReply},
                             {"getCostTracking", costReply}});
    }
    void loadAll(ScoresViewModel &m) {
        const int before = scripted->count("listRuns");
        m.refresh();
        ASSERT_TRUE(QTest::qWaitFor([&] { return scripted->count("listRuns") > before && !m.isBusy(); }, 5000));
    }
    QString cell(const ScoresViewModel &m, const QString &label) {
        for (const QVariant &c : m.summaryCells())
            if (c.toMap().value("label") == label)
                return c.toMap().value("value").toString();
        return "missing";
    }
};

TEST_F(Scores, TheFirstRunIsSelectedAndTheSummaryFilled) {
    EXPECT_EQ(model->content(), "tab");
    EXPECT_EQ(cell(*model, "Evaluations"), "0");
    EXPECT_EQ(cell(*model, "Mean score"), "0.00");
    EXPECT_EQ(cell(*model, "Tokens"), "\u2014");
    EXPECT_EQ(model->summaryTitle(), "Summary");
    scripted->answer("listRuns", runsReply({run("run-aaaa-1111", " Review PR "), run("run-bbbb-2222", "  ")}));
    scripted->answer("listRecentScores", scoresReply({0.9, 0.4, 0.5}));
    answerMetrics();
    loadAll(*model);
    EXPECT_EQ(model->selectedRunId(), "run-aaaa-1111");
    EXPECT_EQ(model->runPickerTitle(), "Review PR");
    const auto items = model->runItems();
    ASSERT_EQ(items.size(), 2);
    EXPECT_EQ(items[0].toMap().value("text").toString(), "Review PR - FINISHED - run-aaaa-1111");
    EXPECT_TRUE(items[0].toMap().value("checked").toBool());
    EXPECT_EQ(items[1].toMap().value("text").toString(), "Run run-bbbb - FINISHED - run-bbbb-2222");
    EXPECT_EQ(model->summaryTitle(), "Run Summary");
    EXPECT_EQ(scripted->argumentsOf("listRecentScores").back(), (json{{"runId", "run-aaaa-1111"}}));
    EXPECT_EQ(cell(*model, "Evaluations"), "3");
    EXPECT_EQ(cell(*model, "Mean score"), "0.60");
    EXPECT_EQ(cell(*model, "Tokens"), "1.0K");
    EXPECT_EQ(cell(*model, "Avg duration"), "1.50s");
    EXPECT_EQ(cell(*model, "Cache hit rate"), "25.0%");
    EXPECT_EQ(cell(*model, "Est. cost"), "$0.1235");
    // The engine gave no aggregates: the local ones.
    ASSERT_EQ(model->aggregates().size(), 1u);
    const auto agg = model->aggregateRows()[0].toMap();
    EXPECT_EQ(agg.value("countText").toString(), "3 evals");
    EXPECT_EQ(scripted->argumentsOf("getCostTracking").back(), (json{{"filters", {{"runId", "run-aaaa-1111"}}}}));

    // Choosing the selected run again sends nothing.
    const int scoreCalls = scripted->count("listRecentScores");
    model->chooseRun(" run-aaaa-1111 ");
    EXPECT_EQ(scripted->count("listRecentScores"), scoreCalls);
}

TEST_F(Scores, TheInitialRunIdSelectsItsRunOnlyWhenListed) {
    scripted->answer("listRuns", runsReply({run("r1", "One"), run("r2", "Two")}));
    scripted->answer("listRecentScores", scoresReply({}));
    answerMetrics();
    auto padded = make(std::string("  r2\n"));
    loadAll(*padded);
    EXPECT_EQ(padded->selectedRunId(), "r2");
    auto unlisted = make(std::string("r9"));
    EXPECT_EQ(unlisted->runPickerTitle(), "Run r9");
    loadAll(*unlisted);
    EXPECT_EQ(unlisted->selectedRunId(), "r1");
    EXPECT_TRUE(unlisted->showRecentEmptyState());
    EXPECT_TRUE(unlisted->showScorerEmptyState());

    scripted->answer("listRuns", runsReply({}));
    loadAll(*unlisted);
    EXPECT_EQ(unlisted->selectedRunId(), std::nullopt);
    EXPECT_EQ(unlisted->content(), "empty");
    EXPECT_EQ(unlisted->runPickerTitle(), "No runs");
    EXPECT_FALSE(unlisted->runPickerEnabled());
    EXPECT_EQ(scripted->argumentsOf("getTokenUsageMetrics").back(), (json{{"filters", json::object()}}));
}

TEST_F(Scores, AChoiceDuringAFullLoadMakesTheRestOfItStale) {
    answerMetrics();
    scripted->script("listRuns", {runsReply({run("r1", "One"), run("r2", "Two")}), true, 1});
    scripted->answer("listRecentScores", scoresReply({0.2}, "choice"));
    model->refresh();
    ASSERT_TRUE(QTest::qWaitFor([&] { return scripted->count("listRuns") == 1; }, 5000));
    model->chooseRun("r2");
    ASSERT_TRUE(QTest::qWaitFor([&] { return !model->isBusy(); }, 5000));
    EXPECT_EQ(model->selectedRunId(), "r2");
    EXPECT_EQ(model->scores().size(), 1u);
    const int metricsLoads = scripted->count("getTokenUsageMetrics");

    scripted->release(1);
    QTest::qWait(150);
    // The late run list changed nothing and started no metrics load.
    EXPECT_TRUE(model->runs().empty());
    EXPECT_EQ(model->selectedRunId(), "r2");
    EXPECT_EQ(scripted->count("listRecentScores"), 1);
    EXPECT_EQ(scripted->count("getTokenUsageMetrics"), metricsLoads);
}

TEST_F(Scores, AFailedLoadShowsTheErrorAndStillLoadsMetrics) {
    answerMetrics();
    scripted->answer("listRuns", runsReply({run("r1", "One")}));
    scripted->fail("listRecentScores", "scores table locked");
    loadAll(*model);
    EXPECT_EQ(model->content(), "error");
    EXPECT_TRUE(model->errorText().contains("scores table locked")) << model->errorText().toStdString();
    EXPECT_EQ(model->selectedRunId(), "r1");
    ASSERT_TRUE(model->tokenMetrics());
    EXPECT_EQ(scripted->argumentsOf("getLatencyMetrics").back(), (json{{"filters", {{"runId", "r1"}}}}));
}

TEST_F(Scores, ATokenFailureShowsNoReportOfThatLoad) {
    scripted->answer("listRuns", runsReply({run("r1", "One")}));
    scripted->answer("listRecentScores", scoresReply({0.9}));
    scripted->fail("getTokenUsageMetrics", "token store offline");
    scripted->answer("getLatencyMetrics", latencyReply);
    scripted->fail("getCostTracking", "cost store offline");
    loadAll(*model);
    EXPECT_FALSE(model->tokenMetrics());
    EXPECT_FALSE(model->latencyMetrics());
    EXPECT_FALSE(model->costReport());
    EXPECT_TRUE(model->metricsNoteIsError());
    EXPECT_TRUE(model->metricsNote().startsWith("Metrics unavailable: ")) << model->metricsNote().toStdString();
    EXPECT_TRUE(model->metricsNote().contains("token store offline"));
    EXPECT_EQ(cell(*model, "Avg duration"), "\u2014");
    EXPECT_EQ(cell(*model, "Est. cost"), "\u2014");
    const auto cards = model->metricsCards();
    ASSERT_EQ(cards.size(), 4);
    EXPECT_EQ(cards[0].toMap().value("note").toString(), "No token data available.");
    EXPECT_EQ(cards[1].toMap().value("note").toString(), "No latency data available.");
    EXPECT_EQ(cards[2].toMap().value("note").toString(), "No cost data available.");
    EXPECT_EQ(cards[3].toMap().value("note").toString(), "No summary data available.");
}

TEST_F(Scores, ANewerMetricsLoadHidesAnOlderOne) {
    scripted->script("getTokenUsageMetrics", {json{{"totalTokens", 111}}.dump(), true, 1});
    scripted->script("getTokenUsageMetrics", {json{{"totalTokens", 222}}.dump(), true, 2});
    scripted->answerAll({{"getLatencyMetrics", latencyReply}, {"getCostTracking", costReply}});
    model->loadMetrics(std::string("r1"));
    ASSERT_TRUE(QTest::qWaitFor([&] { return scripted->count("getTokenUsageMetrics") == 1; }, 5000));
    model->loadMetrics(std::string(" \n"));
    ASSERT_TRUE(QTest::qWaitFor([&] { return scripted->count("getTokenUsageMetrics") == 2; }, 5000));
    EXPECT_EQ(scripted->argumentsOf("getTokenUsageMetrics").back(), (json{{"filters", json::object()}}));
    scripted->release(1);
    QTest::qWait(150);
    EXPECT_TRUE(model->metricsLoading());
    EXPECT_FALSE(model->tokenMetrics());
    scripted->release(2);
    ASSERT_TRUE(QTest::qWaitFor([&] { return !model->metricsLoading(); }, 5000));
    ASSERT_TRUE(model->tokenMetrics());
    EXPECT_EQ(model->tokenMetrics()->totalTokens, 222);
}

TEST_F(Scores, MetricsCardsRowsAndSummaries) {
    const QDateTime now(QDate(2026, 3, 10), QTime(12, 0), QTimeZone::utc());
    ScoresViewModel fixed(&client, std::nullopt, [now] {
        return CostClock{dateFromMilliseconds(now.toMSecsSinceEpoch()), QTimeZone::utc()};
    });
    scripted->answerAll(
        {{"getTokenUsageMetrics",
          json{{"totalTokens", 100},
               {"cacheWriteTokens", 5},
               {"byPeriod", {{{"label", std::string(31, 'p')}, {"inputTokens", 1500}, {"outputTokens", 2}}}}}
              .dump()},
         {"getLatencyMetrics", json{{"count", 1}, {"meanMs", 20}, {"p95Ms", 61000}}.dump()},
         {"getCostTracking", json{{"totalCostUsd", 1},
                                  {"runCount", 3},
                                  {"byPeriod",
                                   {{{"label", "2026-03-10"}, {"totalCostUsd", 0.5}, {"runCount", 2}},
                                    {{"label", std::string(21, 'c')}, {"totalCostUsd", 0.25}, {"runCount", 1}}}}}
                                 .dump()}});
    fixed.loadMetrics(std::nullopt);
    ASSERT_TRUE(QTest::qWaitFor([&] { return !fixed.metricsLoading(); }, 5000));
    const auto cards = fixed.metricsCards();
    auto rows = [&](int i) {
        QStringList out;
        for (const QVariant &r : cards[i].toMap().value("rows").toList())
            out << r.toMap().value("label").toString() + "=" + r.toMap().value("value").toString();
        return out;
    };
    EXPECT_EQ(rows(0),
              (QStringList{"Total=100", "Input=0", "Output=0", "Cache read=0", "Cache write=5", "Cache hit %=0.0%"}));
    EXPECT_EQ(cards[0].toMap().value("periods").toList()[0].toStringList(),
              (QStringList{QString(27, 'p') + "...", "1.5K", "2"}));
    EXPECT_EQ(rows(1), (QStringList{"Count=1 nodes", "Mean=20ms", "Min=0ms", "P50=0ms", "P95=1.0m", "Max=0ms"}));
    EXPECT_EQ(rows(2), (QStringList{"Total=$1.000000 USD", "Input=$0.000000 USD", "Output=$0.000000 USD", "Runs=3",
                                    "Per run=$0.333333 USD"}));
    EXPECT_EQ(cards[2].toMap().value("periods").toList()[1].toStringList(),
              (QStringList{QString(17, 'c') + "...", "$0.250000", "1"}));
    EXPECT_EQ(rows(3), (QStringList{"Daily cost (today)=$0.500000 USD", "Weekly cost (7d)=$0.500000 USD (2 runs)"}));
}

} // namespace

} // namespace scoresviewmodeltests
