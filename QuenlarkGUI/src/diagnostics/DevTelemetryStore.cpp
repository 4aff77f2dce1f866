/*
 * Pulls events and metrics out of the core as text buffers, decodes them and keeps the results for
 * readers, who learn of changes through signals. A poll first drains the events past the cursor
 * and appends them, then replaces the metrics snapshot. Both steps share one error slot: a decoded
 * drain clears it and a metrics failure fills it afterwards, so the order within a poll decides
 * which error stays visible.
 */
#include "diagnostics/DevTelemetryStore.h"

#include "diagnostics/DevTelemetryDecoding.h"

#include "quenlark_core.h"

#include <string_view>

namespace Quenlark {

namespace {

// Owns one buffer returned by the core and gives it back once.
class CoreBuffer {
public:
    explicit CoreBuffer(quenlark_core_buffer buffer) : m_buffer(buffer) {}
    ~CoreBuffer() {
        if (m_buffer.data)
            quenlark_core_buffer_free(m_buffer.data, m_buffer.len);
    }
    // A copy would hand the same core memory back twice.
    CoreBuffer(const CoreBuffer &) = delete;
    CoreBuffer &operator=(const CoreBuffer &) = delete;

    bool isNull() const { return m_buffer.data == nullptr; }
    // The view points into the core's memory, so it must not outlive this object.
    std::string_view text() const { return {m_buffer.data, m_buffer.len}; }

private:
    quenlark_core_buffer m_buffer;
};

} // namespace

DevTelemetryStore::DevTelemetryStore(QObject *parent) : QObject(parent) {}

DevTelemetryStore::~DevTelemetryStore() = default;

void DevTelemetryStore::startPolling() {
    if (m_isPolling)
        return;
    m_isPolling = true;
    delete m_pollTimer;
    m_pollTimer = new QTimer(this);
    m_pollTimer->setInterval(pollIntervalMs);
    connect(m_pollTimer, &QTimer::timeout, this, &DevTelemetryStore::pollOnce);
    m_pollTimer->start();
    emit isPollingChanged();
    // Data before the first tick.
    QTimer::singleShot(0, this, &DevTelemetryStore::pollOnce);
}

void DevTelemetryStore::stopPolling() {
    // Deleting the timer also clears the QPointer, so a repeated call deletes null, which does
    // nothing.
    delete m_pollTimer;
    if (!m_isPolling)
        return;
    m_isPolling = false;
    emit isPollingChanged();
}

void DevTelemetryStore::pollOnce() {
    auto drained = drainEvents();
    if (!drained.empty())
        appendEvents(std::move(drained));
    setSnapshot(readMetrics());
}

std::vector<DevTelemetryEvent> DevTelemetryStore::drainEvents() {
    const CoreBuffer buffer(quenlark_obs_drain_json(m_lastSeqDrained));
    // Without a buffer the cursor and the last error stay as they were.
    if (buffer.isNull())
        return {};
    // Only the newest events fit the buffer, so only those are built.
    auto decoded = decodeDrainedEvents(buffer.text(), bufferLimit);
    // After a failed decode the cursor has not moved, so the next poll asks from the same position
    // again.
    if (!decoded) {
        setLastPollError("drain decode: " + decoded.error());
        return {};
    }
    // highestSeq covers the whole array, so events left out by the limit are not requested again;
    // the maximum keeps the cursor from moving back.
    m_lastSeqDrained = std::max(m_lastSeqDrained, decoded->highestSeq);
    setLastPollError(std::nullopt);
    return std::move(decoded->events);
}

void DevTelemetryStore::appendEvents(std::vector<DevTelemetryEvent> events) {
    if (events.empty())
        return;
    if (events.size() >= bufferLimit) {
        // A batch that fills the buffer by itself replaces it: of 1200 events the last 1000 are
        // kept.
        m_events.assign(std::make_move_iterator(events.end() - bufferLimit), std::make_move_iterator(events.end()));
    } else {
        m_events.insert(m_events.end(), std::make_move_iterator(events.begin()), std::make_move_iterator(events.end()));
        // With 990 events held and 25 arriving, 1015 are stored and the first 15 erased.
        if (m_events.size() > bufferLimit)
            m_events.erase(m_events.begin(), m_events.begin() + std::ptrdiff_t(m_events.size() - bufferLimit));
    }
    emit eventsChanged();
}

DevTelemetrySnapshot DevTelemetryStore::readMetrics() {
    const CoreBuffer buffer(quenlark_obs_metrics_json());
    // Returning the current snapshot means pollOnce still stores it and emits snapshotChanged,
    // though nothing new was read.
    if (buffer.isNull())
        return m_snapshot;
    auto decoded = decodeMetricsSnapshot(buffer.text(), currentDate());
    if (!decoded) {
        setLastPollError("metrics decode: " + decoded.error());
        return m_snapshot;
    }
    return std::move(*decoded);
}

void DevTelemetryStore::setSnapshot(DevTelemetrySnapshot snapshot) {
    m_snapshot = std::move(snapshot);
    emit snapshotChanged();
}

std::size_t DevTelemetryStore::clearEvents() {
    const std::size_t cleared = m_events.size();
    m_events.clear();
    m_lastSeqDrained = 0;
    if (cleared > 0)
        emit eventsChanged();
    return cleared;
}

void DevTelemetryStore::emitEvent(const std::string &name, const std::string &subsystem, LogLevel level,
                                  std::optional<std::int64_t> durationMs,
                                  const std::map<std::string, std::string> &fields) {
    // Held in a local so that the c_str() pointer stays valid during the call below, where -1
    // stands for no duration and null for no fields.
    const std::optional<std::string> fieldsText = fieldsJSON(fields);
    quenlark_obs_record_event(coreLevelCode(level), subsystem.c_str(), name.c_str(), durationMs.value_or(-1),
                              fieldsText ? fieldsText->c_str() : nullptr);
}

void DevTelemetryStore::incrementCounter(const std::string &name, std::uint64_t delta) {
    quenlark_obs_counter_add(name.c_str(), delta);
}

void DevTelemetryStore::setCoreMinimumLevel(LogLevel level) { quenlark_obs_set_min_level(coreLevelCode(level)); }

void DevTelemetryStore::setLastPollError(std::optional<std::string> error) {
    if (m_lastPollError == error)
        return;
    m_lastPollError = std::move(error);
    emit lastPollErrorChanged();
}

} // namespace Quenlark
