#include "data/DataNumberText.h"

#include "foundation/NumberText.h"
#include "foundation/UnicodeText.h"
#include "models/TokenMetrics.h"

#include <QDateTime>

namespace Quenlark::DataText {

std::string formatTokenCount(std::int64_t count) {
    if (count >= 1000000)
        return fixedDecimalsText(static_cast<double>(count) / 1000000.0, 2) + "M";
    if (count >= 1000)
        return fixedDecimalsText(static_cast<double>(count) / 1000.0, 1) + "K";
    return std::to_string(count);
}

std::string formatDurationMs(double milliseconds) {
    if (milliseconds >= 60000)
        return fixedDecimalsText(milliseconds / 60000.0, 1) + "m";
    if (milliseconds >= 1000)
        return fixedDecimalsText(milliseconds / 1000.0, 2) + "s";
    return fixedDecimalsText(milliseconds, 0) + "ms";
}

std::string dollarText(double amount, int decimals) { return "$" + fixedDecimalsText(amount, decimals); }

std::string dollarsUSDText(double amount) { return dollarText(amount, 6) + " USD"; }

std::string dollarsUSDWithRunsText(double amount, std::int64_t runs) {
    return dollarsUSDText(amount) + " (" + std::to_string(runs) + " runs)";
}

std::string oneDecimalPercentText(double share) { return fixedDecimalsText(share, 1) + "%"; }

std::optional<std::string> cacheHitShareText(const TokenMetrics &metrics) {
    if (metrics.totalTokens < 1)
        return std::nullopt;
    return oneDecimalPercentText(static_cast<double>(metrics.cacheReadTokens) /
                                 static_cast<double>(metrics.totalTokens) * 100.0);
}

std::string shortenedLabel(std::string_view label, std::size_t maxCharacters) {
    if (graphemeCount(label) <= maxCharacters)
        return std::string(label);
    return std::string(graphemePrefix(label, maxCharacters - 3).prefix) + "...";
}

std::string countText(std::int64_t count, std::string_view unit) { return std::to_string(count) + std::string(unit); }

std::string sqlPresetQuery(std::string_view tableName) {
    std::string query = "SELECT * FROM \"";
    for (const char c : tableName) {
        query += c;
        if (c == '"')
            query += '"';
    }
    return query + "\" LIMIT 100";
}

CostClock CostClock::system() { return {currentDate(), QTimeZone::systemTimeZone()}; }

CostSummary costSummary(const std::optional<CostReport> &report, const CostClock &clock) {
    CostSummary summary;
    if (!report || report->byPeriod.empty())
        return summary;
    summary.noBreakdown = false;
    const QDateTime now = QDateTime::fromMSecsSinceEpoch(millisecondsSince1970(clock.now), clock.zone);
    const QString today = now.date().toString(QStringLiteral("yyyy-MM-dd"));
    // Same time of day a week back: a label's day starts at its midnight, so
    // the week holds today and the six days before it.
    const QDateTime weekStart = now.addDays(-7);
    for (const CostPeriodBatch &batch : report->byPeriod) {
        const QString label = QString::fromStdString(batch.label);
        if (label == today)
            summary.todayUSD += batch.totalCostUSD;
        const QDate day = QDate::fromString(label, QStringLiteral("yyyy-MM-dd"));
        if (day.isValid() && label.size() == 10 && QDateTime(day, QTime(0, 0), clock.zone) >= weekStart) {
            summary.weekUSD += batch.totalCostUSD;
            summary.weekRuns += batch.runCount;
        }
    }
    return summary;
}

} // namespace Quenlark::DataText
