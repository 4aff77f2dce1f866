#pragma once
// The debug panel's rows over the telemetry store (the observability summary
// of the State tab, the Metrics tab's runtime and counter rows, the top-methods
// text) and the two list filters of the panel: telemetry events, newest first,
// and the recent log entries. Pure functions.

#include "diagnostics/DevTelemetryValues.h"
#include "diagnostics/DeveloperDebugSnapshot.h"
#include "foundation/LogEntry.h"

#include <optional>
#include <vector>

namespace Quenlark {

// Polling, total events, drops, tracked methods, method errors, top methods.
std::vector<DeveloperDebugStateRow> observabilitySummaryRows(bool isPolling, const DevTelemetrySnapshot &snapshot);

// Polling, uptime, events emitted and dropped, ring capacity, the core's
// minimum level and the UI buffer's fill.
std::vector<DeveloperDebugStateRow> metricsRuntimeRows(bool isPolling, const DevTelemetrySnapshot &snapshot,
                                                       std::size_t bufferedEvents);

// One row per counter, in the snapshot's order.
std::vector<DeveloperDebugStateRow> counterRows(const DevTelemetrySnapshot &snapshot);

// The three most called methods ("…name n=3 avg=12ms; …"), "no calls yet" without any.
QString topMethodsText(const DevTelemetrySnapshot &snapshot);

// A whole-millisecond text of an average: truncated toward zero; "-" when it
// is not a finite number within the 64-bit range.
QString wholeMilliseconds(double value);

// The events newest first that match the level exactly (none: all) and whose
// subsystem, name or fields text contains the trimmed, lower-cased query.
std::vector<DevTelemetryEvent> filterTelemetryEvents(const std::vector<DevTelemetryEvent> &events,
                                                     std::optional<LogLevel> level, const QString &search);

// The entries in order that match the level exactly and whose message,
// category, level or metadata line contains the trimmed, lower-cased query.
std::vector<LogEntry> filterDebugLogEntries(const std::vector<LogEntry> &entries, std::optional<LogLevel> level,
                                            const QString &search);

} // namespace Quenlark
