#pragma once
// The developer telemetry values read from the core library's observability
// ring: one event, the per-method latency figures and the metrics snapshot,
// with the level mapping between the core's codes and LogLevel. Sequence
// numbers and millisecond times stay 64-bit integers throughout. Plain values.

#include "foundation/DateFormatters.h"
#include "foundation/LogLevel.h"

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace Quenlark {

struct DevTelemetryEvent {
    enum class Source { core, app };

    std::uint64_t id = 0; // the core's sequence number
    Date timestamp;
    LogLevel level = LogLevel::debug;
    std::string subsystem;
    std::string name;
    std::optional<std::int64_t> durationMs;
    std::optional<std::string> fieldsJSON;
    Source source = Source::core;

    friend bool operator==(const DevTelemetryEvent &, const DevTelemetryEvent &) = default;
};

// "core" or "app".
std::string_view devTelemetrySourceText(DevTelemetryEvent::Source source);

struct DevTelemetryMethodStat {
    std::string id; // the method name
    std::uint64_t count = 0;
    std::uint64_t errors = 0;
    std::int64_t lastMs = 0;
    std::int64_t maxMs = 0;
    double avgMs = 0;
    std::vector<std::uint64_t> buckets;      // calls per latency bucket
    std::vector<std::int64_t> bucketUpperMs; // a negative bound: no upper bound

    // The first bucket at which the running total reaches 99 % of all bucketed
    // calls (the last one when rounding never lets it); none without calls.
    std::optional<std::size_t> p99BucketIndex() const;

    friend bool operator==(const DevTelemetryMethodStat &, const DevTelemetryMethodStat &) = default;
};

struct DevTelemetrySnapshot {
    Date capturedAt;
    std::int64_t startedAtMs = 0;
    std::int64_t nowMs = 0;
    std::uint64_t totalEventSeq = 0;
    std::uint64_t droppedEvents = 0;
    std::uint64_t ringCapacity = 0;
    int minLevel = 1;
    std::vector<std::pair<std::string, std::uint64_t>> counters; // sorted by name
    std::vector<DevTelemetryMethodStat> methods;                 // sorted by id

    // Captured at the earliest representable time, numbers 0, minimum level 1.
    static DevTelemetrySnapshot empty();

    // Compares only the capture time, the event sequence, the drops, the
    // counters and the methods.
    friend bool operator==(const DevTelemetrySnapshot &a, const DevTelemetrySnapshot &b) {
        return a.capturedAt == b.capturedAt && a.totalEventSeq == b.totalEventSeq &&
               a.droppedEvents == b.droppedEvents && a.counters == b.counters && a.methods == b.methods;
    }
};

// Core level codes to levels: 0 and 1 debug, 2 info, 3 warning, anything else error.
LogLevel logLevelFromCoreLevel(std::int64_t level);
// The code the core takes for a level: debug 1, info 2, warning 3, error 4.
std::int32_t coreLevelCode(LogLevel level);
// The core's minimum level by name: 0 "trace", 1 "debug", 2 "info", 3 "warn", else "error".
std::string_view coreMinLevelName(int level);

} // namespace Quenlark
