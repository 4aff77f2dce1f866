#include "diagnostics/DevTelemetryDecoding.h"

#include "foundation/GatewayJson.h"

#include <nlohmann/json.hpp>

#include <algorithm>
#include <limits>

namespace Quenlark {

namespace {

using nlohmann::json;

// A decoding fault with the path of the value it concerns.
struct DecodeFault {
    std::string text;
};

const json &member(const json &object, const char *key, const std::string &where) {
    const auto found = object.find(key);
    if (found == object.end())
        throw DecodeFault{where + ": missing key \"" + key + "\""};
    return *found;
}

std::string describe(const std::string &where, const char *key, const char *expected) {
    return where + "." + key + ": expected " + expected;
}

std::uint64_t readUInt64(const json &value, const std::string &where, const char *key) {
    if (value.is_number_unsigned())
        return value.get<std::uint64_t>();
    if (value.is_number_integer() && value.get<std::int64_t>() >= 0)
        return static_cast<std::uint64_t>(value.get<std::int64_t>());
    throw DecodeFault{describe(where, key, "an unsigned 64-bit integer")};
}

std::int64_t readInt64(const json &value, const std::string &where, const char *key) {
    if (value.is_number_unsigned()) {
        const auto number = value.get<std::uint64_t>();
        if (number <= std::uint64_t(std::numeric_limits<std::int64_t>::max()))
            return static_cast<std::int64_t>(number);
    } else if (value.is_number_integer()) {
        return value.get<std::int64_t>();
    }
    throw DecodeFault{describe(where, key, "a signed 64-bit integer")};
}

std::string readText(const json &value, const std::string &where, const char *key) {
    if (!value.is_string())
        throw DecodeFault{describe(where, key, "a string")};
    return value.get<std::string>();
}

double readDouble(const json &value, const std::string &where, const char *key) {
    if (!value.is_number())
        throw DecodeFault{describe(where, key, "a number")};
    return value.get<double>();
}

template <typename Read> auto readArray(const json &value, const std::string &where, const char *key, Read read) {
    if (!value.is_array())
        throw DecodeFault{describe(where, key, "an array")};
    std::vector<decltype(read(value, where, key))> out;
    out.reserve(value.size());
    for (const json &element : value)
        out.push_back(read(element, where, key));
    return out;
}

const json &requireObject(const json &value, const std::string &where) {
    if (!value.is_object())
        throw DecodeFault{where + ": expected an object"};
    return value;
}

DevTelemetryEvent decodeEvent(const json &raw, const std::string &where) {
    requireObject(raw, where);
    DevTelemetryEvent event;
    event.id = readUInt64(member(raw, "seq", where), where, "seq");
    event.timestamp = dateFromMilliseconds(readInt64(member(raw, "ts_ms", where), where, "ts_ms"));
    event.level = logLevelFromCoreLevel(readInt64(member(raw, "level", where), where, "level"));
    event.subsystem = readText(member(raw, "subsystem", where), where, "subsystem");
    event.name = readText(member(raw, "name", where), where, "name");
    if (const auto duration = raw.find("duration_ms"); duration != raw.end() && !duration->is_null())
        event.durationMs = readInt64(*duration, where, "duration_ms");
    if (const auto fields = raw.find("fields"); fields != raw.end())
        event.fieldsJSON = fieldsJSONText(*fields);
    event.source = DevTelemetryEvent::Source::core;
    return event;
}

DevTelemetryMethodStat decodeMethod(const std::string &name, const json &raw, const std::string &where) {
    requireObject(raw, where);
    DevTelemetryMethodStat stat;
    stat.id = name;
    stat.count = readUInt64(member(raw, "count", where), where, "count");
    stat.errors = readUInt64(member(raw, "errors", where), where, "errors");
    stat.maxMs = readInt64(member(raw, "max_ms", where), where, "max_ms");
    stat.lastMs = readInt64(member(raw, "last_ms", where), where, "last_ms");
    stat.avgMs = readDouble(member(raw, "avg_ms", where), where, "avg_ms");
    stat.buckets = readArray(member(raw, "buckets", where), where, "buckets", readUInt64);
    stat.bucketUpperMs = readArray(member(raw, "bucket_upper_ms", where), where, "bucket_upper_ms", readInt64);
    return stat;
}

} // namespace

std::expected<std::vector<DevTelemetryEvent>, std::string> decodeDrainedEvents(std::string_view text) {
    auto parsed = parseJson(text);
    if (!parsed)
        return std::unexpected(parsed.error());
    if (!parsed->is_array())
        return std::unexpected(std::string("expected an array of events"));
    std::vector<DevTelemetryEvent> events;
    events.reserve(parsed->size());
    try {
        std::size_t index = 0;
        for (const json &raw : *parsed)
            events.push_back(decodeEvent(raw, "[" + std::to_string(index++) + "]"));
    } catch (const DecodeFault &fault) {
        return std::unexpected(fault.text);
    }
    return events;
}

std::expected<DevTelemetrySnapshot, std::string> decodeMetricsSnapshot(std::string_view text, Date capturedAt) {
    auto parsed = parseJson(text);
    if (!parsed)
        return std::unexpected(parsed.error());
    const std::string root = "metrics";
    try {
        const json &raw = requireObject(*parsed, root);
        DevTelemetrySnapshot snapshot;
        snapshot.capturedAt = capturedAt;
        snapshot.startedAtMs = readInt64(member(raw, "started_at_ms", root), root, "started_at_ms");
        snapshot.nowMs = readInt64(member(raw, "now_ms", root), root, "now_ms");
        snapshot.totalEventSeq = readUInt64(member(raw, "events_seq", root), root, "events_seq");
        snapshot.droppedEvents = readUInt64(member(raw, "events_dropped", root), root, "events_dropped");
        snapshot.ringCapacity = readUInt64(member(raw, "events_capacity", root), root, "events_capacity");
        const std::int64_t minLevel = readInt64(member(raw, "min_level", root), root, "min_level");
        if (minLevel < std::numeric_limits<int>::min() || minLevel > std::numeric_limits<int>::max())
            throw DecodeFault{describe(root, "min_level", "an integer")};
        snapshot.minLevel = static_cast<int>(minLevel);
        const json &counters = requireObject(member(raw, "counters", root), root + ".counters");
        for (const auto &[name, value] : counters.items())
            snapshot.counters.emplace_back(name, readUInt64(value, root + ".counters", name.c_str()));
        const json &methods = requireObject(member(raw, "methods", root), root + ".methods");
        for (const auto &[name, value] : methods.items())
            snapshot.methods.push_back(decodeMethod(name, value, root + ".methods." + name));
        // nlohmann's objects iterate in key order already; sorted again so the
        // order never depends on the container.
        std::ranges::sort(snapshot.counters, {}, &std::pair<std::string, std::uint64_t>::first);
        std::ranges::sort(snapshot.methods, {}, &DevTelemetryMethodStat::id);
        return snapshot;
    } catch (const DecodeFault &fault) {
        return std::unexpected(fault.text);
    }
}

std::optional<std::string> fieldsJSONText(const json &fields) {
    if (fields.is_null())
        return std::nullopt;
    if (fields.is_array() || fields.is_object())
        return writeSortedJson(fields);
    return writeSortedJson(json{{"v", fields}});
}

std::string escapeJSONString(std::string_view text) {
    static constexpr char hex[] = "0123456789abcdef";
    std::string out;
    out.reserve(text.size());
    for (const char c : text) {
        const auto byte = static_cast<unsigned char>(c);
        switch (c) {
        case '\t': out += "\\t"; break;
        case '\n': out += "\\n"; break;
        case '\r': out += "\\r"; break;
        case '"': out += "\\\""; break;
        case '\\': out += "\\\\"; break;
        default:
            // Bytes of multi-byte UTF-8 sequences are all >= 0x80 and copied as they are.
            if (byte < 0x20) {
                out += "\\u00";
                out += hex[byte >> 4];
                out += hex[byte & 0xF];
            } else {
                out += c;
            }
        }
    }
    return out;
}

std::optional<std::string> fieldsJSON(const std::map<std::string, std::string> &fields) {
    if (fields.empty())
        return std::nullopt;
    std::string out = "{";
    bool first = true;
    for (const auto &[key, value] : fields) {
        if (!first)
            out += ',';
        first = false;
        out += '"';
        out += escapeJSONString(key);
        out += "\":\"";
        out += escapeJSONString(value);
        out += '"';
    }
    out += '}';
    return out;
}

} // namespace Quenlark
