// The scores, metrics and SQL texts as tables: token counts, durations,
// money, the cache hit share, label shortening by user-perceived characters,
// the SQL preset and counts, and the cost summary around today. Every table
// also runs under a German locale, whose decimal comma must not leak in.

#include "data/DataNumberText.h"
#include "models/TokenMetrics.h"

#include <QLocale>

#include <gtest/gtest.h>

#include <clocale>
#include <string>

namespace datanumbertexttests {

using namespace Quenlark;
using namespace Quenlark::DataText;

namespace {

struct DataNumberTextLocale : ::testing::TestWithParam<const char *> {
    std::string previous = std::setlocale(LC_ALL, nullptr);
    QLocale previousQt;
    void SetUp() override {
        if (!std::setlocale(LC_ALL, GetParam()))
            GTEST_SKIP() << GetParam() << " is not installed";
        QLocale::setDefault(QLocale(QString::fromLatin1(GetParam()).section(u'.', 0, 0)));
    }
    void TearDown() override {
        std::setlocale(LC_ALL, previous.c_str());
        QLocale::setDefault(previousQt);
    }
};

TEST_P(DataNumberTextLocale, TokenCountsAndDurations) {
    const std::pair<std::int64_t, const char *> tokens[] = {
        {999, "999"},     {1000, "1.0K"}, {999999, "1000.0K"}, {1000000, "1.00M"}, {2500000, "2.50M"},
        {-2500, "-2500"}, {0, "0"},
    };
    for (const auto &[count, expected] : tokens)
        EXPECT_EQ(formatTokenCount(count), expected) << count;
    const std::pair<double, const char *> durations[] = {
        {999, "999ms"},    {999.4, "999ms"}, {999.6, "1000ms"}, {1000, "1.00s"},
        {59999, "60.00s"}, {60000, "1.0m"},  {90000, "1.5m"},
    };
    for (const auto &[ms, expected] : durations)
        EXPECT_EQ(formatDurationMs(ms), expected) << ms;
}

TEST_P(DataNumberTextLocale, MoneyPercentAndCacheHitShare) {
    EXPECT_EQ(dollarText(0.12345, 4), "$0.1235");
    EXPECT_EQ(dollarsUSDText(1.0 / 3.0), "$0.333333 USD"); // "Per run" of $1 over 3 runs
    EXPECT_EQ(dollarsUSDWithRunsText(2.5, 4), "$2.500000 USD (4 runs)");
    EXPECT_EQ(dollarText(12.5, 6), "$12.500000");
    struct Case {
        std::int64_t total, cacheRead;
        std::optional<std::string> expected;
    } cases[] = {{1000, 250, "25.0%"}, {100, 0, "0.0%"}, {0, 5, std::nullopt}, {3, 1, "33.3%"}};
    for (const Case &c : cases) {
        TokenMetrics metrics;
        metrics.totalTokens = c.total;
        metrics.cacheReadTokens = c.cacheRead;
        EXPECT_EQ(cacheHitShareText(metrics), c.expected) << c.total << "/" << c.cacheRead;
    }
}

INSTANTIATE_TEST_SUITE_P(Locales, DataNumberTextLocale, ::testing::Values("C.UTF-8", "de_DE.UTF-8"));

std::string repeated(const std::string &piece, int times) {
    std::string text;
    for (int i = 0; i < times; ++i)
        text += piece;
    return text;
}

TEST(DataNumberText, LabelsShortenByUserPerceivedCharacters) {
    const std::string accent = "e\xCC\x81"; // e + combining acute: one character
    struct Case {
        std::string label;
        std::size_t max;
        std::string expected;
    } cases[] = {
        {std::string(30, 'a'), 30, std::string(30, 'a')},
        {std::string(31, 'a'), 30, std::string(27, 'a') + "..."},
        {repeated(accent, 30), 30, repeated(accent, 30)},
        {repeated(accent, 31), 30, repeated(accent, 27) + "..."},
        {std::string(20, 'b'), 20, std::string(20, 'b')},
        {std::string(21, 'b'), 20, std::string(17, 'b') + "..."},
        {"", 20, ""},
    };
    for (const Case &c : cases)
        EXPECT_EQ(shortenedLabel(c.label, c.max), c.expected) << c.label;
}

TEST(DataNumberText, PresetQueryAndCounts) {
    EXPECT_EQ(sqlPresetQuery("runs"), "SELECT * FROM \"runs\" LIMIT 100");
    EXPECT_EQ(sqlPresetQuery("we\"ird"), "SELECT * FROM \"we\"\"ird\" LIMIT 100");
    EXPECT_EQ(sqlPresetQuery("\""), "SELECT * FROM \"\"\"\" LIMIT 100");
    EXPECT_EQ(countText(0, " tables"), "0 tables");
    EXPECT_EQ(countText(1, " tables"), "1 tables");
    EXPECT_EQ(countText(10000, " rows"), "10000 rows");
}

TEST(DataNumberText, CostSummaryCountsTodayAndTheSixDaysBefore) {
    // 2026-03-10 15:30 in Berlin.
    const QTimeZone berlin("Europe/Berlin");
    const QDateTime now(QDate(2026, 3, 10), QTime(15, 30), berlin);
    const CostClock clock{dateFromMilliseconds(now.toMSecsSinceEpoch()), berlin};
    auto batch = [](std::string label, double cost, std::int64_t runs) {
        CostPeriodBatch b;
        b.label = std::move(label);
        b.totalCostUSD = cost;
        b.runCount = runs;
        return b;
    };
    CostReport report;
    report.byPeriod = {batch("2026-03-10", 1.0, 1),  batch("2026-03-04", 2.0, 2), batch("2026-03-03", 4.0, 4),
                       batch("2026-03-11", 8.0, 8),  batch("2026-W11", 16.0, 16), batch("2026-3-9", 32.0, 32),
                       batch("2026-03-10", 64.0, 64)};
    const CostSummary summary = costSummary(report, clock);
    EXPECT_FALSE(summary.noBreakdown);
    EXPECT_DOUBLE_EQ(summary.todayUSD, 65.0);
    EXPECT_DOUBLE_EQ(summary.weekUSD, 1.0 + 2.0 + 8.0 + 64.0);
    EXPECT_EQ(summary.weekRuns, 1 + 2 + 8 + 64);

    // Just after midnight UTC it is already the next day in Berlin... and
    // still the day before in Los Angeles.
    const CostClock lateUTC{
        dateFromMilliseconds(QDateTime(QDate(2026, 3, 10), QTime(23, 30), QTimeZone::utc()).toMSecsSinceEpoch()),
        QTimeZone("America/Los_Angeles")};
    EXPECT_DOUBLE_EQ(costSummary(report, lateUTC).todayUSD, 65.0);
    const CostClock berlinLate{lateUTC.now, berlin};
    EXPECT_DOUBLE_EQ(costSummary(report, berlinLate).todayUSD, 8.0);

    EXPECT_TRUE(costSummary(std::nullopt, clock).noBreakdown);
    const CostSummary empty = costSummary(CostReport{}, clock);
    EXPECT_TRUE(empty.noBreakdown);
    EXPECT_EQ(empty.weekRuns, 0);
}

} // namespace

} // namespace datanumbertexttests
