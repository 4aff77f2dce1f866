#include "diagnostics/DeveloperDebugTelemetryRows.h"

#include "diagnostics/LogViewerFilters.h"

#include <algorithm>
#include <cmath>
#include <numeric>

namespace Quenlark {

namespace {

using Tone = DeveloperDebugTone;
using Row = DeveloperDebugStateRow;

QString number(std::uint64_t value) { return QString::number(value); }

} // namespace

std::vector<DeveloperDebugStateRow> observabilitySummaryRows(bool isPolling, const DevTelemetrySnapshot &snapshot) {
    const std::uint64_t errors =
        std::accumulate(snapshot.methods.begin(), snapshot.methods.end(), std::uint64_t(0),
                        [](std::uint64_t sum, const DevTelemetryMethodStat &stat) { return sum + stat.errors; });
    return {
        Row::make(QStringLiteral("Polling"), isPolling ? QStringLiteral("on") : "off",
                  isPolling ? Tone::good : Tone::warning),
        Row::make(QStringLiteral("Total events"), number(snapshot.totalEventSeq)),
        Row::make(QStringLiteral("Dropped"), number(snapshot.droppedEvents),
                  snapshot.droppedEvents != 0 ? Tone::warning : Tone::normal),
        Row::make(QStringLiteral("Tracked methods"), number(snapshot.methods.size())),
        Row::make(QStringLiteral("Method errors"), number(errors), errors != 0 ? Tone::danger : Tone::normal),
        Row::make(QStringLiteral("Top methods"), topMethodsText(snapshot)),
    };
}

std::vector<DeveloperDebugStateRow> metricsRuntimeRows(bool isPolling, const DevTelemetrySnapshot &snapshot,
                                                       std::size_t bufferedEvents) {
    // Subtracted in 128 bits: two Int64 times can be further apart than Int64 holds.
    const __int128 uptimeMs = std::max<__int128>(0, __int128(snapshot.nowMs) - __int128(snapshot.startedAtMs));
    return {
        Row::make(QStringLiteral("Polling"), isPolling ? QStringLiteral("on (2s)") : "off",
                  isPolling ? Tone::good : Tone::warning),
        Row::make(QStringLiteral("Uptime"), number(std::uint64_t(uptimeMs / 1000)) + u's'),
        Row::make(QStringLiteral("Events emitted"), number(snapshot.totalEventSeq)),
        Row::make(QStringLiteral("Events dropped"), number(snapshot.droppedEvents),
                  snapshot.droppedEvents != 0 ? Tone::warning : Tone::normal),
        Row::make(QStringLiteral("Ring capacity"), number(snapshot.ringCapacity)),
        Row::make(QStringLiteral("Min level (core)"), QString::fromUtf8(coreMinLevelName(snapshot.minLevel))),
        Row::make(QStringLiteral("UI buffer"), number(bufferedEvents) + QStringLiteral("/1000")),
    };
}

std::vector<DeveloperDebugStateRow> counterRows(const DevTelemetrySnapshot &snapshot) {
    std::vector<Row> rows;
    rows.reserve(snapshot.counters.size());
    for (const auto &[name, value] : snapshot.counters)
        rows.push_back(Row::make(QString::fromStdString(name), number(value)));
    return rows;
}

QString wholeMilliseconds(double value) {
    if (!std::isfinite(value) || value >= 9.2233720368547758e18 || value < -9.2233720368547758e18)
        return QStringLiteral("-");
    return QString::number(static_cast<std::int64_t>(std::trunc(value)));
}

QString topMethodsText(const DevTelemetrySnapshot &snapshot) {
    if (snapshot.methods.empty())
        return QStringLiteral("no calls yet");
    std::vector<const DevTelemetryMethodStat *> byCount;
    for (const auto &stat : snapshot.methods)
        byCount.push_back(&stat);
    std::ranges::stable_sort(byCount, std::greater{}, &DevTelemetryMethodStat::count);
    QStringList pieces;
    for (std::size_t i = 0; i < std::min<std::size_t>(3, byCount.size()); ++i) {
        const DevTelemetryMethodStat &stat = *byCount[i];
        const QString name = QString::fromStdString(stat.id);
        pieces << name.right(28) + QStringLiteral(" n=") + number(stat.count) + QStringLiteral(" avg=") +
                      wholeMilliseconds(stat.avgMs) + QStringLiteral("ms");
    }
    return pieces.join(QStringLiteral("; "));
}

std::vector<DevTelemetryEvent> filterTelemetryEvents(const std::vector<DevTelemetryEvent> &events,
                                                     std::optional<LogLevel> level, const QString &search) {
    const QString query = search.trimmed().toLower();
    std::vector<DevTelemetryEvent> out;
    for (auto it = events.rbegin(); it != events.rend(); ++it) {
        if (level && it->level != *level)
            continue;
        if (!query.isEmpty() && !textContainsQuery(it->subsystem, query) && !textContainsQuery(it->name, query) &&
            !(it->fieldsJSON && textContainsQuery(*it->fieldsJSON, query)))
            continue;
        out.push_back(*it);
    }
    return out;
}

std::vector<LogEntry> filterDebugLogEntries(const std::vector<LogEntry> &entries, std::optional<LogLevel> level,
                                            const QString &search) {
    const QString query = search.trimmed().toLower();
    std::vector<LogEntry> out;
    for (const LogEntry &entry : entries) {
        if (level && entry.level != *level)
            continue;
        if (!query.isEmpty()) {
            const auto metadata = formatLogMetadata(entry.metadata);
            const bool matches = textContainsQuery(entry.message, query) ||
                                 QString::fromUtf8(logCategoryText(entry.category)).contains(query) ||
                                 QString::fromUtf8(logLevelText(entry.level)).contains(query) ||
                                 (metadata && textContainsQuery(*metadata, query));
            if (!matches)
                continue;
        }
        out.push_back(entry);
    }
    return out;
}

} // namespace Quenlark
