/*
 * Converts between JSON text and JsonValue trees. For reading, parseJson lets nlohmann's SAX
 * parser drive a TreeBuilder, whose callbacks keep the open containers on a stack and hand
 * finished values to their parent, until the outermost one becomes the root. For writing,
 * appendJson walks a tree recursively and JsonObjectWriter assembles one object without a tree.
 * Both send names and strings through appendJsonString, so escaping is the same in either output.
 */
#include "JsonValue.h"

#include <nlohmann/json.hpp>

#include <charconv>
#include <optional>
#include <unordered_set>

namespace quenlark::session {

JsonValue::JsonValue() = default;
JsonValue::~JsonValue() = default;
JsonValue::JsonValue(const JsonValue &) = default;
// noexcept matters here: a growing std::vector copies elements whose move may throw, which for
// this type would duplicate whole subtrees.
JsonValue::JsonValue(JsonValue &&) noexcept = default;
JsonValue &JsonValue::operator=(const JsonValue &) = default;
JsonValue &JsonValue::operator=(JsonValue &&) noexcept = default;

// A linear scan, with no index behind it. The pointer refers into members, so adding or removing
// members can leave it dangling.
const JsonValue *JsonValue::member(std::string_view name) const {
    if (kind != Kind::Object)
        return nullptr;
    for (const auto &[key, value] : members)
        if (key == name)
            return &value;
    return nullptr;
}

namespace {

// Builds a JsonValue tree from nlohmann's event parser, which does the lexing and UTF-8
// checks; the tree keeps what nlohmann's own value type would lose (member order, duplicate
// names, integers beyond 64 bits, float literals).
class TreeBuilder final : public nlohmann::json_sax<nlohmann::json> {
public:
    explicit TreeBuilder(std::size_t inputSize) : m_inputSize(inputSize) {}

    bool null() override { return add(JsonValue{}); }
    bool boolean(bool v) override {
        JsonValue j;
        j.kind = JsonValue::Kind::Bool;
        j.boolean = v;
        return add(std::move(j));
    }
    bool number_integer(number_integer_t v) override {
        JsonValue j;
        j.kind = JsonValue::Kind::Integer;
        j.integer = v;
        return add(std::move(j));
    }
    // Receives the non-negative integers. 9223372036854775807 still becomes an Integer;
    // 9223372036854775808 is one too many for the signed field and is kept as NumberText.
    bool number_unsigned(number_unsigned_t v) override {
        JsonValue j;
        if (v <= static_cast<number_unsigned_t>(INT64_MAX)) {
            j.kind = JsonValue::Kind::Integer;
            j.integer = static_cast<std::int64_t>(v);
        } else {
            j.kind = JsonValue::Kind::NumberText;
            j.text = std::to_string(v);
        }
        return add(std::move(j));
    }
    bool number_float(number_float_t v, const string_t &literal) override {
        JsonValue j;
        // An integer literal too large for 64 bits reaches us as a float; keep its digits.
        if (literal.find_first_of(".eE") == std::string::npos) {
            j.kind = JsonValue::Kind::NumberText;
        } else {
            j.kind = JsonValue::Kind::Float;
            j.number = v;
        }
        j.text = literal;
        return add(std::move(j));
    }
    bool string(string_t &v) override {
        JsonValue j;
        j.kind = JsonValue::Kind::String;
        j.text = std::move(v);
        return add(std::move(j));
    }
    // JSON text has no binary values, but the SAX interface requires the callback.
    bool binary(binary_t &) override { return fault(Error::SyntaxError); }
    bool start_object(std::size_t) override { return open(JsonValue::Kind::Object); }
    bool key(string_t &k) override {
        Level &level = m_stack.back();
        if (!level.keys.insert(k).second)
            return fault(Error::DuplicateField);
        level.pendingKey = std::move(k);
        return true;
    }
    bool end_object() override { return close(); }
    bool start_array(std::size_t) override { return open(JsonValue::Kind::Array); }
    bool end_array() override { return close(); }
    // The position counts characters read, and reading the end of input counts as one more. For
    // "[1", 2 bytes long, the failure comes at position 3, so the text was cut short; a bad
    // character inside the text gives a position within the size.
    bool parse_error(std::size_t position, const std::string &, const nlohmann::detail::exception &) override {
        if (!m_fault)
            m_fault = position > m_inputSize ? Error::UnexpectedEndOfInput : Error::SyntaxError;
        return false;
    }

    std::optional<Error> m_fault;
    JsonValue m_root;
    // Tells a parsed null from no value at all, since an untouched m_root is also Null.
    bool m_haveRoot = false;

private:
    // A container still being read. pendingKey and keys serve objects only; pendingKey holds the
    // name until its value is complete, even while nested containers open and close above this
    // level.
    struct Level {
        JsonValue value;
        std::string pendingKey;
        std::unordered_set<std::string> keys;
    };

    // Returning false from a callback makes nlohmann stop parsing at once.
    bool fault(Error error) {
        m_fault = error;
        return false;
    }
    // The check precedes the push, so 256 open containers are accepted and the 257th fails. This
    // also bounds the recursion of appendJson on parsed trees.
    bool open(JsonValue::Kind kind) {
        if (static_cast<int>(m_stack.size()) >= kJsonMaxDepth)
            return fault(Error::NestingTooDeep);
        Level level;
        level.value.kind = kind;
        m_stack.push_back(std::move(level));
        return true;
    }
    // The level must be popped before add, which then finds the parent on top, or an empty stack
    // when the outermost container closes.
    bool close() {
        JsonValue done = std::move(m_stack.back().value);
        m_stack.pop_back();
        return add(std::move(done));
    }
    bool add(JsonValue v) {
        if (m_stack.empty()) {
            m_root = std::move(v);
            m_haveRoot = true;
            return true;
        }
        Level &level = m_stack.back();
        if (level.value.kind == JsonValue::Kind::Array)
            level.value.items.push_back(std::move(v));
        else
            level.value.members.emplace_back(std::move(level.pendingKey), std::move(v));
        return true;
    }

    std::size_t m_inputSize;
    std::vector<Level> m_stack;
};

} // namespace

// A complete root is not enough for success: in "1 x" the root is stored before the trailing text
// fails, so ok is checked too.
Result<JsonValue> parseJson(std::string_view text) {
    TreeBuilder builder(text.size());
    bool ok = false;
    try {
        ok = nlohmann::json::sax_parse(text.begin(), text.end(), &builder);
    } catch (const std::bad_alloc &) {
        return fail(Error::OutOfMemory);
    } catch (const std::exception &) {
        return fail(Error::SyntaxError);
    }
    if (!ok || !builder.m_haveRoot)
        return fail(builder.m_fault.value_or(Error::SyntaxError));
    // m_root is a member, not a local, so without std::move the tree would be copied.
    return std::move(builder.m_root);
}

void appendJsonString(std::string &out, std::string_view text) {
    static constexpr char hex[] = "0123456789abcdef";
    out.push_back('"');
    // The unsigned type matters: where char is signed, UTF-8 bytes from 0x80 up would be negative,
    // pass the test for control characters and index hex out of bounds.
    for (unsigned char c : text) {
        switch (c) {
        case '"': out += "\\\""; break;
        case '\\': out += "\\\\"; break;
        case '\b': out += "\\b"; break;
        case '\f': out += "\\f"; break;
        case '\n': out += "\\n"; break;
        case '\r': out += "\\r"; break;
        case '\t': out += "\\t"; break;
        default:
            if (c < 0x20) {
                out += "\\u00";
                out.push_back(hex[c >> 4]);
                out.push_back(hex[c & 0xF]);
            } else {
                out.push_back(static_cast<char>(c));
            }
        }
    }
    out.push_back('"');
}

void appendJson(std::string &out, const JsonValue &value) {
    switch (value.kind) {
    case JsonValue::Kind::Null: out += "null"; break;
    case JsonValue::Kind::Bool: out += value.boolean ? "true" : "false"; break;
    case JsonValue::Kind::Integer: out += std::to_string(value.integer); break;
    // Written from text, never from number, so 1.50 stays 1.50. Code that builds such a value
    // itself must fill text, or nothing is written in its place.
    case JsonValue::Kind::Float:
    case JsonValue::Kind::NumberText: out += value.text; break;
    case JsonValue::Kind::String: appendJsonString(out, value.text); break;
    case JsonValue::Kind::Array:
        out.push_back('[');
        for (std::size_t i = 0; i < value.items.size(); ++i) {
            if (i)
                out.push_back(',');
            appendJson(out, value.items[i]);
        }
        out.push_back(']');
        break;
    case JsonValue::Kind::Object:
        out.push_back('{');
        for (std::size_t i = 0; i < value.members.size(); ++i) {
            if (i)
                out.push_back(',');
            appendJsonString(out, value.members[i].first);
            out.push_back(':');
            appendJson(out, value.members[i].second);
        }
        out.push_back('}');
        break;
    }
}

std::string jsonText(const JsonValue &value) {
    std::string out;
    appendJson(out, value);
    return out;
}

// Starts every member, so the comma is decided in one place: m_first suppresses it only after the
// opening brace. Repeated names are not detected.
void JsonObjectWriter::key(std::string_view name) {
    if (!m_first)
        m_out.push_back(',');
    m_first = false;
    appendJsonString(m_out, name);
    m_out.push_back(':');
}

JsonObjectWriter &JsonObjectWriter::string(std::string_view name, std::string_view value) {
    key(name);
    appendJsonString(m_out, value);
    return *this;
}

// A null pointer still writes the member, with the value null, so the name is present either way.
JsonObjectWriter &JsonObjectWriter::optionalString(std::string_view name, const std::string *value) {
    return value ? string(name, *value) : null(name);
}

JsonObjectWriter &JsonObjectWriter::integer(std::string_view name, std::int64_t value) {
    key(name);
    m_out += std::to_string(value);
    return *this;
}

JsonObjectWriter &JsonObjectWriter::boolean(std::string_view name, bool value) {
    key(name);
    m_out += value ? "true" : "false";
    return *this;
}

JsonObjectWriter &JsonObjectWriter::null(std::string_view name) {
    key(name);
    m_out += "null";
    return *this;
}

// The text goes in unescaped and unchecked; it must be exactly one complete JSON value, as an
// empty one would leave the name without a value.
JsonObjectWriter &JsonObjectWriter::raw(std::string_view name, std::string_view jsonText) {
    key(name);
    m_out += jsonText;
    return *this;
}

// Callable only on an rvalue, because it moves the buffer out and ends the writer's use. With no
// members added the result is {}.
std::string JsonObjectWriter::finish() && {
    m_out.push_back('}');
    return std::move(m_out);
}

} // namespace quenlark::session
