/*
 * Writes the performance log entries of timed calls. Start times must come from
 * absoluteTimeSeconds, because the duration is a difference of two readings and both need the same
 * clock origin.
 */
#include "foundation/TimedCall.h"

#include <chrono>

namespace Quenlark {

double absoluteTimeSeconds() {
    using namespace std::chrono;
    return duration<double>(steady_clock::now().time_since_epoch()).count();
}

LogMetadata logDurationMetadata(double startSeconds, double nowSeconds) {
    // The cast truncates toward zero: from 2.0 to 2.0157 seconds gives 15.
    const auto milliseconds = static_cast<std::int64_t>((nowSeconds - startSeconds) * 1000.0);
    return {{"duration_ms", std::to_string(milliseconds)}};
}

LogMetadata logDurationMetadata(double startSeconds) {
    return logDurationMetadata(startSeconds, absoluteTimeSeconds());
}

void logMeasuredCallCompleted(std::string_view label, double startSeconds, MeasuredCallWording wording) {
    const LogMetadata metadata = logDurationMetadata(startSeconds);
    CategoryLogger::performance().log(
        LogLevel::info, std::string(label) + (wording == MeasuredCallWording::complete ? " complete" : " completed"),
        metadata);
}

void logMeasuredCallFailed(std::string_view label, double startSeconds, std::string_view errorDescription) {
    LogMetadata metadata = logDurationMetadata(startSeconds);
    // The error joins duration_ms in the same metadata, so a failed call still reports how long it
    // ran.
    metadata.insert_or_assign("error", std::string(errorDescription));
    CategoryLogger::performance().log(LogLevel::error, std::string(label) + " failed", metadata);
}

} // namespace Quenlark
