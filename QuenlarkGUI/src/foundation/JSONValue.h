#pragma once
// JSONValue: an open JSON value for the parts of engine replies that have no
// fixed shape (node props, approval payloads, run errors, workflow inputs).
// Numbers are held as doubles (integers beyond 2^53 lose precision: ids and
// millisecond times are read with the integer readers instead). A plain value:
// copies share nothing. Equality compares texts under Unicode canonical
// equivalence. Readers of outside JSON stop at depth 256.

#include "foundation/DecodingError.h"

#include <nlohmann/json_fwd.hpp>

#include <expected>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

namespace Quenlark {

class JSONValue {
public:
    // The six cases, in declaration order.
    enum class Kind { Bool, Number, String, Array, Object, Null };
    using Array = std::vector<JSONValue>;
    using Object = std::map<std::string, JSONValue>;

    // Deepest nesting that decode and parse accept (an object or array at the
    // top counts as depth 1).
    static constexpr int maxDepth = 256;

    JSONValue() = default; // null
    static JSONValue null() { return {}; }
    static JSONValue boolean(bool value) { return JSONValue(Storage(value)); }
    static JSONValue number(double value) { return JSONValue(Storage(value)); }
    static JSONValue string(std::string value) { return JSONValue(Storage(std::move(value))); }
    static JSONValue array(Array value) { return JSONValue(Storage(std::move(value))); }
    static JSONValue object(Object value) { return JSONValue(Storage(std::move(value))); }

    Kind kind() const { return static_cast<Kind>(m_storage.index()); }
    bool isNull() const { return kind() == Kind::Null; }

    // The payload when the value is of that case, else nullptr.
    const bool *asBool() const { return std::get_if<bool>(&m_storage); }
    const double *asNumber() const { return std::get_if<double>(&m_storage); }
    const std::string *asString() const { return std::get_if<std::string>(&m_storage); }
    const Array *asArray() const { return std::get_if<Array>(&m_storage); }
    const Object *asObject() const { return std::get_if<Object>(&m_storage); }

    // The member under `key` when this is an object holding it, else nullptr.
    const JSONValue *find(std::string_view key) const;

    // Reads one JSON value: null, then boolean, number, string, array, object.
    // Fails only past maxDepth (data corrupted) or for a discarded value.
    static std::expected<JSONValue, DecodingError> decode(const nlohmann::json &json, const CodingPath &path = {});
    // Parses JSON text (UTF-8, any top-level value) and decodes it.
    static std::expected<JSONValue, DecodingError> parse(std::string_view text);

    // The JSON form: integral numbers within +-2^53 are written as integers.
    nlohmann::json encode() const;
    // Compact JSON text with object keys sorted (no indentation, no line
    // breaks, forward slashes escaped as "\/"); a top-level string or number
    // is written as a fragment. Absent when encoding fails.
    std::optional<std::string> prettyPrintedString() const;

    friend bool operator==(const JSONValue &a, const JSONValue &b);

private:
    using Storage = std::variant<bool, double, std::string, Array, Object, std::monostate>;
    explicit JSONValue(Storage storage) : m_storage(std::move(storage)) {}
    static std::expected<JSONValue, DecodingError> decodeAtDepth(const nlohmann::json &json, const CodingPath &path,
                                                                 int depth);

    Storage m_storage{std::monostate{}};
};

// The JSON type name of a value of nlohmann's model ("null", "boolean",
// "number", "string", "array", "object"), for error texts.
std::string_view jsonTypeNameOf(const nlohmann::json &json);

} // namespace Quenlark
