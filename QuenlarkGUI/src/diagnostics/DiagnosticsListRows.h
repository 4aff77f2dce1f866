#pragma once
// The rows the diagnostics lists hand to QML: a log entry and a telemetry
// event with their display texts (times in "HH:mm:ss.SSS", local), and the
// list models over them. Main thread.

#include "diagnostics/DevTelemetryValues.h"
#include "foundation/LogEntry.h"
#include "foundation/RowListModel.h"

#include <string>
#include <vector>

namespace Quenlark {

struct LogEntryListRow {
    LogEntry entry;
    const std::string &id() const { return entry.id; }
    friend bool operator==(const LogEntryListRow &, const LogEntryListRow &) = default;
};

struct TelemetryEventListRow {
    DevTelemetryEvent event;
    std::string key; // the sequence number as text
    const std::string &id() const { return key; }
    friend bool operator==(const TelemetryEventListRow &, const TelemetryEventListRow &) = default;
};

// Roles: entryId, time, level ("warning"), category ("lifecycle"), message,
// metadata (the "key=value" line, "" without metadata).
RowList<LogEntryListRow> *makeLogEntryList(QObject *parent);
void setLogEntryRows(RowList<LogEntryListRow> &list, const std::vector<LogEntry> &entries);

// Roles: eventId, time, source ("core"), level, subsystem, name, duration
// ("12ms", "" without one), fields ("" without).
RowList<TelemetryEventListRow> *makeTelemetryEventList(QObject *parent);
void setTelemetryEventRows(RowList<TelemetryEventListRow> &list, const std::vector<DevTelemetryEvent> &events);

// "09:05:03.007" in the current time zone.
QString logTimeText(Date date);

} // namespace Quenlark
