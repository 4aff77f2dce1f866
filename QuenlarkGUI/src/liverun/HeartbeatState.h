#pragma once
// HeartbeatState: whether a heartbeat arrives on time (healthy), late (stale)
// or has stopped (unresponsive), from the time of the last beat and the
// announced interval; and the texts of the header's two heartbeat dots (the
// engine's and the viewers'). Pure functions; the classification logs its
// degenerate-interval and clock-skew warnings at every evaluation.

#include "liverun/LiveRunLog.h"

#include <QString>

#include <chrono>
#include <cstdint>
#include <optional>

namespace Quenlark {

struct HeartbeatState {
    enum class Kind { healthy, stale, unresponsive };
    using TimePoint = std::chrono::system_clock::time_point;

    Kind kind = Kind::unresponsive;

    // Healthy up to two intervals after the last beat, stale below five,
    // unresponsive from five on; unresponsive without a beat or with an
    // interval below 1 ms; healthy (with a warning) for a beat in the future.
    static HeartbeatState classify(TimePoint now, std::optional<TimePoint> last, std::int64_t intervalMs,
                                   const LiveRunLogSink &log = {});

    // "healthy", "stale" or "unresponsive".
    QString displayWord() const;
    // The theme colour of the dot: success, warning or danger.
    QString colorName() const;

    friend bool operator==(HeartbeatState, HeartbeatState) = default;
};

// The engine dot's accessibility label: "Engine heartbeat — last event N
// seconds ago, word." (whole seconds, never below 0) or "Engine heartbeat —
// no events received, word.".
QString engineHeartbeatLabel(HeartbeatState::TimePoint now, std::optional<HeartbeatState::TimePoint> last,
                             HeartbeatState state);
// The engine dot's tooltip: "Last: <ISO 8601>" (or "Last: none"),
// "Interval: <ms>ms", "Seq: <seq>", one per line.
QString engineHeartbeatTooltip(std::optional<HeartbeatState::TimePoint> last, std::int64_t intervalMs,
                               std::int64_t seq);
// The viewers dot's label, as the engine's with "Viewers heartbeat".
QString viewersHeartbeatLabel(HeartbeatState::TimePoint now, std::optional<HeartbeatState::TimePoint> last,
                              HeartbeatState state);
// "Viewers heartbeat", "Last: …", "Interval: <ms>ms" (the interval as given)
// and "State: <word>", one per line.
QString viewersHeartbeatTooltip(std::optional<HeartbeatState::TimePoint> last, std::int64_t intervalMs,
                                HeartbeatState state);
// A time in ISO 8601, UTC, to the second ("2024-05-01T12:00:00Z").
QString heartbeatISO8601(HeartbeatState::TimePoint time);

} // namespace Quenlark
