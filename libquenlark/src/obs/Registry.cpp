/*
 * Stores events in fixed slots whose texts are views into an arena, so slots and arena have to be
 * emptied together when the ring wraps. Recording validates the fields before locking, fills a
 * slot, copies what the sink needs, then unlocks and calls it. Draining splices the stored fields
 * into its output unquoted, which relies on that validation. Counters and method timings
 * accumulate separately in maps keyed by name, and the minimum level does not affect them.
 */
#include "obs/Registry.h"

#include "base/JsonString.h"
#include "base/Utf8.h"
#include "base/Warning.h"

#include <cstdio>
#include <cstring>
#include <ctime>
#include <nlohmann/json.hpp>

namespace quenlark::obs {

namespace {

void appendInt(std::string &out, int64_t value) {
    // The longest 64-bit value takes 20 characters, sign included, so the text always fits and n
    // is the length actually written.
    char buf[24];
    const int n = std::snprintf(buf, sizeof buf, "%lld", static_cast<long long>(value));
    out.append(buf, static_cast<size_t>(n));
}

void appendUint(std::string &out, uint64_t value) {
    char buf[24];
    const int n = std::snprintf(buf, sizeof buf, "%llu", static_cast<unsigned long long>(value));
    out.append(buf, static_cast<size_t>(n));
}

// Copies into a 256-byte buffer with a terminating zero; false when the text is
// 256 bytes or longer.
bool copySinkText(char (&buffer)[256], std::string_view text) {
    if (text.size() >= sizeof buffer)
        return false;
    std::memcpy(buffer, text.data(), text.size());
    buffer[text.size()] = '\0';
    return true;
}

} // namespace

int64_t nowUnixMs() {
    timespec ts{};
    if (clock_gettime(CLOCK_REALTIME, &ts) != 0)
        return 0;
    // Nanoseconds are truncated, not rounded: 5 s and 7,900,000 ns give 5007.
    return static_cast<int64_t>(ts.tv_sec) * 1000 + ts.tv_nsec / 1000000;
}

// Any JSON value passes, not just objects: 12 is kept as it is, while {a becomes the string "{a".
// Empty text is not valid JSON, so it turns into an empty JSON string.
std::optional<std::string> replacementForInvalidFields(std::string_view fields) {
    if (nlohmann::json::accept(fields))
        return std::nullopt;
    // Re-encode as UTF-8 with replacements, then as a JSON string.
    const std::string text = core::repairedUtf8(fields);
    std::string out;
    core::appendJsonString(out, text);
    return out;
}

Registry &Registry::instance() {
    // Thread-safe once-initialisation; deliberately never destroyed so that
    // recordings from late threads at exit stay valid.
    static Registry *registry = new Registry();
    return *registry;
}

Registry::Registry() : m_startedAtMs(nowUnixMs()) {}

void Registry::record(uint8_t level, std::string_view subsystem, std::string_view name,
                      std::optional<int64_t> durationMs, std::optional<std::string_view> fields) {
    // Validation parses, so it happens before the lock is taken.
    std::optional<std::string> replacement;
    if (fields) {
        try {
            replacement = replacementForInvalidFields(*fields);
        } catch (...) {
            fields.reset(); // cannot be made valid: keep the event without fields
        }
        // From here fields points into replacement, which has to stay alive until the last use of
        // fields below.
        if (replacement)
            fields = std::string_view(*replacement);
    }

    // A unique_lock is used because the lock must be dropped by hand before the sink runs; a sink
    // that records would otherwise block on this same mutex.
    std::unique_lock lock(m_mutex);
    // A filtered event takes no sequence number and does not count as dropped.
    if (level < m_minLevel)
        return;
    // The write position is 0 both before the first event and after every 2048th; a nonzero last
    // sequence number tells the two apart. Event 2049 thus clears the ring and lands in slot 0,
    // alone. The slots must be cleared along with the arena, because their views would otherwise
    // show text overwritten by later copies.
    if (m_writePos == 0 && m_lastSeq != 0) {
        // The ring wrapped: discard every kept event at once.
        m_texts.reset();
        for (Event &event : m_ring)
            event.occupied = false;
    }
    // Both copies are made before the slot is touched, so a failure leaves the ring and the
    // sequence unchanged and kept events are numbered without gaps.
    const auto subsystemCopy = m_texts.copy(subsystem);
    const auto nameCopy = subsystemCopy ? m_texts.copy(name) : std::nullopt;
    if (!subsystemCopy || !nameCopy) {
        ++m_dropped;
        return;
    }
    std::optional<std::string_view> fieldsCopy;
    if (fields)
        fieldsCopy = m_texts.copy(*fields); // none on failure: kept without fields

    Event &event = m_ring[m_writePos];
    // Numbering starts at 1, so draining after 0 returns every kept event.
    event.seq = ++m_lastSeq;
    event.tsMs = nowUnixMs();
    event.subsystem = *subsystemCopy;
    event.name = *nameCopy;
    event.durationMs = durationMs;
    event.fields = fieldsCopy;
    event.level = level;
    event.occupied = true;
    m_writePos = (m_writePos + 1) % ringCapacity;

    // The function and its user pointer are read under one lock so that they match. A recording
    // that has already unlocked still calls the pair it read, even if setSink has replaced it
    // since.
    const auto sink = m_sink;
    void *const sinkUser = m_sinkUser;
    const uint64_t seq = event.seq;
    const int64_t tsMs = event.tsMs;
    if (!sink)
        return;
    // Copies for the sink are made before the lock goes: the arena may be
    // reset by another thread's recording right after.
    char subsystemText[256];
    char nameText[256];
    // A text too long for these buffers only skips the sink; the event is already in the ring.
    if (!copySinkText(subsystemText, subsystem) || !copySinkText(nameText, name))
        return;
    std::optional<std::string> fieldsText;
    try {
        if (fieldsCopy)
            fieldsText.emplace(*fieldsCopy);
    } catch (...) {
        fieldsText.reset();
    }
    lock.unlock();
    // The sink sees -1 for a missing duration and null for missing fields.
    sink(sinkUser, seq, tsMs, level, subsystemText, nameText, durationMs.value_or(-1),
         fieldsText ? fieldsText->c_str() : nullptr);
}

void Registry::setMinLevel(uint8_t level) {
    std::lock_guard lock(m_mutex);
    m_minLevel = level;
}

void Registry::setSink(quenlark_obs_sink_fn sink, void *user) {
    std::lock_guard lock(m_mutex);
    m_sink = sink;
    m_sinkUser = sink ? user : nullptr;
}

uint64_t Registry::dropped() const {
    std::lock_guard lock(m_mutex);
    return m_dropped;
}

uint8_t Registry::minLevel() const {
    std::lock_guard lock(m_mutex);
    return m_minLevel;
}

// Draining removes nothing, so the same argument can return the same events again. With events 4
// to 7 kept, passing 5 returns 6 and 7.
std::string Registry::drainJson(uint64_t afterSeq) {
    std::lock_guard lock(m_mutex);
    std::string out = "[";
    bool first = true;
    // Slots fill from 0 after every reset, so ring order is seq order.
    for (const Event &event : m_ring) {
        if (!event.occupied || event.seq <= afterSeq)
            continue;
        if (!first)
            out.push_back(',');
        first = false;
        out.append("{\"seq\":");
        appendUint(out, event.seq);
        out.append(",\"ts_ms\":");
        appendInt(out, event.tsMs);
        out.append(",\"level\":");
        appendUint(out, event.level);
        out.append(",\"subsystem\":");
        core::appendJsonString(out, event.subsystem);
        out.append(",\"name\":");
        core::appendJsonString(out, event.name);
        if (event.durationMs) {
            out.append(",\"duration_ms\":");
            appendInt(out, *event.durationMs);
        }
        if (event.fields) {
            out.append(",\"fields\":");
            out.append(*event.fields);
        }
        out.push_back('}');
    }
    out.push_back(']');
    return out;
}

void Registry::counterAdd(std::string_view name, uint64_t amount) {
    std::lock_guard lock(m_mutex);
    // The map accepts a string_view for lookup, so a std::string is built only when a name is
    // first seen.
    auto it = m_counters.find(name);
    if (it == m_counters.end()) {
        try {
            it = m_counters.emplace(std::string(name), 0).first;
        } catch (...) {
            return; // the amount is lost
        }
    }
    it->second += amount;
}

void Registry::recordMethod(std::string_view name, int64_t durationMs, bool failed) {
    std::lock_guard lock(m_mutex);
    auto it = m_methods.find(name);
    if (it == m_methods.end()) {
        try {
            it = m_methods.emplace(std::string(name), MethodStats{}).first;
        } catch (...) {
            return;
        }
    }
    MethodStats &stats = it->second;
    ++stats.count;
    if (failed)
        ++stats.errors;
    stats.totalMs += durationMs;
    if (durationMs > stats.maxMs)
        stats.maxMs = durationMs;
    stats.lastMs = durationMs;
    // A duration counts only in the first bucket whose bound is not below it: 7 ms passes 1, 2 and
    // 5 and lands under 10. Without the break it would count in every later bucket too.
    for (size_t i = 0; i < bucketCount; ++i) {
        if (bucketUpperMs[i] >= durationMs) {
            ++stats.buckets[i];
            break;
        }
    }
}

std::string Registry::metricsJson() {
    std::lock_guard lock(m_mutex);
    std::string out = "{\"started_at_ms\":";
    appendInt(out, m_startedAtMs);
    out.append(",\"now_ms\":");
    appendInt(out, nowUnixMs());
    out.append(",\"events_seq\":");
    appendUint(out, m_lastSeq);
    out.append(",\"events_dropped\":");
    appendUint(out, m_dropped);
    out.append(",\"events_capacity\":");
    appendUint(out, ringCapacity);
    out.append(",\"min_level\":");
    appendUint(out, m_minLevel);
    out.append(",\"counters\":{");
    bool first = true;
    for (const auto &[name, value] : m_counters) {
        if (!first)
            out.push_back(',');
        first = false;
        core::appendJsonString(out, name);
        out.push_back(':');
        appendUint(out, value);
    }
    out.append("},\"methods\":{");
    first = true;
    for (const auto &[name, stats] : m_methods) {
        if (!first)
            out.push_back(',');
        first = false;
        core::appendJsonString(out, name);
        out.append(":{\"count\":");
        appendUint(out, stats.count);
        out.append(",\"errors\":");
        appendUint(out, stats.errors);
        out.append(",\"max_ms\":");
        appendInt(out, stats.maxMs);
        out.append(",\"last_ms\":");
        appendInt(out, stats.lastMs);
        out.append(",\"avg_ms\":");
        // Three calls totalling 10 ms are written as 3.33.
        const double avg = stats.count ? static_cast<double>(stats.totalMs) / static_cast<double>(stats.count) : 0.0;
        char buf[64];
        const int n = std::snprintf(buf, sizeof buf, "%.2f", avg);
        out.append(buf, static_cast<size_t>(n));
        out.append(",\"buckets\":[");
        for (size_t i = 0; i < bucketCount; ++i) {
            if (i)
                out.push_back(',');
            appendUint(out, stats.buckets[i]);
        }
        out.append("],\"bucket_upper_ms\":[");
        for (size_t i = 0; i < bucketCount; ++i) {
            if (i)
                out.push_back(',');
            // The last bound is INT64_MAX, written as -1 to mark the bucket without an upper
            // limit.
            appendInt(out, i + 1 == bucketCount ? -1 : bucketUpperMs[i]);
        }
        out.append("]}");
    }
    out.append("}}");
    return out;
}

void recordError(uint8_t level, std::string_view subsystem, std::string_view name, core::CoreError error) {
    // {"error":"<Name>"} formatted into a 128-byte buffer; no fields if it does not fit.
    char buffer[128];
    const std::string_view errorName = core::coreErrorName(error);
    std::optional<std::string_view> fields;
    // The name is printed with an explicit length because a string_view need not end in a zero.
    // snprintf returns the length it needed, so 128 or more means the text was cut and is no
    // longer valid JSON. The wrapper takes 12 characters, which leaves room for a name of 115.
    const int n = std::snprintf(buffer, sizeof buffer, "{\"error\":\"%.*s\"}", static_cast<int>(errorName.size()),
                                errorName.data());
    if (n > 0 && static_cast<size_t>(n) < sizeof buffer)
        fields = std::string_view(buffer, static_cast<size_t>(n));
    Registry::instance().record(level, subsystem, name, std::nullopt, fields);
}

} // namespace quenlark::obs
