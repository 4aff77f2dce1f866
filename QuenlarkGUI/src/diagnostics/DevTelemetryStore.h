#pragma once
// DevTelemetryStore: the application's view of the core library's
// observability ring. While polling (every 2 s, and once at the start) it
// drains the events newer than its cursor into a buffer of the newest 1000,
// reads the metrics into a snapshot, and keeps the last decoding failure. It
// also writes into the ring: test events and counters. One instance for the
// process, built by the composition root and handed to every window's debug
// panel. Every buffer the core returns is released exactly once. Main thread.

#include "diagnostics/DevTelemetryValues.h"

#include <QObject>
#include <QPointer>
#include <QTimer>
#include <QtQml/qqmlregistration.h>

#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <vector>

namespace Quenlark {

class DevTelemetryStore : public QObject {
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("One store for the process, made by the application")
    Q_PROPERTY(bool isPolling READ isPolling NOTIFY isPollingChanged)
    Q_PROPERTY(QString lastPollError READ lastPollErrorText NOTIFY lastPollErrorChanged)

public:
    static constexpr std::size_t bufferLimit = 1000;
    static constexpr int pollIntervalMs = 2000;

    explicit DevTelemetryStore(QObject *parent = nullptr);
    ~DevTelemetryStore() override;

    const std::vector<DevTelemetryEvent> &events() const { return m_events; }
    const DevTelemetrySnapshot &snapshot() const { return m_snapshot; }
    bool isPolling() const { return m_isPolling; }
    const std::optional<std::string> &lastPollError() const { return m_lastPollError; }
    QString lastPollErrorText() const { return QString::fromStdString(m_lastPollError.value_or(std::string())); }
    std::uint64_t lastSeqDrained() const { return m_lastSeqDrained; }

    // Starts the timer and polls once at once; nothing when already polling.
    void startPolling();
    void stopPolling();
    // Drains, appends what came, reads the metrics.
    Q_INVOKABLE void pollOnce();
    // The events newer than the cursor, in the ring's order (the newest
    // bufferLimit of them: older ones could not stay); moves the cursor.
    std::vector<DevTelemetryEvent> drainEvents();
    // Appends, then drops the oldest beyond the buffer limit.
    void appendEvents(std::vector<DevTelemetryEvent> events);
    // The metrics as a snapshot; the current one when nothing usable was read.
    DevTelemetrySnapshot readMetrics();
    void setSnapshot(DevTelemetrySnapshot snapshot);
    // Empties the buffer and moves the cursor back to 0; the number of events dropped.
    std::size_t clearEvents();

    // Records one event in the ring (the core drops it below its minimum level).
    void emitEvent(const std::string &name, const std::string &subsystem, LogLevel level,
                   std::optional<std::int64_t> durationMs, const std::map<std::string, std::string> &fields);
    void incrementCounter(const std::string &name, std::uint64_t delta);
    // The core's minimum event level from now on.
    void setCoreMinimumLevel(LogLevel level);

signals:
    void eventsChanged();
    void snapshotChanged();
    void isPollingChanged();
    void lastPollErrorChanged();

private:
    void setLastPollError(std::optional<std::string> error);

    std::vector<DevTelemetryEvent> m_events;
    DevTelemetrySnapshot m_snapshot = DevTelemetrySnapshot::empty();
    bool m_isPolling = false;
    std::optional<std::string> m_lastPollError;
    std::uint64_t m_lastSeqDrained = 0;
    QPointer<QTimer> m_pollTimer;
};

} // namespace Quenlark
