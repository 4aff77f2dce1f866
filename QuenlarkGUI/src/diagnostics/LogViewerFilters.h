#pragma once
// The log viewer's derived values over the loaded entries: the filtered list
// (level, category, search text as typed), the error and warning counts and
// the category summary of the statistics bar. Pure functions.

#include "foundation/LogEntry.h"

#include <QString>

#include <optional>
#include <string_view>
#include <vector>

namespace Quenlark {

// The entries in order that match the level and category exactly and, for a
// non-empty search text (lower-cased, not trimmed), whose message, level,
// category or any metadata key or value contains it.
// Whether the text, lower-cased, contains the (already lower-cased) query.
bool textContainsQuery(std::string_view text, const QString &query);

std::vector<LogEntry> filterLogViewerEntries(const std::vector<LogEntry> &entries, std::optional<LogLevel> level,
                                             std::optional<LogCategory> category, const QString &search);

int countEntriesAtLevel(const std::vector<LogEntry> &entries, LogLevel level);

// "network:12 ui:3": at most four categories, most entries first; empty for no entries.
QString logCategorySummary(const std::vector<LogEntry> &entries);

// "quenlark-gui-logs-2025-03-14-093015.log" for that local time.
QString suggestedLogExportName(Date now);

} // namespace Quenlark
