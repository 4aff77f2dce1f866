/*
 * Turns a count of seconds, or the span between two times, into clock text. since() raises a
 * negative span to zero before calling format(), so it never reaches the warning.
 */
#include "liverun/ElapsedTimeFormatter.h"

#include <algorithm>

namespace Quenlark {

QString ElapsedTimeFormatter::format(std::int64_t seconds, const LiveRunLogSink &log) {
    if (seconds < 0) {
        liveRunLog(log, LogLevel::warning, "ElapsedTimeFormatter: negative elapsed time",
                   {{"seconds", std::to_string(seconds)}});
        return QStringLiteral("00:00");
    }
    // For 3723 seconds: 3723 % 3600 is 123, which gives 2 minutes, and 3723 % 60 is 3, so the text
    // is "01:02:03".
    const std::int64_t minutes = (seconds % 3600) / 60;
    const std::int64_t rest = seconds % 60;
    const auto two = [](std::int64_t value) { return QStringLiteral("%1").arg(value, 2, 10, QLatin1Char('0')); };
    if (seconds >= 3600)
        return two(seconds / 3600) + u':' + two(minutes) + u':' + two(rest);
    return two(minutes) + u':' + two(rest);
}

QString ElapsedTimeFormatter::since(std::chrono::system_clock::time_point startedAt,
                                    std::chrono::system_clock::time_point now) {
    const auto elapsed = std::chrono::duration_cast<std::chrono::seconds>(now - startedAt).count();
    return format(std::max<std::int64_t>(elapsed, 0));
}

} // namespace Quenlark
