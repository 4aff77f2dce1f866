/*
 * Converts between nlohmann's JSON tree and JSONValue, and gives JSONValue its text form and its
 * equality. Decoding recurses through arrays and objects, carrying the coding path for error
 * messages and a depth that bounds the recursion; the first failure ends the whole decode.
 * Encoding goes the other way and turns integral doubles back into integers. The sorted text is
 * assembled here for containers, while scalars and keys go through nlohmann's dump for quoting and
 * escaping.
 */
#include "foundation/JSONValue.h"

#include "foundation/LenientJSON.h"
#include "foundation/NumberText.h"
#include "foundation/UnicodeText.h"

#include <nlohmann/json.hpp>

#include <cmath>
#include <utility>

namespace Quenlark {

const JSONValue *JSONValue::find(std::string_view key) const {
    const Object *members = asObject();
    if (!members)
        return nullptr;
    // The lookup compares key bytes exactly, so a key in another Unicode normal form is not found
    // here even though equality would treat the two as the same.
    auto it = members->find(std::string(key));
    return it == members->end() ? nullptr : &it->second;
}

std::string_view jsonTypeNameOf(const nlohmann::json &json) {
    switch (json.type()) {
    case nlohmann::json::value_t::null: return "null";
    case nlohmann::json::value_t::boolean: return "boolean";
    case nlohmann::json::value_t::number_integer:
    case nlohmann::json::value_t::number_unsigned:
    case nlohmann::json::value_t::number_float: return "number";
    case nlohmann::json::value_t::string: return "string";
    case nlohmann::json::value_t::array: return "array";
    case nlohmann::json::value_t::object: return "object";
    // Covers nlohmann's binary and discarded kinds, which have no JSON type name.
    default: return "unknown";
    }
}

std::expected<JSONValue, DecodingError> JSONValue::decode(const nlohmann::json &json, const CodingPath &path) {
    return decodeAtDepth(json, path, 0);
}

// `depth` is the number of containers around this value, so the outermost call passes 0. Scalars
// return before the depth check and are accepted inside the deepest permitted container.
std::expected<JSONValue, DecodingError> JSONValue::decodeAtDepth(const nlohmann::json &json, const CodingPath &path,
                                                                 int depth) {
    switch (json.type()) {
    case nlohmann::json::value_t::null: return JSONValue();
    case nlohmann::json::value_t::boolean: return boolean(json.get<bool>());
    // The conversion rounds beyond 2^53: 9007199254740993 becomes 9007199254740992.
    case nlohmann::json::value_t::number_integer: return number(static_cast<double>(json.get<std::int64_t>()));
    case nlohmann::json::value_t::number_unsigned: return number(static_cast<double>(json.get<std::uint64_t>()));
    case nlohmann::json::value_t::number_float: return number(json.get<double>());
    case nlohmann::json::value_t::string: return string(json.get_ref<const std::string &>());
    case nlohmann::json::value_t::array:
    case nlohmann::json::value_t::object: break;
    default: return std::unexpected(DecodingError::typeMismatch(path, "JSON value", jsonTypeNameOf(json)));
    }
    // The container about to be opened counts as one more level. The 256th arrives with depth 255
    // and passes; the 257th arrives with 256 and fails before its elements are visited.
    if (depth + 1 > maxDepth)
        return std::unexpected(DecodingError::dataCorrupted(path, "JSON value nested deeper than 256 levels"));
    if (json.is_array()) {
        Array elements;
        elements.reserve(json.size());
        int position = 0;
        for (const auto &element : json) {
            // The extended path makes an error deep in the tree name the element it came from.
            auto decoded = decodeAtDepth(element, appendingIndex(path, position), depth + 1);
            if (!decoded)
                return std::unexpected(std::move(decoded.error()));
            elements.push_back(std::move(*decoded));
            ++position;
        }
        return array(std::move(elements));
    }
    Object members;
    for (const auto &[key, member] : json.items()) {
        auto decoded = decodeAtDepth(member, appendingKey(path, key), depth + 1);
        if (!decoded)
            return std::unexpected(std::move(decoded.error()));
        members.insert_or_assign(key, std::move(*decoded));
    }
    return object(std::move(members));
}

std::expected<JSONValue, DecodingError> JSONValue::parse(std::string_view text) {
    // The last argument turns exceptions off, so a syntax error comes back as a discarded value,
    // checked next. The depth limit applies afterwards, in decode.
    nlohmann::json json = nlohmann::json::parse(text, nullptr, false);
    if (json.is_discarded())
        return std::unexpected(DecodingError::dataCorrupted({}, "The given data was not valid JSON."));
    return decode(json);
}

nlohmann::json JSONValue::encode() const {
    switch (kind()) {
    case Kind::Null: return nullptr;
    case Kind::Bool: return *asBool();
    case Kind::Number: {
        const double value = *asNumber();
        constexpr double exactLimit = 9007199254740992.0; // 2^53
        // Restores integers that decode turned into doubles: 3.0 is written as 3, while 3.5 and
        // 1e300 stay doubles. The finite and range tests come before the cast because converting a
        // double outside the int64 range is undefined behaviour.
        if (std::isfinite(value) && value == std::trunc(value) && std::fabs(value) <= exactLimit)
            return static_cast<std::int64_t>(value);
        return value;
    }
    case Kind::String: return *asString();
    case Kind::Array: {
        nlohmann::json result = nlohmann::json::array();
        for (const JSONValue &element : *asArray())
            result.push_back(element.encode());
        return result;
    }
    case Kind::Object: {
        nlohmann::json result = nlohmann::json::object();
        for (const auto &[key, member] : *asObject())
            result[key] = member.encode();
        return result;
    }
    }
    return nullptr;
}

namespace {

// Appends the compact JSON text of the value; false on a number that is not
// finite (JSON has no form for it).
bool appendCompactJSON(const JSONValue &value, std::string &out) {
    // Recurses through containers and appends to one shared buffer. On failure `out` keeps the
    // partial text, so the caller must discard it.
    switch (value.kind()) {
    case JSONValue::Kind::Array: {
        out += '[';
        bool first = true;
        for (const JSONValue &element : *value.asArray()) {
            // exchange returns the old flag and clears it, so the comma is skipped before the
            // first element only.
            if (!std::exchange(first, false))
                out += ',';
            if (!appendCompactJSON(element, out))
                return false;
        }
        out += ']';
        return true;
    }
    case JSONValue::Kind::Object: {
        const JSONValue::Object &members = *value.asObject();
        out += '{';
        bool first = true;
        // The members are visited through sortedKeys because the map itself is ordered by raw
        // bytes. The lookup with at needs the keys exactly as stored; it throws on a key it does
        // not hold.
        for (const std::string &key : sortedKeys(members)) {
            if (!std::exchange(first, false))
                out += ',';
            // Going through nlohmann gives the key its quotes and escapes, with invalid UTF-8
            // replaced instead of throwing.
            out += nlohmann::json(key).dump(-1, ' ', false, nlohmann::json::error_handler_t::replace);
            out += ':';
            if (!appendCompactJSON(members.at(key), out))
                return false;
        }
        out += '}';
        return true;
    }
    case JSONValue::Kind::Number:
        // Checked here because nlohmann would silently write NaN and infinity as null. Finite
        // numbers fall through to the common scalar case.
        if (!std::isfinite(*value.asNumber()))
            return false;
        [[fallthrough]];
    default: out += value.encode().dump(-1, ' ', false, nlohmann::json::error_handler_t::replace); return true;
    }
}

} // namespace

std::optional<std::string> JSONValue::prettyPrintedString() const {
    // Object members in sortedKeys order (code points after NFC), so the
    // copied text lists keys as the inspector shows them. A number that is
    // not finite anywhere in the value has no JSON form.
    std::string text;
    if (!appendCompactJSON(*this, text))
        return std::nullopt;
    // The canonical form escapes forward slashes. Outside strings JSON text
    // holds no "/", so every one of them is inside a string.
    std::string escaped;
    escaped.reserve(text.size());
    for (const char c : text) {
        // nlohmann's dump leaves slashes bare, so adding one backslash to each is enough: "a/b"
        // becomes "a\/b".
        if (c == '/')
            escaped += '\\';
        escaped += c;
    }
    return escaped;
}

namespace {

bool objectsEqual(const JSONValue::Object &a, const JSONValue::Object &b) {
    // Equal sizes also let the paired loops below test only `ia` against its end.
    if (a.size() != b.size())
        return false;
    // Both maps iterate in byte order, so identical key sets line up pair by pair. This first pass
    // looks at keys alone and spares the common case the cost of normalizing them.
    bool exactKeys = true;
    for (auto ia = a.begin(), ib = b.begin(); ia != a.end(); ++ia, ++ib) {
        if (ia->first != ib->first) {
            exactKeys = false;
            break;
        }
    }
    if (exactKeys) {
        for (auto ia = a.begin(), ib = b.begin(); ia != a.end(); ++ia, ++ib) {
            // Values are compared with JSONValue's own operator, so nested objects and strings
            // follow the same Unicode rules.
            if (!(ia->second == ib->second))
                return false;
        }
        return true;
    }
    // Keys may differ only in their Unicode form: compare by canonical form.
    std::map<std::string, const JSONValue *> canonicalB;
    // The map holds pointers into `b` to avoid copying whole subtrees; they are used only during
    // this call.
    for (const auto &[key, value] : b)
        canonicalB.emplace(canonicalComposition(key), &value);
    if (canonicalB.size() != b.size())
        return false;
    for (const auto &[key, value] : a) {
        auto it = canonicalB.find(canonicalComposition(key));
        if (it == canonicalB.end() || !(value == *it->second))
            return false;
    }
    return true;
}

} // namespace

bool operator==(const JSONValue &a, const JSONValue &b) {
    // Differing kinds are unequal, so the dereferences below find a payload in both values.
    if (a.kind() != b.kind())
        return false;
    switch (a.kind()) {
    case JSONValue::Kind::Null: return true;
    case JSONValue::Kind::Bool: return *a.asBool() == *b.asBool();
    // Plain double comparison: 0.0 equals -0.0, and NaN is unequal even to itself, so a value
    // containing NaN does not equal its own copy.
    case JSONValue::Kind::Number: return *a.asNumber() == *b.asNumber();
    case JSONValue::Kind::String: return canonicallyEquivalent(*a.asString(), *b.asString());
    // Vector equality compares the lengths and then the elements in order, coming back to this
    // operator for nested values.
    case JSONValue::Kind::Array: return *a.asArray() == *b.asArray();
    case JSONValue::Kind::Object: return objectsEqual(*a.asObject(), *b.asObject());
    }
    return false;
}

} // namespace Quenlark
