#include "diagnostics/DiagnosticsListRows.h"

#include "foundation/EscapedText.h"

namespace Quenlark {

namespace {

enum LogRole { entryId = Qt::UserRole + 1, time, level, category, message, metadata };
enum EventRole { eventId = Qt::UserRole + 1, eventTime, source, eventLevel, subsystem, name, duration, fields };

QString text(std::string_view value) { return QString::fromUtf8(value.data(), qsizetype(value.size())); }

// Log lines carry paths and names from projects and engines: a bidirectional
// control among them is shown, never applied.
QString logLineText(std::string_view value) { return escapedBidiControls(text(value)); }

} // namespace

QString logTimeText(Date date) {
    return QString::fromStdString(DateFormatters::timeOfDayMillisFormatter().string(date));
}

RowList<LogEntryListRow> *makeLogEntryList(QObject *parent) {
    return new RowList<LogEntryListRow>(
        {{entryId, "entryId"},
         {time, "time"},
         {level, "level"},
         {category, "category"},
         {message, "message"},
         {metadata, "metadata"}},
        [](const LogEntryListRow &row, int role) -> QVariant {
            const LogEntry &entry = row.entry;
            switch (role) {
            case entryId: return text(entry.id);
            case time: return logTimeText(entry.timestamp);
            case level: return text(logLevelText(entry.level));
            case category: return text(logCategoryText(entry.category));
            case message: return logLineText(entry.message);
            case metadata: return logLineText(formatLogMetadata(entry.metadata).value_or(std::string()));
            default: return {};
            }
        },
        parent);
}

void setLogEntryRows(RowList<LogEntryListRow> &list, const std::vector<LogEntry> &entries) {
    std::vector<LogEntryListRow> rows;
    rows.reserve(entries.size());
    for (const LogEntry &entry : entries)
        rows.push_back({entry});
    list.setRows(std::move(rows));
}

RowList<TelemetryEventListRow> *makeTelemetryEventList(QObject *parent) {
    return new RowList<TelemetryEventListRow>(
        {{eventId, "eventId"},
         {eventTime, "time"},
         {source, "source"},
         {eventLevel, "level"},
         {subsystem, "subsystem"},
         {name, "name"},
         {duration, "duration"},
         {fields, "fields"}},
        [](const TelemetryEventListRow &row, int role) -> QVariant {
            const DevTelemetryEvent &event = row.event;
            switch (role) {
            case eventId: return text(row.key);
            case eventTime: return logTimeText(event.timestamp);
            case source: return text(devTelemetrySourceText(event.source));
            case eventLevel: return text(logLevelText(event.level));
            case subsystem: return text(event.subsystem);
            case name: return text(event.name);
            case duration:
                return event.durationMs ? QString::number(*event.durationMs) + QStringLiteral("ms") : QString();
            case fields: return text(event.fieldsJSON.value_or(std::string()));
            default: return {};
            }
        },
        parent);
}

void setTelemetryEventRows(RowList<TelemetryEventListRow> &list, const std::vector<DevTelemetryEvent> &events) {
    std::vector<TelemetryEventListRow> rows;
    rows.reserve(events.size());
    for (const DevTelemetryEvent &event : events)
        rows.push_back({event, std::to_string(event.id)});
    list.setRows(std::move(rows));
}

} // namespace Quenlark
