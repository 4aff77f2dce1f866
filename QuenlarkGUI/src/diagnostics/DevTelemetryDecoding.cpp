#include "diagnostics/DevTelemetryDecoding.h"

#include "foundation/GatewayJson.h"

#include <nlohmann/json.hpp>

#include <algorithm>
#include <deque>
#include <limits>
#include <memory>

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

namespace {

// Reads the drained array as it is parsed, without a document of the whole
// text: each element's members go straight into an event, its "fields" value
// into a small document of its own, and only the newest `keepLast` events are
// held. Stops at the first fault.
class DrainReader final : public nlohmann::json_sax<json> {
public:
    explicit DrainReader(std::size_t keepLast) : m_keepLast(keepLast) {}

    bool null() override { return scalar(json(nullptr)); }
    bool boolean(bool value) override { return scalar(json(value)); }
    bool number_integer(number_integer_t value) override { return scalar(json(value)); }
    bool number_unsigned(number_unsigned_t value) override { return scalar(json(value)); }
    bool number_float(number_float_t value, const string_t &text) override {
        if (m_nested)
            return m_nested->number_float(value, text);
        return scalar(json(value));
    }
    bool string(string_t &value) override {
        if (m_nested)
            return m_nested->string(value);
        return scalar(json(std::move(value)));
    }
    bool binary(binary_t &) override { return fail("binary values are not JSON"); }

    bool start_object(std::size_t size) override { return open(true, size); }
    bool start_array(std::size_t size) override { return open(false, size); }
    bool end_object() override { return close(true); }
    bool end_array() override { return close(false); }
    bool key(string_t &name) override {
        if (m_nested)
            return m_nested->key(name);
        m_key = std::move(name);
        return true;
    }
    bool parse_error(std::size_t, const std::string &, const nlohmann::detail::exception &error) override {
        return fail(error.what());
    }

    const std::string &error() const { return m_error; }
    DrainedEvents finish() {
        DrainedEvents out;
        out.total = m_total;
        out.highestSeq = m_highestSeq;
        out.events.reserve(m_kept.size());
        for (Pending &pending : m_kept) {
            if (pending.hasFields)
                pending.event.fieldsJSON = fieldsJSONText(pending.fields);
            out.events.push_back(std::move(pending.event));
        }
        return out;
    }

private:
    struct Pending {
        DevTelemetryEvent event;
        json fields;
        bool hasFields = false;
    };

    std::string where() const { return "[" + std::to_string(m_total) + "]"; }
    bool fail(std::string text) {
        if (m_error.empty())
            m_error = std::move(text);
        return false;
    }
    bool typeFault(const char *expected) { return fail(where() + "." + m_key + ": expected " + expected); }

    // A container opens: the array itself, an element, or a value inside one.
    bool open(bool object, std::size_t size) {
        if (++m_depth > maxJsonDepth)
            return fail("JSON text nested deeper than 256 levels");
        if (m_nested)
            return object ? m_nested->start_object(size) : m_nested->start_array(size);
        if (m_skipDepth)
            return true;
        if (m_depth == 1)
            return object ? fail("expected an array of events") : true;
        if (m_depth == 2) {
            if (!object)
                return fail(where() + ": expected an object");
            m_current = Pending{};
            m_seen = 0;
            return true;
        }
        // A container as a member's value.
        if (m_key == "fields") {
            m_current.hasFields = true;
            m_current.fields = json();
            m_nested = std::make_unique<nlohmann::detail::json_sax_dom_parser<json>>(m_current.fields, false);
            m_nestedBase = m_depth;
            return object ? m_nested->start_object(size) : m_nested->start_array(size);
        }
        if (isKnownKey())
            return typeFault(expectedFor());
        m_skipDepth = m_depth; // an unknown member: its value is passed over
        return true;
    }

    bool close(bool object) {
        const int depth = m_depth--;
        if (m_nested) {
            const bool ok = object ? m_nested->end_object() : m_nested->end_array();
            if (depth == m_nestedBase)
                m_nested.reset();
            return ok;
        }
        if (m_skipDepth) {
            if (depth == m_skipDepth)
                m_skipDepth = 0;
            return true;
        }
        if (depth == 2)
            return finishElement();
        return true;
    }

    bool isKnownKey() const {
        return m_key == "seq" || m_key == "ts_ms" || m_key == "level" || m_key == "subsystem" || m_key == "name" ||
               m_key == "duration_ms";
    }
    const char *expectedFor() const {
        if (m_key == "seq")
            return "an unsigned 64-bit integer";
        if (m_key == "subsystem" || m_key == "name")
            return "a string";
        return "a signed 64-bit integer";
    }

    enum Seen { seqSeen = 1, tsSeen = 2, levelSeen = 4, subsystemSeen = 8, nameSeen = 16 };

    // A scalar: the array or an element in the wrong place, or a member's value.
    bool scalar(json value) {
        if (m_nested) {
            switch (value.type()) {
            case json::value_t::null: return m_nested->null();
            case json::value_t::boolean: return m_nested->boolean(value.get<bool>());
            case json::value_t::number_integer: return m_nested->number_integer(value.get<std::int64_t>());
            case json::value_t::number_unsigned: return m_nested->number_unsigned(value.get<std::uint64_t>());
            case json::value_t::number_float: return m_nested->number_float(value.get<double>(), {});
            default: {
                std::string text = value.get<std::string>();
                return m_nested->string(text);
            }
            }
        }
        if (m_skipDepth)
            return true;
        if (m_depth == 0)
            return fail("expected an array of events");
        if (m_depth == 1)
            return fail(where() + ": expected an object");
        const std::string &key = m_key;
        DevTelemetryEvent &event = m_current.event;
        if (key == "seq") {
            if (value.is_number_unsigned())
                event.id = value.get<std::uint64_t>();
            else if (value.is_number_integer() && value.get<std::int64_t>() >= 0)
                event.id = std::uint64_t(value.get<std::int64_t>());
            else
                return typeFault(expectedFor());
            m_seen |= seqSeen;
        } else if (key == "ts_ms" || key == "level" || key == "duration_ms") {
            if (key == "duration_ms" && value.is_null()) {
                event.durationMs.reset();
                return true;
            }
            std::int64_t number = 0;
            if (value.is_number_integer() && !value.is_number_unsigned())
                number = value.get<std::int64_t>();
            else if (value.is_number_unsigned() &&
                     value.get<std::uint64_t>() <= std::uint64_t(std::numeric_limits<std::int64_t>::max()))
                number = std::int64_t(value.get<std::uint64_t>());
            else
                return typeFault(expectedFor());
            if (key == "ts_ms") {
                event.timestamp = dateFromMilliseconds(number);
                m_seen |= tsSeen;
            } else if (key == "level") {
                event.level = logLevelFromCoreLevel(number);
                m_seen |= levelSeen;
            } else {
                event.durationMs = number;
            }
        } else if (key == "subsystem" || key == "name") {
            if (!value.is_string())
                return typeFault(expectedFor());
            (key == "name" ? event.name : event.subsystem) = value.get<std::string>();
            m_seen |= key == "name" ? nameSeen : subsystemSeen;
        } else if (key == "fields") {
            m_current.hasFields = !value.is_null();
            m_current.fields = std::move(value);
        }
        return true;
    }

    bool finishElement() {
        static constexpr std::pair<int, const char *> required[] = {{seqSeen, "seq"},
                                                                    {tsSeen, "ts_ms"},
                                                                    {levelSeen, "level"},
                                                                    {subsystemSeen, "subsystem"},
                                                                    {nameSeen, "name"}};
        for (const auto &[flag, name] : required)
            if (!(m_seen & flag))
                return fail(where() + ": missing key \"" + name + "\"");
        m_current.event.source = DevTelemetryEvent::Source::core;
        m_highestSeq = std::max(m_highestSeq, m_current.event.id);
        ++m_total;
        if (m_keepLast == 0)
            return true;
        if (m_kept.size() == m_keepLast)
            m_kept.pop_front();
        m_kept.push_back(std::move(m_current));
        return true;
    }

    std::size_t m_keepLast;
    std::deque<Pending> m_kept;
    std::uint64_t m_highestSeq = 0;
    std::size_t m_total = 0;
    int m_depth = 0;
    int m_skipDepth = 0;
    int m_nestedBase = 0;
    std::unique_ptr<nlohmann::detail::json_sax_dom_parser<json>> m_nested;
    std::string m_key;
    Pending m_current;
    int m_seen = 0;
    std::string m_error;
};

} // namespace

std::expected<DrainedEvents, std::string> decodeDrainedEvents(std::string_view text, std::size_t keepLast) {
    DrainReader reader(keepLast);
    const bool ok = json::sax_parse(text.begin(), text.end(), &reader, json::input_format_t::json, true, false);
    if (!ok || !reader.error().empty())
        return std::unexpected(reader.error().empty() ? std::string("the text is not a JSON array") : reader.error());
    return reader.finish();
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
