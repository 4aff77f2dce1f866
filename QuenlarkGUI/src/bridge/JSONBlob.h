#pragma once
// JSONBlob: one JSON value of a row column that holds arbitrary JSON. Unlike
// the engine models' JSONValue it keeps integers apart from doubles, so int64
// ids survive. Immutable value; equality ignores object member order.

#include "foundation/DecodingError.h"

#include <nlohmann/json_fwd.hpp>

#include <cstdint>
#include <expected>
#include <map>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

namespace Quenlark {

class JSONBlob {
public:
    using Object = std::map<std::string, JSONBlob>;
    using Array = std::vector<JSONBlob>;
    // Case indices, in declaration order (hashing starts with the index).
    enum class Kind { object, array, string, integer, double_, boolean, null };

    static constexpr int maxDepth = 256;

    JSONBlob() : m_storage(std::nullptr_t{}) {}
    static JSONBlob object(Object value) { return JSONBlob(Storage(std::in_place_index<0>, std::move(value))); }
    static JSONBlob array(Array value) { return JSONBlob(Storage(std::in_place_index<1>, std::move(value))); }
    static JSONBlob string(std::string value) { return JSONBlob(Storage(std::in_place_index<2>, std::move(value))); }
    static JSONBlob integer(std::int64_t value) { return JSONBlob(Storage(std::in_place_index<3>, value)); }
    static JSONBlob number(double value) { return JSONBlob(Storage(std::in_place_index<4>, value)); }
    static JSONBlob boolean(bool value) { return JSONBlob(Storage(std::in_place_index<5>, value)); }
    static JSONBlob null() { return {}; }

    Kind kind() const { return static_cast<Kind>(m_storage.index()); }
    const Object *asObject() const { return std::get_if<0>(&m_storage); }
    const Array *asArray() const { return std::get_if<1>(&m_storage); }
    const std::string *asString() const { return std::get_if<2>(&m_storage); }
    const std::int64_t *asInteger() const { return std::get_if<3>(&m_storage); }
    const double *asDouble() const { return std::get_if<4>(&m_storage); }
    const bool *asBool() const { return std::get_if<5>(&m_storage); }

    // Reads any JSON value: integers within the signed 64-bit range become
    // integer, every other number double. Deeper than maxDepth is an error.
    static std::expected<JSONBlob, DecodingError> decode(const nlohmann::json &json, const CodingPath &path = {});
    // Parses a JSON document (repaired to valid UTF-8 first) and decodes it.
    static std::expected<JSONBlob, DecodingError> parse(std::string_view text);
    nlohmann::json encode() const;
    // Compact JSON text.
    std::string jsonText() const;

    friend bool operator==(const JSONBlob &a, const JSONBlob &b);
    std::size_t hashValue() const;

private:
    using Storage = std::variant<Object, Array, std::string, std::int64_t, double, bool, std::nullptr_t>;
    explicit JSONBlob(Storage storage) : m_storage(std::move(storage)) {}
    static std::expected<JSONBlob, DecodingError> decodeAt(const nlohmann::json &json, const CodingPath &path,
                                                           int depth);

    Storage m_storage;
};

} // namespace Quenlark

template <> struct std::hash<Quenlark::JSONBlob> {
    std::size_t operator()(const Quenlark::JSONBlob &blob) const { return blob.hashValue(); }
};
