/*
 * Turns the time of the last beat and the announced interval into a health state, and words that
 * state for labels and tooltips. The classification compares the beat's age with multiples of the
 * interval; the label functions take a state already decided and do not check it against the times
 * they are given. The engine and viewers labels share one builder, and both tooltips share one
 * line for the last beat. Nothing is kept between calls.
 */
#include "liverun/HeartbeatState.h"

#include <QDateTime>

#include <algorithm>

namespace Quenlark {

namespace {

using Clock = std::chrono::system_clock;

std::int64_t millisecondsSinceEpoch(HeartbeatState::TimePoint time) {
    return std::chrono::duration_cast<std::chrono::milliseconds>(time.time_since_epoch()).count();
}

QString heartbeatLabel(const QString &subject, HeartbeatState::TimePoint now,
                       std::optional<HeartbeatState::TimePoint> last, HeartbeatState state) {
    if (!last)
        return subject + QStringLiteral(" — no events received, ") + state.displayWord() + u'.';
    const double age = std::chrono::duration<double>(now - *last).count();
    // The cast drops the fraction and the clamp hides a beat from the future: an age of 3.9 s
    // reads as 3, one of -2.5 s as 0.
    const auto seconds = std::max<std::int64_t>(static_cast<std::int64_t>(age), 0);
    return subject + QStringLiteral(" — last event %1 seconds ago, ").arg(seconds) + state.displayWord() + u'.';
}

QString lastLine(std::optional<HeartbeatState::TimePoint> last) {
    return last ? QStringLiteral("Last: ") + heartbeatISO8601(*last) : QStringLiteral("Last: none");
}

} // namespace

// With an interval of 1000 ms, an age of exactly 2.0 s is healthy, 2.1 s and 4.9 s are stale, and
// exactly 5.0 s is unresponsive.
HeartbeatState HeartbeatState::classify(TimePoint now, std::optional<TimePoint> last, std::int64_t intervalMs,
                                        const LiveRunLogSink &log) {
    // Tested before the missing beat, so a bad interval is logged even when no beat has arrived
    // yet.
    if (intervalMs < 1) {
        liveRunLog(log, LogLevel::warning, "HeartbeatState: degenerate heartbeatMs",
                   {{"heartbeatMs", std::to_string(intervalMs)}});
        return {Kind::unresponsive};
    }
    if (!last)
        return {Kind::unresponsive};
    const double age = std::chrono::duration<double>(now - *last).count();
    const double interval = static_cast<double>(intervalMs) / 1000.0;
    // A negative age would pass the healthy test below anyway; the branch exists to log the skew,
    // for example elapsed_ms -250 for a beat 0.25 s ahead.
    if (age < 0) {
        liveRunLog(log, LogLevel::warning, "HeartbeatState: clock skew detected",
                   {{"elapsed_ms", std::to_string(static_cast<std::int64_t>(age * 1000.0))}});
        return {Kind::healthy};
    }
    if (age <= 2 * interval)
        return {Kind::healthy};
    if (age < 5 * interval)
        return {Kind::stale};
    return {Kind::unresponsive};
}

QString HeartbeatState::displayWord() const {
    switch (kind) {
    case Kind::healthy: return QStringLiteral("healthy");
    case Kind::stale: return QStringLiteral("stale");
    case Kind::unresponsive: break;
    }
    // Reached by the unresponsive case, and by a value outside the enum, so the function returns a
    // word on every path.
    return QStringLiteral("unresponsive");
}

QString HeartbeatState::colorName() const {
    switch (kind) {
    case Kind::healthy: return QStringLiteral("success");
    case Kind::stale: return QStringLiteral("warning");
    case Kind::unresponsive: break;
    }
    return QStringLiteral("danger");
}

QString engineHeartbeatLabel(HeartbeatState::TimePoint now, std::optional<HeartbeatState::TimePoint> last,
                             HeartbeatState state) {
    return heartbeatLabel(QStringLiteral("Engine heartbeat"), now, last, state);
}

QString engineHeartbeatTooltip(std::optional<HeartbeatState::TimePoint> last, std::int64_t intervalMs,
                               std::int64_t seq) {
    return lastLine(last) + QStringLiteral("\nInterval: %1ms\nSeq: %2").arg(intervalMs).arg(seq);
}

QString viewersHeartbeatLabel(HeartbeatState::TimePoint now, std::optional<HeartbeatState::TimePoint> last,
                              HeartbeatState state) {
    return heartbeatLabel(QStringLiteral("Viewers heartbeat"), now, last, state);
}

QString viewersHeartbeatTooltip(std::optional<HeartbeatState::TimePoint> last, std::int64_t intervalMs,
                                HeartbeatState state) {
    return QStringLiteral("Viewers heartbeat\n") + lastLine(last) +
           QStringLiteral("\nInterval: %1ms\nState: ").arg(intervalMs) + state.displayWord();
}

QString heartbeatISO8601(HeartbeatState::TimePoint time) {
    // Integer division rounds towards zero, so negative times need their own formula: 1500 ms
    // gives 1, while -1500 ms gives -(2499 / 1000) = -2.
    const auto ms = millisecondsSinceEpoch(time);
    // Whole seconds, rounded down, also before 1970.
    const auto seconds = ms >= 0 ? ms / 1000 : -((-ms + 999) / 1000);
    return QDateTime::fromSecsSinceEpoch(seconds, Qt::UTC).toString(Qt::ISODate);
}

} // namespace Quenlark
