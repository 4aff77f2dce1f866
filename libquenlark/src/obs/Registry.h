// The process-wide observability registry: a ring of recent events, named
// counters and per-method timings, read back as JSON texts.
//
// One lock guards everything; the sink is called after it is released, on the
// recording thread, so a sink may record or drain itself.
#pragma once

#include "base/CoreError.h"
#include "obs/TextArena.h"
#include "quenlark_core.h"

#include <array>
#include <cstdint>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>

namespace quenlark::obs {

inline constexpr size_t ringCapacity = 2048;
inline constexpr size_t bucketCount = 13;
// Inclusive upper bounds in milliseconds; the last takes every duration.
inline constexpr std::array<int64_t, bucketCount> bucketUpperMs = {1,   2,   5,    10,   25,    50,       100,
                                                                   250, 500, 1000, 5000, 60000, INT64_MAX};

struct Event {
    uint64_t seq = 0;
    int64_t tsMs = 0;
    std::string_view subsystem; // in the registry's text arena
    std::string_view name;
    std::optional<int64_t> durationMs;
    std::optional<std::string_view> fields; // always a JSON text
    uint8_t level = 0;
    bool occupied = false;
};

struct MethodStats {
    __int128 totalMs = 0;
    uint64_t count = 0;
    uint64_t errors = 0;
    int64_t maxMs = 0;
    int64_t lastMs = 0;
    std::array<uint64_t, bucketCount> buckets{};
};

class Registry {
public:
    // The one registry of the process, created on first use and never destroyed.
    static Registry &instance();

    Registry();
    Registry(const Registry &) = delete;
    Registry &operator=(const Registry &) = delete;

    // Keeps the event unless its level is below the minimum; `level` is 0..4.
    void record(uint8_t level, std::string_view subsystem, std::string_view name, std::optional<int64_t> durationMs,
                std::optional<std::string_view> fields);
    void setMinLevel(uint8_t level);
    void setSink(quenlark_obs_sink_fn sink, void *user);
    // Kept events with seq > afterSeq, oldest first, as a JSON array text.
    std::string drainJson(uint64_t afterSeq);

    void counterAdd(std::string_view name, uint64_t amount);
    void recordMethod(std::string_view name, int64_t durationMs, bool failed);
    std::string metricsJson();

    uint64_t dropped() const;
    uint8_t minLevel() const;

private:
    struct NameHash {
        using is_transparent = void;
        size_t operator()(std::string_view s) const { return std::hash<std::string_view>{}(s); }
    };
    using CounterMap = std::unordered_map<std::string, uint64_t, NameHash, std::equal_to<>>;
    using MethodMap = std::unordered_map<std::string, MethodStats, NameHash, std::equal_to<>>;

    mutable std::mutex m_mutex; // guards every member below
    TextArena m_texts;
    std::array<Event, ringCapacity> m_ring{};
    size_t m_writePos = 0;
    uint64_t m_lastSeq = 0;
    uint64_t m_dropped = 0;
    quenlark_obs_sink_fn m_sink = nullptr;
    void *m_sinkUser = nullptr;
    int64_t m_startedAtMs;
    uint8_t m_minLevel = 1;
    CounterMap m_counters;
    MethodMap m_methods;
};

// Records {"error":"<Name>"} as the fields of an event without duration.
void recordError(uint8_t level, std::string_view subsystem, std::string_view name, core::CoreError error);

// Wall-clock Unix milliseconds; 0 when the clock cannot be read.
int64_t nowUnixMs();

// For fields that are not valid JSON: a JSON string of their text (invalid
// UTF-8 replaced by U+FFFD), so drained documents are always valid JSON.
// None when the fields are valid JSON already.
std::optional<std::string> replacementForInvalidFields(std::string_view fields);

} // namespace quenlark::obs
