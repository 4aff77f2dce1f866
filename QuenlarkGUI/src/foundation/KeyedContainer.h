#pragma once
// KeyedContainer: the strict reads of one JSON object's keys, the way every
// model decoder reads a reply. A missing key or JSON null reads as absent for
// the *IfPresent reads; a value of another JSON type is a type-mismatch error of
// the whole record. Integers accept JSON numbers that are integral and within
// the signed 64-bit range (4.0 reads as 4; 4.5, true and "4" do not).
// Holds a reference: the JSON must outlive the container.

#include "foundation/DecodingError.h"
#include "foundation/JSONValue.h"

#include <nlohmann/json_fwd.hpp>

#include <cstdint>
#include <expected>
#include <optional>
#include <string>
#include <string_view>

namespace Quenlark {

class KeyedContainer {
public:
    // A container over `value`, which must be a JSON object.
    static std::expected<KeyedContainer, DecodingError> make(const nlohmann::json &value, CodingPath path = {});

    const nlohmann::json &json() const { return *m_object; }
    const CodingPath &codingPath() const { return m_codingPath; }
    CodingPath pathFor(std::string_view key) const { return appendingKey(m_codingPath, key); }

    // The raw value under the key, nullptr when missing.
    const nlohmann::json *find(std::string_view key) const;
    bool contains(std::string_view key) const { return find(key) != nullptr; }
    // True when the key is missing or holds null.
    bool isAbsentOrNull(std::string_view key) const;

    template <typename T> using Result = std::expected<T, DecodingError>;

    Result<std::optional<std::string>> decodeStringIfPresent(std::string_view key) const;
    Result<std::optional<std::int64_t>> decodeInt64IfPresent(std::string_view key) const;
    // The platform integer is 64-bit here; kept as its own read so decoders
    // can follow the order in which they try the two.
    Result<std::optional<std::int64_t>> decodeIntIfPresent(std::string_view key) const {
        return decodeInt64IfPresent(key);
    }
    Result<std::optional<double>> decodeDoubleIfPresent(std::string_view key) const;
    Result<std::optional<bool>> decodeBoolIfPresent(std::string_view key) const;
    // As for every optional read, JSON null counts as absent.
    Result<std::optional<JSONValue>> decodeJSONValueIfPresent(std::string_view key) const;
    // A nested object as a container; absent when missing or null.
    Result<std::optional<KeyedContainer>> nestedContainerIfPresent(std::string_view key) const;

    // Required reads: key-not-found when missing, value-not-found when null.
    Result<std::string> decodeString(std::string_view key) const;
    Result<std::int64_t> decodeInt64(std::string_view key) const;
    Result<std::int64_t> decodeInt(std::string_view key) const { return decodeInt64(key); }
    Result<double> decodeDouble(std::string_view key) const;
    Result<bool> decodeBool(std::string_view key) const;
    Result<JSONValue> decodeJSONValue(std::string_view key) const;
    // The JSON array under the key (type mismatch for any other value).
    Result<const nlohmann::json *> requiredArray(std::string_view key) const;

private:
    KeyedContainer(const nlohmann::json &object, CodingPath path) : m_object(&object), m_codingPath(std::move(path)) {}

    const nlohmann::json *m_object;
    CodingPath m_codingPath;
};

// Strict reads of a single JSON value (used by the keyed reads and by list
// decoders); `path` locates the value for the error.
std::expected<std::string, DecodingError> decodeStringValue(const nlohmann::json &value, const CodingPath &path);
std::expected<std::int64_t, DecodingError> decodeInt64Value(const nlohmann::json &value, const CodingPath &path);
std::expected<double, DecodingError> decodeDoubleValue(const nlohmann::json &value, const CodingPath &path);
std::expected<bool, DecodingError> decodeBoolValue(const nlohmann::json &value, const CodingPath &path);

} // namespace Quenlark
