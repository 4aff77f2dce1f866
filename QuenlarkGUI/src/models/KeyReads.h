#pragma once

// The reads that the engine-model decoders share on top of KeyedContainer:
// the first text of a list of alternate keys, the first lenient integer,
// the "float from keys" read of the metrics reports, optional lists, and the
// error-forwarding macro that keeps a decoder's steps one line each.

#include "foundation/DecodingError.h"
#include "foundation/KeyedContainer.h"
#include "models/ModelList.h"

#include <nlohmann/json.hpp>

#include <cstdint>
#include <expected>
#include <initializer_list>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

// Evaluates `expression` (a std::expected); on failure returns its error from
// the enclosing decoder, otherwise moves the value into `target`.
#define QLK_TRY_ASSIGN(target, expression)                                                                             \
    do {                                                                                                               \
        auto qlkResult_ = (expression);                                                                                \
        if (!qlkResult_)                                                                                               \
            return std::unexpected(std::move(qlkResult_.error()));                                                     \
        target = std::move(*qlkResult_);                                                                               \
    } while (false)

namespace Quenlark {

// A view of an optional text, for the writers that take optional views.
inline std::optional<std::string_view> optionalView(const std::optional<std::string> &text) {
    if (!text)
        return std::nullopt;
    return std::string_view(*text);
}

using OptionalTextResult = std::expected<std::optional<std::string>, DecodingError>;

// The text of the first key that holds one; a later key is read only while the
// keys before it are missing or null. A non-text value under a key that is read
// fails the record.
OptionalTextResult firstText(const KeyedContainer &container, std::initializer_list<std::string_view> keys);

// The first key for which decodeLenientInt64 / decodeLenientInt yields a value.
std::optional<std::int64_t> firstLenientInt64(const KeyedContainer &container,
                                              std::initializer_list<std::string_view> keys);
std::optional<std::int64_t> firstLenientInt(const KeyedContainer &container,
                                            std::initializer_list<std::string_view> keys);

// A JSON number under `primary`, else under `alternate`, else 0. Texts, null and
// other types count as nothing; never fails.
double floatFromKeys(const KeyedContainer &container, std::string_view primary, std::string_view alternate);

// a + b, held at the signed 64-bit limits instead of overflowing.
std::int64_t saturatingAdd(std::int64_t a, std::int64_t b);

// A list of texts under `key` (strict: every element a string); absent when the
// key is missing or null.
std::expected<std::optional<std::vector<std::string>>, DecodingError>
decodeStringListIfPresent(const KeyedContainer &container, std::string_view key);

// A list of model values under `key`, each decoded with T::decode at its list
// position; absent when the key is missing or null.
template <typename T>
std::expected<std::optional<std::vector<T>>, DecodingError> decodeModelListIfPresent(const KeyedContainer &container,
                                                                                     std::string_view key) {
    using Result = std::expected<std::optional<std::vector<T>>, DecodingError>;
    const nlohmann::json *value = container.find(key);
    if (!value || value->is_null())
        return Result(std::in_place, std::nullopt);
    auto list = decodeModelList<T>(*value, container.pathFor(key));
    if (!list)
        return Result(std::unexpect, std::move(list.error()));
    return Result(std::in_place, std::move(*list));
}

// Writes `value` under `key` when it is present.
template <typename T> void putIfPresent(nlohmann::json &object, const char *key, const std::optional<T> &value) {
    if (value)
        object[key] = *value;
}

// The text of `primary`, else of `alternate`, which is then required: its
// missing key or null value is the error (named after the alternate).
std::expected<std::string, DecodingError>
requiredTextFromAlternate(const KeyedContainer &container, std::string_view primary, std::string_view alternate);

// Reads both keys as optional texts (a wrongly typed value under either fails),
// then takes the first present one, trimmed; absent when blank.
OptionalTextResult firstPresentTrimmedOfBoth(const KeyedContainer &container, std::string_view first,
                                             std::string_view second);

// A JSON integer (an integral number within the signed 64-bit range); absent
// for every other value.
std::optional<std::int64_t> jsonIntegerValue(const nlohmann::json &value);

// An identifier: a text unchanged, else a JSON integer in decimal; absent for
// anything else. Never fails.
std::optional<std::string> idTextField(const KeyedContainer &container, std::string_view key);

} // namespace Quenlark
