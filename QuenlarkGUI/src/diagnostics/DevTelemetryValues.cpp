/*
 * Translates between the core's numeric levels and LogLevel values or names, and finds the latency
 * bucket in which the 99th percentile of a method's calls falls.
 */
#include "diagnostics/DevTelemetryValues.h"

#include <numeric>

namespace Quenlark {

std::string_view devTelemetrySourceText(DevTelemetryEvent::Source source) {
    return source == DevTelemetryEvent::Source::app ? "app" : "core";
}

std::optional<std::size_t> DevTelemetryMethodStat::p99BucketIndex() const {
    if (count == 0 || buckets.empty())
        return std::nullopt;
    // Summed as doubles: a total of UInt64 counts could overflow an integer.
    const double total = std::accumulate(buckets.begin(), buckets.end(), 0.0,
                                         [](double sum, std::uint64_t value) { return sum + double(value); });
    if (total == 0)
        return std::nullopt;
    double running = 0;
    // For buckets 90, 8 and 2 the total is 100 and the threshold 99; the running sum goes 90, 98,
    // 100, so index 2 is returned.
    for (std::size_t i = 0; i < buckets.size(); ++i) {
        running += double(buckets[i]);
        if (running >= 0.99 * total)
            return i;
    }
    return buckets.size() - 1;
}

DevTelemetrySnapshot DevTelemetrySnapshot::empty() {
    DevTelemetrySnapshot snapshot;
    snapshot.capturedAt = Date::min();
    return snapshot;
}

LogLevel logLevelFromCoreLevel(std::int64_t level) {
    switch (level) {
    case 0:
    case 1: return LogLevel::debug;
    case 2: return LogLevel::info;
    case 3: return LogLevel::warning;
    default: return LogLevel::error;
    }
}

// Relies on the LogLevel enumerators counting up from debug at 0; reordering them or inserting one
// would shift the codes sent to the core.
std::int32_t coreLevelCode(LogLevel level) { return static_cast<std::int32_t>(level) + 1; }

std::string_view coreMinLevelName(int level) {
    switch (level) {
    case 0: return "trace";
    case 1: return "debug";
    case 2: return "info";
    case 3: return "warn";
    default: return "error";
    }
}

} // namespace Quenlark
