/*
 * Turns two JSON texts into structs, a drained array of telemetry events and a metrics snapshot,
 * and writes event fields as JSON text. A drain goes first through FastDrainReader, which scans
 * the text in place; when that gives up, DrainReader parses the same text again from its start and
 * supplies either the result or the error message. Both count every element and track the highest
 * seq, but hold just the last keepLast elements and put off writing fields until the end. The
 * snapshot is parsed into a whole document instead, with helpers that throw DecodeFault, caught in
 * decodeMetricsSnapshot and returned as its error string.
 */
#include "diagnostics/DevTelemetryDecoding.h"

#include "foundation/GatewayJson.h"

#include <nlohmann/json.hpp>

#include <algorithm>
#include <charconv>
#include <deque>
#include <limits>
#include <memory>
#include <optional>
#include <string_view>

namespace Quenlark {

namespace {

using nlohmann::json;

// A decoding fault with the path of the value it concerns.
struct DecodeFault {
    // The whole message, path included, which decodeMetricsSnapshot hands to its caller unchanged.
    // The struct has no base class, so a handler for std::exception would not catch it.
    std::string text;
};

// Returns a reference into the parsed document, so the document must outlive it. Callers pass the
// object through requireObject first; otherwise a wrong type would be reported as a missing key.
const json &member(const json &object, const char *key, const std::string &where) {
    const auto found = object.find(key);
    if (found == object.end())
        throw DecodeFault{where + ": missing key \"" + key + "\""};
    return *found;
}

// Builds the wording shared by the readers below, for instance "metrics.now_ms: expected a signed
// 64-bit integer".
std::string describe(const std::string &where, const char *key, const char *expected) {
    return where + "." + key + ": expected " + expected;
}

// Accepts whole numbers from 0 up; where and key serve the message alone. A fraction is refused
// even when its value is whole, such as 5.0.
std::uint64_t readUInt64(const json &value, const std::string &where, const char *key) {
    if (value.is_number_unsigned())
        return value.get<std::uint64_t>();
    // A json number can be held as signed and still be non-negative, so the sign is tested before
    // the cast, which would turn -1 into a huge value.
    if (value.is_number_integer() && value.get<std::int64_t>() >= 0)
        return static_cast<std::uint64_t>(value.get<std::int64_t>());
    throw DecodeFault{describe(where, key, "an unsigned 64-bit integer")};
}

std::int64_t readInt64(const json &value, const std::string &where, const char *key) {
    // The unsigned case has to come first because is_number_integer is true for unsigned numbers
    // too, and a large one read as signed would wrap.
    if (value.is_number_unsigned()) {
        const auto number = value.get<std::uint64_t>();
        // 9223372036854775807 still fits; 9223372036854775808 fails this test and drops through to
        // the throw.
        if (number <= std::uint64_t(std::numeric_limits<std::int64_t>::max()))
            return static_cast<std::int64_t>(number);
    } else if (value.is_number_integer()) {
        return value.get<std::int64_t>();
    }
    throw DecodeFault{describe(where, key, "a signed 64-bit integer")};
}

// Whole numbers pass as well, so an average written as 3 reads as 3.0.
double readDouble(const json &value, const std::string &where, const char *key) {
    if (!value.is_number())
        throw DecodeFault{describe(where, key, "a number")};
    return value.get<double>();
}

// The element type follows from what read returns. A bad element is reported under the array's own
// key, without its index, and ends the whole decoding.
template <typename Read> auto readArray(const json &value, const std::string &where, const char *key, Read read) {
    if (!value.is_array())
        throw DecodeFault{describe(where, key, "an array")};
    std::vector<decltype(read(value, where, key))> out;
    out.reserve(value.size());
    for (const json &element : value)
        out.push_back(read(element, where, key));
    return out;
}

// Hands back the same reference, so the check can wrap a lookup in a single expression.
const json &requireObject(const json &value, const std::string &where) {
    if (!value.is_object())
        throw DecodeFault{where + ": expected an object"};
    return value;
}

// The name comes from the key in the "methods" object, not from the value. All seven members read
// here are required, and other members are ignored.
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
    // With keepLast 0 each element is still checked and counted, but none is held.
    explicit DrainReader(std::size_t keepLast) : m_keepLast(keepLast) {}

    bool null() override { return scalar(json(nullptr)); }
    bool boolean(bool value) override { return scalar(json(value)); }
    bool number_integer(number_integer_t value) override { return scalar(json(value)); }
    bool number_unsigned(number_unsigned_t value) override { return scalar(json(value)); }
    // Inside a "fields" value the number goes straight to the nested builder together with its
    // source text, which scalar does not receive.
    bool number_float(number_float_t value, const string_t &text) override {
        if (m_nested)
            return m_nested->number_float(value, text);
        return scalar(json(value));
    }
    // Forwarding directly spares wrapping the string in a json value that scalar would have to
    // copy out again.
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
    // Also runs for keys inside a skipped value and overwrites m_key there. That does no harm,
    // since the element's next member sets it again before it is used.
    bool key(string_t &name) override {
        if (m_nested)
            return m_nested->key(name);
        m_key = std::move(name);
        return true;
    }
    bool parse_error(std::size_t, const std::string &, const nlohmann::detail::exception &error) override {
        return fail(error.what());
    }

    // Empty as long as no fault was met.
    const std::string &error() const { return m_error; }
    // To be called once, after a parse without a fault: it moves the events out of m_kept. Fields
    // become text here, so elements pushed out of the queue never pay for it.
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
    // One element with its fields still as a document. hasFields tells an absent or null "fields"
    // from one that has to be written.
    struct Pending {
        DevTelemetryEvent event;
        json fields;
        bool hasFields = false;
    };

    // The finished elements count up to the index of the one being read, so a fault in the third
    // element is placed at "[2]".
    std::string where() const { return "[" + std::to_string(m_total) + "]"; }
    // Keeps the first message and returns false, which makes the parser stop when a callback
    // passes it on.
    bool fail(std::string text) {
        if (m_error.empty())
            m_error = std::move(text);
        return false;
    }
    // Gives, for example, "[2].seq: expected an unsigned 64-bit integer"; it relies on m_key still
    // being the member at fault.
    bool typeFault(const char *expected) { return fail(where() + "." + m_key + ": expected " + expected); }

    // A container opens: the array itself, an element, or a value inside one.
    bool open(bool object, std::size_t size) {
        // Counted before any forwarding or skipping, so containers in "fields" and in unknown
        // members fall under the limit too. The outer array is level 1, an element level 2, a
        // member's container level 3.
        if (++m_depth > maxJsonDepth)
            return fail("JSON text nested deeper than 256 levels");
        if (m_nested)
            return object ? m_nested->start_object(size) : m_nested->start_array(size);
        // Within an unknown member just the depth matters, so that close can find its end.
        if (m_skipDepth)
            return true;
        if (m_depth == 1)
            return object ? fail("expected an array of events") : true;
        if (m_depth == 2) {
            if (!object)
                return fail(where() + ": expected an object");
            // Starts each element from defaults. The previous one was either moved into m_kept or
            // left here when keepLast is 0, and its duration or fields would otherwise leak into
            // this one.
            m_current = Pending{};
            m_seen = 0;
            return true;
        }
        // A container as a member's value.
        if (m_key == "fields") {
            m_current.hasFields = true;
            // A repeated "fields" member starts over, so the last one counts.
            m_current.fields = json();
            // The builder writes through a reference to m_current.fields, so m_current must not be
            // moved or replaced while it exists. The false argument makes it report errors without
            // throwing.
            m_nested = std::make_unique<nlohmann::detail::json_sax_dom_parser<json>>(m_current.fields, false);
            // Remembers the level whose closing ends the builder, so that inner containers closing
            // at deeper levels leave it in place.
            m_nestedBase = m_depth;
            return object ? m_nested->start_object(size) : m_nested->start_array(size);
        }
        // The members listed there hold scalars, so a container is a fault even for the optional
        // duration_ms.
        if (isKnownKey())
            return typeFault(expectedFor());
        m_skipDepth = m_depth; // an unknown member: its value is passed over
        return true;
    }

    bool close(bool object) {
        // Takes the level of the container being closed, before the decrement, to match the levels
        // that open stored.
        const int depth = m_depth--;
        if (m_nested) {
            const bool ok = object ? m_nested->end_object() : m_nested->end_array();
            // The builder must first see the end of its outermost container; after that it is
            // dropped, before finishElement can move m_current.
            if (depth == m_nestedBase)
                m_nested.reset();
            return ok;
        }
        if (m_skipDepth) {
            // Back at the level where skipping began, the unknown value is complete and the next
            // key is read normally.
            if (depth == m_skipDepth)
                m_skipDepth = 0;
            return true;
        }
        // Level 1 is the end of the outer array, which needs no work of its own.
        if (depth == 2)
            return finishElement();
        return true;
    }

    // "fields" is left out because it may hold any type, and open deals with it before asking
    // here.
    bool isKnownKey() const {
        return m_key == "seq" || m_key == "ts_ms" || m_key == "level" || m_key == "subsystem" || m_key == "name" ||
               m_key == "duration_ms";
    }
    // The last return covers ts_ms, level and duration_ms.
    const char *expectedFor() const {
        if (m_key == "seq")
            return "an unsigned 64-bit integer";
        if (m_key == "subsystem" || m_key == "name")
            return "a string";
        return "a signed 64-bit integer";
    }

    // One bit for each required member. duration_ms and "fields" have none, since an element may
    // lack them.
    enum Seen { seqSeen = 1, tsSeen = 2, levelSeen = 4, subsystemSeen = 8, nameSeen = 16 };

    // A scalar: the array or an element in the wrong place, or a member's value.
    bool scalar(json value) {
        // Replays the scalar to the nested builder by its type. The default branch can assume a
        // string, because binary values are refused before they get here.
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
        // The whole text is a bare scalar, such as 5 or "x".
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
            // Null means no duration, and it also clears one set by an earlier duplicate: 5
            // followed by null leaves none.
            if (key == "duration_ms" && value.is_null()) {
                event.durationMs.reset();
                return true;
            }
            std::int64_t number = 0;
            // Splits signed from unsigned storage, as is_number_integer holds for both; the
            // unsigned branch then checks the upper bound before its cast.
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
            // A null counts as no fields, even after an earlier "fields" member. Other scalars are
            // kept, and fieldsJSONText later wraps them in an object. Keys matching no branch fall
            // through and are ignored.
            m_current.hasFields = !value.is_null();
            m_current.fields = std::move(value);
        }
        return true;
    }

    // Runs when an element's object closes. Checks must come before the count, because where()
    // takes the element's index from m_total.
    bool finishElement() {
        static constexpr std::pair<int, const char *> required[] = {{seqSeen, "seq"},
                                                                    {tsSeen, "ts_ms"},
                                                                    {levelSeen, "level"},
                                                                    {subsystemSeen, "subsystem"},
                                                                    {nameSeen, "name"}};
        // With several members missing, the first in table order is reported, whatever their order
        // in the text.
        for (const auto &[flag, name] : required)
            if (!(m_seen & flag))
                return fail(where() + ": missing key \"" + name + "\"");
        m_current.event.source = DevTelemetryEvent::Source::core;
        // Taken over every element, including those later dropped, and without assuming that the
        // sequence numbers rise.
        m_highestSeq = std::max(m_highestSeq, m_current.event.id);
        ++m_total;
        // Must return before the next test: with keepLast 0 the empty queue would match it, and
        // pop_front on an empty deque is undefined.
        if (m_keepLast == 0)
            return true;
        // The queue slides along the text: with keepLast 2, elements 0, 1 and 2 leave 1 and 2.
        // Newest therefore means last in the array, not highest seq.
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
    // Level of the unknown container being passed over, or 0 when none is; real levels start at 1.
    int m_skipDepth = 0;
    // Has meaning just while m_nested is set.
    int m_nestedBase = 0;
    std::unique_ptr<nlohmann::detail::json_sax_dom_parser<json>> m_nested;
    std::string m_key;
    Pending m_current;
    int m_seen = 0;
    std::string m_error;
};

// The compact, key-sorted text of a flat object whose values are plain
// strings (printable ASCII, quotes and backslashes escaped), whole numbers
// and words, written as the JSON writer writes it; nothing for any other
// text, which the writer then handles.
std::optional<std::string> sortedFlatObjectText(std::string_view text) {
    // Shared cursor of the lambdas below. They do not rewind it on failure, since any failure ends
    // the whole attempt.
    std::size_t at = 0;
    const auto space = [&] {
        while (at < text.size() && (text[at] == ' ' || text[at] == '\n' || text[at] == '\r' || text[at] == '\t'))
            ++at;
    };
    const auto take = [&](char c) {
        if (at < text.size() && text[at] == c) {
            ++at;
            return true;
        }
        return false;
    };
    // A string as it stands in the text, quotes included.
    const auto string = [&](std::string_view &out) {
        // Starts at the opening quote, so the view can be copied to the output without quoting it
        // again.
        const std::size_t start = at;
        if (!take('"'))
            return false;
        while (at < text.size()) {
            const auto c = static_cast<unsigned char>(text[at]);
            if (c == '"') {
                out = text.substr(start, ++at - start);
                return true;
            }
            if (c == '\\') {
                if (at + 1 >= text.size() || (text[at + 1] != '"' && text[at + 1] != '\\'))
                    return false;
                at += 2;
                continue;
            }
            if (c < 0x20 || c > 0x7E)
                return false;
            ++at;
        }
        return false;
    };
    const auto value = [&](std::string_view &out) {
        if (at < text.size() && text[at] == '"')
            return string(out);
        // Only the word itself is matched; in "trueish" the leftover letters fail the search for a
        // comma or brace that follows.
        for (std::string_view word : {std::string_view("true"), std::string_view("false"), std::string_view("null")})
            if (text.substr(at, word.size()) == word) {
                out = text.substr(at, word.size());
                at += word.size();
                return true;
            }
        // Whole numbers of up to 18 digits read and write back the same ("-0" excepted).
        const std::size_t start = at;
        take('-');
        const std::size_t digits = at;
        while (at < text.size() && text[at] >= '0' && text[at] <= '9')
            ++at;
        const std::size_t count = at - digits;
        // Refuses a lone minus, padded numbers such as 007, and -0. Eighteen digits fit a signed
        // 64-bit integer, whose largest value has nineteen.
        if (count == 0 || count > 18 || (count > 1 && text[digits] == '0') || (text[digits] == '0' && digits > start))
            return false;
        // Fractions and exponents need the writer's own number format: 1.50 would not come back as
        // it stood.
        if (at < text.size() && (text[at] == '.' || text[at] == 'e' || text[at] == 'E'))
            return false;
        out = text.substr(start, at - start);
        return true;
    };
    std::vector<std::pair<std::string_view, std::string_view>> members;
    space();
    if (!take('{'))
        return std::nullopt;
    space();
    // An empty object skips the loop and comes out as {}.
    if (!take('}')) {
        for (;;) {
            space();
            std::string_view key, item;
            // A key is demanded after every comma, which also turns away a trailing one, as in
            // {"a":1,}.
            if (!string(key))
                return std::nullopt;
            space();
            if (!take(':'))
                return std::nullopt;
            space();
            if (!value(item))
                return std::nullopt;
            members.emplace_back(key, item);
            space();
            if (take(','))
                continue;
            if (take('}'))
                break;
            return std::nullopt;
        }
    }
    space();
    if (at != text.size())
        return std::nullopt;
    // Keys compare as their decoded texts: an escape changes the order.
    for (const auto &member : members)
        if (member.first.find('\\') != std::string_view::npos)
            return std::nullopt;
    // Sorted by key; of equal keys the last one counts, as in a parse.
    const auto inner = [](std::string_view quoted) { return quoted.substr(1, quoted.size() - 2); };
    // Quotes are stripped for the comparison because the closing quote would take part in it: a
    // space sorts below a quote, so "a b" would land before "a". Stability keeps equal keys in
    // text order, which the duplicate rule below depends on.
    std::stable_sort(members.begin(), members.end(),
                     [&](const auto &a, const auto &b) { return inner(a.first) < inner(b.first); });
    std::string out = "{";
    for (std::size_t i = 0; i < members.size(); ++i) {
        // Skips all but the last of a run of equal keys: {"a":1,"a":2} gives {"a":2}.
        if (i + 1 < members.size() && members[i + 1].first == members[i].first)
            continue;
        // Tests the output rather than i, since skipped duplicates at the front would otherwise
        // produce a leading comma.
        if (out.size() > 1)
            out += ',';
        out += members[i].first;
        out += ':';
        out += members[i].second;
    }
    out += '}';
    return out;
}

// The drain as the core writes it, read in one pass over the text: every
// element is checked, its strings are taken in place and its "fields" text
// is kept as it stands until the element is known to be one of the newest.
// Anything it does not expect (an escape in a name, a fraction, a fault of
// any kind) makes it give up, and DrainReader reads the text instead, with
// its exact error.
class FastDrainReader {
public:
    // Holds a view, as do the kept elements, so the text must stay alive until read has returned.
    FastDrainReader(std::string_view text, std::size_t keepLast) : m_text(text), m_keepLast(keepLast) {}

    // To be called once per reader. An empty result means the reader gave up, which does not make
    // the text invalid.
    std::optional<DrainedEvents> read() {
        skipSpace();
        if (!take('['))
            return std::nullopt;
        skipSpace();
        if (!take(']')) {
            for (;;) {
                // Every comma must be followed by another object, so a trailing comma in the array
                // ends the attempt.
                if (!element())
                    return std::nullopt;
                skipSpace();
                if (take(','))
                    continue;
                if (take(']'))
                    break;
                return std::nullopt;
            }
        }
        skipSpace();
        if (m_at != m_text.size())
            return std::nullopt;
        return finish();
    }

private:
    // Names and fields stay views until finish, so elements that drop out of the queue cost no
    // string copies.
    struct Element {
        DevTelemetryEvent event; // without its names and fields
        std::string_view subsystem, name, fields;
    };

    bool take(char c) {
        if (m_at < m_text.size() && m_text[m_at] == c) {
            ++m_at;
            return true;
        }
        return false;
    }
    void skipSpace() {
        while (m_at < m_text.size() &&
               (m_text[m_at] == ' ' || m_text[m_at] == '\n' || m_text[m_at] == '\r' || m_text[m_at] == '\t'))
            ++m_at;
    }
    // Matches the letters alone; what follows is checked by the caller when it looks for a comma
    // or a closing bracket.
    bool literal(std::string_view word) {
        if (m_text.substr(m_at, word.size()) != word)
            return false;
        m_at += word.size();
        return true;
    }

    // A string without escapes or bytes outside printable ASCII, as a view
    // into the text (the key and name case).
    bool plainString(std::string_view &out) {
        if (!take('"'))
            return false;
        const std::size_t start = m_at;
        while (m_at < m_text.size()) {
            const auto c = static_cast<unsigned char>(m_text[m_at]);
            if (c == '"') {
                out = m_text.substr(start, m_at - start);
                ++m_at;
                return true;
            }
            // With an escape the view would no longer equal the decoded string, and bytes from
            // 0x80 up need a UTF-8 check. Both are left to DrainReader, as is a raw control
            // character, which JSON forbids.
            if (c == '\\' || c < 0x20 || c >= 0x80)
                return false;
            ++m_at;
        }
        return false;
    }

    // Any JSON string, checked (escapes, control characters, UTF-8).
    bool anyString() {
        if (!take('"'))
            return false;
        while (m_at < m_text.size()) {
            const auto c = static_cast<unsigned char>(m_text[m_at]);
            if (c == '"') {
                ++m_at;
                return true;
            }
            if (c < 0x20)
                return false;
            if (c == '\\') {
                if (++m_at >= m_text.size())
                    return false;
                const char e = m_text[m_at++];
                if (e == 'u') {
                    // A surrogate must pair up: left to the full parser.
                    if (m_at + 4 > m_text.size())
                        return false;
                    unsigned code = 0;
                    for (int k = 0; k < 4; ++k) {
                        const char h = m_text[m_at++];
                        const int digit = h >= '0' && h <= '9'   ? h - '0'
                                          : h >= 'a' && h <= 'f' ? h - 'a' + 10
                                          : h >= 'A' && h <= 'F' ? h - 'A' + 10
                                                                 : -1;
                        if (digit < 0)
                            return false;
                        code = code * 16 + unsigned(digit);
                    }
                    // Gives up even on a properly paired surrogate; that text is then read by
                    // DrainReader, at the price of a second pass.
                    if (code >= 0xD800 && code <= 0xDFFF)
                        return false;
                } else if (std::string_view("\"\\/bfnrt").find(e) == std::string_view::npos) {
                    return false;
                }
                continue;
            }
            if (c < 0x80) {
                ++m_at;
                continue;
            }
            if (!utf8Sequence())
                return false;
        }
        return false;
    }

    // One UTF-8 sequence of two to four bytes (no overlong forms, no
    // surrogates, nothing above U+10FFFF).
    bool utf8Sequence() {
        const auto byte = [&](std::size_t k) { return static_cast<unsigned char>(m_text[m_at + k]); };
        // The bounds test comes first, so a sequence cut off by the end of the text fails instead
        // of reading past it.
        const auto tail = [&](std::size_t k, unsigned lo = 0x80, unsigned hi = 0xBF) {
            return m_at + k < m_text.size() && byte(k) >= lo && byte(k) <= hi;
        };
        const unsigned c = byte(0);
        // Stays 0 when no branch fits, as for the lead bytes 0x80 to 0xC1 and 0xF5 to 0xFF, and
        // m_at then does not move. E2 82 AC yields 3; C0 80 yields 0.
        std::size_t length = 0;
        if (c >= 0xC2 && c <= 0xDF)
            length = tail(1) ? 2 : 0;
        else if (c == 0xE0)
            length = tail(1, 0xA0) && tail(2) ? 3 : 0;
        else if ((c >= 0xE1 && c <= 0xEC) || c == 0xEE || c == 0xEF)
            length = tail(1) && tail(2) ? 3 : 0;
        else if (c == 0xED)
            length = tail(1, 0x80, 0x9F) && tail(2) ? 3 : 0;
        else if (c == 0xF0)
            length = tail(1, 0x90) && tail(2) && tail(3) ? 4 : 0;
        else if (c >= 0xF1 && c <= 0xF3)
            length = tail(1) && tail(2) && tail(3) ? 4 : 0;
        else if (c == 0xF4)
            length = tail(1, 0x80, 0x8F) && tail(2) && tail(3) ? 4 : 0;
        m_at += length;
        return length != 0;
    }

    // A JSON number's text; `integral` false for a fraction or an exponent.
    bool number(std::string_view &out, bool &integral) {
        const std::size_t start = m_at;
        take('-');
        // A leading zero stands alone: in 01 the number ends after 0, and the caller fails on the
        // 1 where it expects a delimiter.
        if (take('0')) {
        } else if (m_at < m_text.size() && m_text[m_at] >= '1' && m_text[m_at] <= '9') {
            while (m_at < m_text.size() && m_text[m_at] >= '0' && m_text[m_at] <= '9')
                ++m_at;
        } else {
            return false;
        }
        integral = true;
        // Demands at least one digit, so 1. and 1e are both refused.
        const auto digits = [&] {
            const std::size_t first = m_at;
            while (m_at < m_text.size() && m_text[m_at] >= '0' && m_text[m_at] <= '9')
                ++m_at;
            return m_at > first;
        };
        if (take('.')) {
            integral = false;
            if (!digits())
                return false;
        }
        if (take('e') || take('E')) {
            integral = false;
            // Allows one sign at most: the minus is tried when no plus was taken.
            if (!take('+'))
                take('-');
            if (!digits())
                return false;
        }
        out = m_text.substr(start, m_at - start);
        return true;
    }

    // Any JSON value, checked, `depth` containers deep already.
    bool skipValue(int depth) {
        skipSpace();
        if (m_at >= m_text.size())
            return false;
        const char c = m_text[m_at];
        if (c == '"')
            return anyString();
        if (c == '{' || c == '[') {
            // The limit bounds this recursion as well. A member's container arrives with depth 2
            // and counts as level 3, the same numbering DrainReader uses.
            if (depth + 1 > maxJsonDepth)
                return false;
            const char close = c == '{' ? '}' : ']';
            ++m_at;
            skipSpace();
            // An empty container has to be caught here, because the loop below insists on an item.
            if (take(close))
                return true;
            for (;;) {
                if (c == '{') {
                    skipSpace();
                    if (!anyString())
                        return false;
                    skipSpace();
                    if (!take(':'))
                        return false;
                }
                if (!skipValue(depth + 1))
                    return false;
                skipSpace();
                if (take(','))
                    continue;
                // Without a comma, the value must end with the bracket matching its own opening,
                // so [1} is refused.
                return take(close);
            }
        }
        if (c == 't')
            return literal("true");
        if (c == 'f')
            return literal("false");
        if (c == 'n')
            return literal("null");
        std::string_view text;
        bool integral = false;
        // Checks the form alone; the number's size does not matter for a skipped value.
        return number(text, integral);
    }

    // A whole number in range, or nothing (the full parser then decides).
    template <typename T> std::optional<T> integer() {
        skipSpace();
        std::string_view text;
        bool integral = false;
        if (!number(text, integral) || !integral)
            return std::nullopt;
        T value{};
        // from_chars reports overflow, and for an unsigned type it does not accept a minus sign. A
        // seq of -5 therefore gives up here, and DrainReader words the error.
        const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
        if (error != std::errc() || end != text.data() + text.size())
            return std::nullopt;
        return value;
    }

    bool element() {
        skipSpace();
        if (!take('{'))
            return false;
        Element element;
        int seen = 0;
        enum { seqSeen = 1, tsSeen = 2, levelSeen = 4, subsystemSeen = 8, nameSeen = 16 };
        skipSpace();
        if (!take('}')) {
            for (;;) {
                skipSpace();
                std::string_view key;
                // An escaped key could spell a known name, so such a key ends the attempt rather
                // than passing as unknown.
                if (!plainString(key))
                    return false;
                skipSpace();
                if (!take(':'))
                    return false;
                skipSpace();
                DevTelemetryEvent &event = element.event;
                if (key == "seq") {
                    const auto seq = integer<std::uint64_t>();
                    if (!seq)
                        return false;
                    event.id = *seq;
                    seen |= seqSeen;
                } else if (key == "ts_ms" || key == "level") {
                    const auto number = integer<std::int64_t>();
                    if (!number)
                        return false;
                    if (key == "ts_ms") {
                        event.timestamp = dateFromMilliseconds(*number);
                        seen |= tsSeen;
                    } else {
                        event.level = logLevelFromCoreLevel(*number);
                        seen |= levelSeen;
                    }
                } else if (key == "duration_ms") {
                    // Null is tried before the number and resets any duration from an earlier
                    // duplicate, as DrainReader does.
                    if (literal("null")) {
                        event.durationMs.reset();
                    } else {
                        const auto number = integer<std::int64_t>();
                        if (!number)
                            return false;
                        event.durationMs = *number;
                    }
                } else if (key == "subsystem" || key == "name") {
                    if (!plainString(key == "name" ? element.name : element.subsystem))
                        return false;
                    seen |= key == "name" ? nameSeen : subsystemSeen;
                } else if (key == "fields") {
                    // Whitespace is already skipped here, so the view covers exactly the value;
                    // finish relies on that when it compares it with null.
                    const std::size_t start = m_at;
                    // The 2 stands for the outer array and this element, which already enclose the
                    // value.
                    if (!skipValue(2))
                        return false;
                    element.fields = m_text.substr(start, m_at - start);
                } else if (!skipValue(2)) {
                    return false;
                }
                skipSpace();
                if (take(','))
                    continue;
                if (take('}'))
                    break;
                return false;
            }
        }
        // A plain comparison is enough because seen holds no other bits. A missing member ends the
        // attempt, and DrainReader then names it.
        if (seen != (seqSeen | tsSeen | levelSeen | subsystemSeen | nameSeen))
            return false;
        m_highestSeq = std::max(m_highestSeq, element.event.id);
        ++m_total;
        // As in DrainReader, this return keeps pop_front away from an empty queue.
        if (m_keepLast == 0)
            return true;
        if (m_kept.size() == m_keepLast)
            m_kept.pop_front();
        m_kept.push_back(std::move(element));
        return true;
    }

    // Can still give up, in which case everything read so far is discarded and the text is read
    // again.
    std::optional<DrainedEvents> finish() {
        DrainedEvents out;
        out.total = m_total;
        out.highestSeq = m_highestSeq;
        out.events.reserve(m_kept.size());
        for (Element &element : m_kept) {
            DevTelemetryEvent &event = element.event;
            event.source = DevTelemetryEvent::Source::core;
            event.subsystem = std::string(element.subsystem);
            event.name = std::string(element.name);
            // An empty view means the member was absent, since any value has at least one
            // character.
            if (!element.fields.empty() && element.fields != "null") {
                // Flat objects are sorted straight from the text; nested values, fractions and
                // other escapes go through a document below.
                if (auto sorted = sortedFlatObjectText(element.fields)) {
                    event.fieldsJSON = std::move(*sorted);
                    out.events.push_back(std::move(event));
                    continue;
                }
                auto fields = json::parse(element.fields, nullptr, false);
                // The earlier check covers a number's form and not its range, so 1e999 can pass it
                // and still be refused by the parser here.
                if (fields.is_discarded())
                    return std::nullopt;
                event.fieldsJSON = fieldsJSONText(fields);
            }
            out.events.push_back(std::move(event));
        }
        return out;
    }

    std::string_view m_text;
    // Next unread position. The methods move it forward and do not restore it on failure, because
    // a failed read abandons the reader.
    std::size_t m_at = 0;
    std::size_t m_keepLast;
    std::deque<Element> m_kept;
    std::uint64_t m_highestSeq = 0;
    std::size_t m_total = 0;
};

} // namespace

// On success holds at most keepLast events, while total and highestSeq cover the whole array.
std::expected<DrainedEvents, std::string> decodeDrainedEvents(std::string_view text, std::size_t keepLast) {
    if (auto fast = FastDrainReader(text, keepLast).read())
        return std::move(*fast);
    DrainReader reader(keepLast);
    // The true argument demands that nothing but whitespace follows the array; the last one keeps
    // comments from being accepted.
    const bool ok = json::sax_parse(text.begin(), text.end(), &reader, json::input_format_t::json, true, false);
    // The fixed message serves a parse that failed without recording one.
    if (!ok || !reader.error().empty())
        return std::unexpected(reader.error().empty() ? std::string("the text is not a JSON array") : reader.error());
    return reader.finish();
}

// capturedAt is the caller's clock and is stored as given; the other values come from the text.
// The first fault ends the decoding, so a partly filled snapshot is not returned.
std::expected<DevTelemetrySnapshot, std::string> decodeMetricsSnapshot(std::string_view text, Date capturedAt) {
    auto parsed = parseJson(text);
    if (!parsed)
        return std::unexpected(parsed.error());
    const std::string root = "metrics";
    try {
        // raw and the references taken from it point into parsed, which lives until the function
        // returns.
        const json &raw = requireObject(*parsed, root);
        DevTelemetrySnapshot snapshot;
        snapshot.capturedAt = capturedAt;
        snapshot.startedAtMs = readInt64(member(raw, "started_at_ms", root), root, "started_at_ms");
        snapshot.nowMs = readInt64(member(raw, "now_ms", root), root, "now_ms");
        snapshot.totalEventSeq = readUInt64(member(raw, "events_seq", root), root, "events_seq");
        snapshot.droppedEvents = readUInt64(member(raw, "events_dropped", root), root, "events_dropped");
        snapshot.ringCapacity = readUInt64(member(raw, "events_capacity", root), root, "events_capacity");
        const std::int64_t minLevel = readInt64(member(raw, "min_level", root), root, "min_level");
        // The number is read as 64 bits and range-checked before narrowing, so 3000000000 is
        // reported where int has 32 bits instead of being cut down.
        if (minLevel < std::numeric_limits<int>::min() || minLevel > std::numeric_limits<int>::max())
            throw DecodeFault{describe(root, "min_level", "an integer")};
        snapshot.minLevel = static_cast<int>(minLevel);
        const json &counters = requireObject(member(raw, "counters", root), root + ".counters");
        // The counter's name doubles as the key in the message, as in "metrics.counters.hits:
        // expected an unsigned 64-bit integer".
        for (const auto &[name, value] : counters.items())
            snapshot.counters.emplace_back(name, readUInt64(value, root + ".counters", name.c_str()));
        const json &methods = requireObject(member(raw, "methods", root), root + ".methods");
        for (const auto &[name, value] : methods.items())
            snapshot.methods.push_back(decodeMethod(name, value, root + ".methods." + name));
        // nlohmann's objects iterate in key order already; sorted again so the
        // order never depends on the container.
        std::ranges::sort(snapshot.counters, {}, &std::pair<std::string, std::uint64_t>::first);
        // Ids are the keys of one parsed object and hence distinct, so the order is fully
        // determined.
        std::ranges::sort(snapshot.methods, {}, &DevTelemetryMethodStat::id);
        return snapshot;
    } catch (const DecodeFault &fault) {
        return std::unexpected(fault.text);
    }
}

// Both drain readers end up here for fields that need the writer, so they agree on the text. None
// is returned for null, not the word null.
std::optional<std::string> fieldsJSONText(const json &fields) {
    if (fields.is_null())
        return std::nullopt;
    if (fields.is_array() || fields.is_object())
        return writeSortedJson(fields);
    // A bare scalar is wrapped so that the result is still a container: 5 becomes {"v":5}.
    return writeSortedJson(json{{"v", fields}});
}

// Returns the escaped content without surrounding quotes; the caller adds them.
std::string escapeJSONString(std::string_view text) {
    static constexpr char hex[] = "0123456789abcdef";
    std::string out;
    out.reserve(text.size());
    for (const char c : text) {
        // char may be signed, and then bytes from 0x80 up would be negative, pass the control test
        // and break the hex lookup.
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

// The map iterates in key order, so the output is sorted without further work. Every value is
// written as a string, so a value of 5 comes out as "5". An empty map gives none instead of {}.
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
