#include "diagnostics/LogViewerFilters.h"

#include <QStringList>

#include <algorithm>
#include <array>

namespace Quenlark {

bool textContainsQuery(std::string_view text, const QString &query) {
    return QString::fromUtf8(text.data(), qsizetype(text.size())).toLower().contains(query);
}

std::vector<LogEntry> filterLogViewerEntries(const std::vector<LogEntry> &entries, std::optional<LogLevel> level,
                                             std::optional<LogCategory> category, const QString &search) {
    const QString query = search.toLower();
    std::vector<LogEntry> out;
    for (const LogEntry &entry : entries) {
        if ((level && entry.level != *level) || (category && entry.category != *category))
            continue;
        if (!query.isEmpty()) {
            bool matches = textContainsQuery(entry.message, query) ||
                           textContainsQuery(logLevelText(entry.level), query) ||
                           textContainsQuery(logCategoryText(entry.category), query);
            if (!matches && entry.metadata)
                matches = std::ranges::any_of(*entry.metadata, [&query](const auto &pair) {
                    return textContainsQuery(pair.first, query) || textContainsQuery(pair.second, query);
                });
            if (!matches)
                continue;
        }
        out.push_back(entry);
    }
    return out;
}

int countEntriesAtLevel(const std::vector<LogEntry> &entries, LogLevel level) {
    return int(std::ranges::count(entries, level, &LogEntry::level));
}

QString logCategorySummary(const std::vector<LogEntry> &entries) {
    std::array<int, allLogCategories.size()> counts{};
    for (const LogEntry &entry : entries)
        ++counts[static_cast<std::size_t>(entry.category)];
    std::vector<std::pair<LogCategory, int>> present;
    for (LogCategory category : allLogCategories)
        if (counts[static_cast<std::size_t>(category)] > 0)
            present.emplace_back(category, counts[static_cast<std::size_t>(category)]);
    // Equal counts keep the categories' declaration order.
    std::ranges::stable_sort(present, std::greater{}, &std::pair<LogCategory, int>::second);
    QStringList pieces;
    for (std::size_t i = 0; i < std::min<std::size_t>(4, present.size()); ++i)
        pieces << QString::fromUtf8(logCategoryText(present[i].first)) + u':' + QString::number(present[i].second);
    return pieces.join(u' ');
}

QString suggestedLogExportName(Date now) {
    return QStringLiteral("quenlark-gui-logs-") +
           QString::fromStdString(DateFormatters::fileStampFormatter().string(now)) + QStringLiteral(".log");
}

} // namespace Quenlark
