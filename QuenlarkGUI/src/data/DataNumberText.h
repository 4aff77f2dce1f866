#pragma once
// The number and label texts of the scores, metrics and SQL screens. Every
// format is written without the locale: the decimal separator is always a
// point and nothing is grouped ("1000.0K", "$0.1235").

#include "foundation/DateFormatters.h"
#include "models/CostReport.h"

#include <QTimeZone>

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace Quenlark {

struct TokenMetrics;

// Apart from the inspector's duration text of the same name.
namespace DataText {

// 1 000 000 and above "2.50M", 1 000 and above "1.0K", else the integer.
std::string formatTokenCount(std::int64_t count);
// 60 000 ms and above "1.5m", 1 000 and above "1.00s", else "999ms".
std::string formatDurationMs(double milliseconds);
// "$" and the amount with `decimals` places ("$0.1235").
std::string dollarText(double amount, int decimals);
// "$0.333333 USD".
std::string dollarsUSDText(double amount);
// "$1.000000 USD (3 runs)".
std::string dollarsUSDWithRunsText(double amount, std::int64_t runs);
// The share with one decimal and a percent sign ("25.0%").
std::string oneDecimalPercentText(double share);
// The cache reads' share of the total tokens; absent when the total is below 1.
std::optional<std::string> cacheHitShareText(const TokenMetrics &metrics);
// The label whole while it has at most `maxCharacters` user-perceived
// characters, else its first `maxCharacters - 3` and "...".
std::string shortenedLabel(std::string_view label, std::size_t maxCharacters);
// "N" and the unit ("3 tables", "1 rows").
std::string countText(std::int64_t count, std::string_view unit);
// The SQL browser's query for a table: its name in double quotes, each inner
// quote doubled, at most 100 rows.
std::string sqlPresetQuery(std::string_view tableName);

// The moment and time zone the cost summary counts days in.
struct CostClock {
    Date now;
    QTimeZone zone;
    static CostClock system();
};

// Today's and the last seven days' costs of a report's "yyyy-MM-dd" periods.
struct CostSummary {
    double todayUSD = 0;
    double weekUSD = 0;
    std::int64_t weekRuns = 0;
    bool noBreakdown = true;
};
CostSummary costSummary(const std::optional<CostReport> &report, const CostClock &clock);

} // namespace DataText
} // namespace Quenlark
