// The observability entry points of the C interface.
#include "base/Warning.h"
#include "core/ErrorRecord.h"
#include "obs/Registry.h"
#include "quenlark_core.h"

#include <string>

using quenlark::obs::Registry;

namespace {

// Clamping comes before the narrowing cast, which would otherwise wrap: 300 would turn into 44
// instead of 4.
uint8_t clampLevel(int32_t level) { return static_cast<uint8_t>(level < 0 ? 0 : level > 4 ? 4 : level); }

// Builds a JSON text with `build`; on memory failure warns and falls back to
// `fallback`. The copy for the caller is the empty buffer when even that fails.
template <typename Build> quenlark_core_buffer jsonBuffer(const char *call, const char *fallback, Build build) {
    std::string text;
    try {
        text = build();
    } catch (const std::bad_alloc &) {
        quenlark::core::writeWarningLine(std::string("warning(quenlark_core_obs_ffi): ") + call +
                                         " failed: OutOfMemory");
        text = fallback;
    }
    // The receiver gets a C-heap copy and releases it with quenlark_core_buffer_free. A null
    // pointer with size 0 therefore means that even the copy failed, whereas the fallback is still
    // valid JSON.
    return quenlark::core::copyToBuffer(text).value_or(quenlark_core_buffer{nullptr, 0});
}

} // namespace

extern "C" {

void quenlark_obs_record_event(int32_t level, const char *subsystem, const char *name, int64_t duration_ms,
                               const char *fields_json) {
    // Events without a name are dropped silently; a missing subsystem is accepted and becomes an
    // empty string.
    if (!name || !*name)
        return;
    std::optional<int64_t> duration;
    // A negative duration means that none was measured, while 0 is recorded as a real duration.
    if (duration_ms >= 0)
        duration = duration_ms;
    std::optional<std::string_view> fields;
    // Null and empty both mean no fields. The view refers to the caller's string, which must stay
    // valid during the call.
    if (fields_json && *fields_json)
        fields = std::string_view(fields_json);
    Registry::instance().record(clampLevel(level), subsystem ? subsystem : "", name, duration, fields);
}

void quenlark_obs_set_min_level(int32_t level) { Registry::instance().setMinLevel(clampLevel(level)); }

void quenlark_obs_set_sink(quenlark_obs_sink_fn sink, void *user) { Registry::instance().setSink(sink, user); }

quenlark_core_buffer quenlark_obs_drain_json(uint64_t after_seq) {
    // The fallback is an array, as a reader of drained events would parse. Capturing by reference
    // works because jsonBuffer runs the lambda before this function returns.
    return jsonBuffer("quenlark_obs_drain_json", "[]", [&] { return Registry::instance().drainJson(after_seq); });
}

void quenlark_obs_counter_add(const char *name, uint64_t amount) {
    if (!name || !*name)
        return;
    Registry::instance().counterAdd(name, amount);
}

void quenlark_obs_record_method(const char *name, int64_t duration_ms, bool failed) {
    if (!name || !*name)
        return;
    // Unlike quenlark_obs_record_event, a negative duration is passed on unchanged here.
    Registry::instance().recordMethod(name, duration_ms, failed);
}

quenlark_core_buffer quenlark_obs_metrics_json(void) {
    // Falls back to an empty object here, not the empty array used for drained events.
    return jsonBuffer("quenlark_obs_metrics_json", "{}", [] { return Registry::instance().metricsJson(); });
}

} // extern "C"
