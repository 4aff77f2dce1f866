/*
 * Reads typed members out of a JSON object and reports failures as DecodingError values that carry
 * the coding path. The public readers are thin: they pair a key with a value decoder and hand both
 * to one of two templates, which differ in how they treat a missing or null member. The value
 * decoders are strict about JSON types and tell null apart from a wrong type. Nested objects come
 * back as containers of their own, so a caller walks down level by level and the path grows along
 * the way.
 */
#include "foundation/KeyedContainer.h"

#include "foundation/NumberText.h"

#include <nlohmann/json.hpp>

namespace Quenlark {

// A container exists only for a JSON object, which lets the lookups below skip the type check.
// Null is reported as a missing value, other kinds as a type mismatch.
std::expected<KeyedContainer, DecodingError> KeyedContainer::make(const nlohmann::json &value, CodingPath path) {
    if (!value.is_object()) {
        if (value.is_null())
            return std::unexpected(DecodingError::valueNotFound(std::move(path), "keyed container"));
        return std::unexpected(
            DecodingError::typeMismatch(std::move(path), "a keyed container (object)", jsonTypeNameOf(value)));
    }
    return KeyedContainer(value, std::move(path));
}

const nlohmann::json *KeyedContainer::find(std::string_view key) const {
    auto it = m_object->find(key);
    // Dereferencing nlohmann's iterator gives the member's value, not a key and value pair. The
    // pointer refers into the object itself and is valid only as long as that member stays in
    // place.
    return it == m_object->end() ? nullptr : &*it;
}

// Treats a missing key and an explicit null alike, the same test the IfPresent readers apply.
bool KeyedContainer::isAbsentOrNull(std::string_view key) const {
    const nlohmann::json *value = find(key);
    return !value || value->is_null();
}

std::expected<std::string, DecodingError> decodeStringValue(const nlohmann::json &value, const CodingPath &path) {
    if (value.is_string())
        return value.get<std::string>();
    if (value.is_null())
        return std::unexpected(DecodingError::valueNotFound(path, "String"));
    return std::unexpected(DecodingError::typeMismatch(path, "String", jsonTypeNameOf(value)));
}

// Accepts a number of whichever kind nlohmann chose, provided it fits. A number that does not fit
// is corrupted data rather than a type mismatch, since its JSON type is right.
std::expected<std::int64_t, DecodingError> decodeInt64Value(const nlohmann::json &value, const CodingPath &path) {
    switch (value.type()) {
    case nlohmann::json::value_t::number_integer: return value.get<std::int64_t>();
    // nlohmann's parser stores non-negative integers as unsigned, so ordinary positive numbers
    // take this branch. 9223372036854775807 passes; 9223372036854775808 is refused, where a plain
    // cast would turn it negative.
    case nlohmann::json::value_t::number_unsigned: {
        const auto unsignedValue = value.get<std::uint64_t>();
        if (unsignedValue <= static_cast<std::uint64_t>(INT64_MAX))
            return static_cast<std::int64_t>(unsignedValue);
        return std::unexpected(DecodingError::dataCorrupted(
            path, "Parsed JSON number <" + std::to_string(unsignedValue) + "> does not fit in Int64."));
    }
    case nlohmann::json::value_t::number_float:
        // Floats go through exactInt64, and one for which it yields nothing becomes an error
        // instead of being rounded here.
        if (auto exact = exactInt64(value.get<double>()))
            return *exact;
        return std::unexpected(DecodingError::dataCorrupted(
            path, "Parsed JSON number <" + shortestDoubleText(value.get<double>()) + "> does not fit in Int64."));
    case nlohmann::json::value_t::null: return std::unexpected(DecodingError::valueNotFound(path, "Int64"));
    default: return std::unexpected(DecodingError::typeMismatch(path, "Int64", jsonTypeNameOf(value)));
    }
}

std::expected<double, DecodingError> decodeDoubleValue(const nlohmann::json &value, const CodingPath &path) {
    // is_number holds for integers as well as floats, so 3 reads as 3.0; integers beyond 2^53 may
    // be rounded.
    if (value.is_number())
        return value.get<double>();
    if (value.is_null())
        return std::unexpected(DecodingError::valueNotFound(path, "Double"));
    return std::unexpected(DecodingError::typeMismatch(path, "Double", jsonTypeNameOf(value)));
}

std::expected<bool, DecodingError> decodeBoolValue(const nlohmann::json &value, const CodingPath &path) {
    // There is no conversion from other kinds: 0, 1 and "true" are type mismatches.
    if (value.is_boolean())
        return value.get<bool>();
    if (value.is_null())
        return std::unexpected(DecodingError::valueNotFound(path, "Bool"));
    return std::unexpected(DecodingError::typeMismatch(path, "Bool", jsonTypeNameOf(value)));
}

namespace {

// Yields three outcomes: an empty optional for a missing or null member, the decoded value, or the
// decoder's error. A member of the wrong type is thus an error and is not treated as absent.
template <typename T, typename Read>
std::expected<std::optional<T>, DecodingError> readIfPresent(const KeyedContainer &container, std::string_view key,
                                                             Read read) {
    using Result = std::expected<std::optional<T>, DecodingError>;
    const nlohmann::json *value = container.find(key);
    if (!value || value->is_null())
        return Result(std::in_place, std::nullopt);
    auto result = read(*value, container.pathFor(key));
    if (!result)
        return Result(std::unexpect, std::move(result.error()));
    // The first in_place selects the value side of the expected, the second builds the T inside
    // the optional. Naming both layers keeps implicit conversions from choosing between them.
    return Result(std::in_place, std::in_place, std::move(*result));
}

// Only a missing key is handled here. Null goes on to `read`, which decides: the scalar decoders
// report it as a missing value, while JSONValue accepts it.
template <typename T, typename Read>
std::expected<T, DecodingError> readRequired(const KeyedContainer &container, std::string_view key, Read read) {
    const nlohmann::json *value = container.find(key);
    if (!value)
        return std::unexpected(DecodingError::keyNotFound(container.pathFor(key)));
    return read(*value, container.pathFor(key));
}

} // namespace

auto KeyedContainer::decodeStringIfPresent(std::string_view key) const -> Result<std::optional<std::string>> {
    return readIfPresent<std::string>(*this, key, decodeStringValue);
}

auto KeyedContainer::decodeInt64IfPresent(std::string_view key) const -> Result<std::optional<std::int64_t>> {
    return readIfPresent<std::int64_t>(*this, key, decodeInt64Value);
}

auto KeyedContainer::decodeDoubleIfPresent(std::string_view key) const -> Result<std::optional<double>> {
    return readIfPresent<double>(*this, key, decodeDoubleValue);
}

auto KeyedContainer::decodeBoolIfPresent(std::string_view key) const -> Result<std::optional<bool>> {
    return readIfPresent<bool>(*this, key, decodeBoolValue);
}

// Null gives an empty optional, so a caller who must tell an explicit null from a missing key
// needs decodeJSONValue or find.
auto KeyedContainer::decodeJSONValueIfPresent(std::string_view key) const -> Result<std::optional<JSONValue>> {
    return readIfPresent<JSONValue>(
        *this, key, [](const nlohmann::json &value, const CodingPath &path) { return JSONValue::decode(value, path); });
}

auto KeyedContainer::nestedContainerIfPresent(std::string_view key) const -> Result<std::optional<KeyedContainer>> {
    // Null has already been filtered out by readIfPresent, so the error make can still give here
    // is the type mismatch.
    return readIfPresent<KeyedContainer>(*this, key, [](const nlohmann::json &value, const CodingPath &path) {
        return KeyedContainer::make(value, path);
    });
}

auto KeyedContainer::decodeString(std::string_view key) const -> Result<std::string> {
    return readRequired<std::string>(*this, key, decodeStringValue);
}

auto KeyedContainer::decodeInt64(std::string_view key) const -> Result<std::int64_t> {
    return readRequired<std::int64_t>(*this, key, decodeInt64Value);
}

auto KeyedContainer::decodeDouble(std::string_view key) const -> Result<double> {
    return readRequired<double>(*this, key, decodeDoubleValue);
}

auto KeyedContainer::decodeBool(std::string_view key) const -> Result<bool> {
    return readRequired<bool>(*this, key, decodeBoolValue);
}

// An explicit null succeeds and gives a null JSONValue; a missing key is an error.
auto KeyedContainer::decodeJSONValue(std::string_view key) const -> Result<JSONValue> {
    return readRequired<JSONValue>(
        *this, key, [](const nlohmann::json &value, const CodingPath &path) { return JSONValue::decode(value, path); });
}

// Returns the array undecoded, so the caller decodes the elements and extends the path for them.
// The checks run from missing key to null to wrong type, giving each its own error. An empty array
// is accepted.
auto KeyedContainer::requiredArray(std::string_view key) const -> Result<const nlohmann::json *> {
    const nlohmann::json *value = find(key);
    if (!value)
        return std::unexpected(DecodingError::keyNotFound(pathFor(key)));
    if (value->is_null())
        return std::unexpected(DecodingError::valueNotFound(pathFor(key), "Array"));
    if (!value->is_array())
        return std::unexpected(DecodingError::typeMismatch(pathFor(key), "Array", jsonTypeNameOf(*value)));
    // This is the pointer from find, with the same limited lifetime; the caller does not own it.
    return value;
}

} // namespace Quenlark
