/*
 * Looks up values in a KeyedContainer for the model decoders, in two styles. The strict reads
 * return a DecodingError for a wrongly typed value, which the caller is expected to forward, while
 * the lenient ones treat such a value as not there and go on to the next key or a default. Nothing
 * here keeps state between calls.
 */
#include "models/KeyReads.h"

#include "foundation/LenientJSON.h"
#include "foundation/UnicodeText.h"

#include <limits>

namespace Quenlark {

OptionalTextResult firstText(const KeyedContainer &container, std::initializer_list<std::string_view> keys) {
    for (std::string_view key : keys) {
        auto text = container.decodeStringIfPresent(key);
        // Stops on an error as well as on a text, so a wrongly typed earlier key is not masked by
        // a good later one. An empty text counts as found.
        if (!text || *text)
            return text;
    }
    return std::optional<std::string>{};
}

std::optional<std::int64_t> firstLenientInt64(const KeyedContainer &container,
                                              std::initializer_list<std::string_view> keys) {
    for (std::string_view key : keys) {
        if (auto value = decodeLenientInt64(container, key))
            return value;
    }
    return std::nullopt;
}

std::optional<std::int64_t> firstLenientInt(const KeyedContainer &container,
                                            std::initializer_list<std::string_view> keys) {
    for (std::string_view key : keys) {
        if (auto value = decodeLenientInt(container, key))
            return value;
    }
    return std::nullopt;
}

double floatFromKeys(const KeyedContainer &container, std::string_view primary, std::string_view alternate) {
    for (std::string_view key : {primary, alternate}) {
        const nlohmann::json *value = container.find(key);
        // The type decides, not the value: a 0 under the primary key is returned, while a text "5"
        // there is passed over for the alternate.
        if (value && value->is_number())
            return value->get<double>();
    }
    return 0;
}

std::int64_t saturatingAdd(std::int64_t a, std::int64_t b) {
    std::int64_t sum = 0;
    // Addition overflows only when both operands have the same sign, so the sign of b tells which
    // limit was crossed: maximum plus 1 stays at the maximum, minimum plus -1 at the minimum.
    if (__builtin_add_overflow(a, b, &sum))
        return b > 0 ? std::numeric_limits<std::int64_t>::max() : std::numeric_limits<std::int64_t>::min();
    return sum;
}

std::expected<std::optional<std::vector<std::string>>, DecodingError>
decodeStringListIfPresent(const KeyedContainer &container, std::string_view key) {
    using Result = std::expected<std::optional<std::vector<std::string>>, DecodingError>;
    const nlohmann::json *value = container.find(key);
    // Success with an absent list, which callers can tell from an empty array, since that yields
    // an empty list.
    if (!value || value->is_null())
        return Result(std::in_place, std::nullopt);
    const CodingPath path = container.pathFor(key);
    if (!value->is_array())
        return Result(std::unexpect, DecodingError::typeMismatch(path, "Array<String>", jsonTypeNameOf(*value)));
    std::vector<std::string> texts;
    texts.reserve(value->size());
    int position = 0;
    for (const nlohmann::json &element : *value) {
        // The position goes into the error path, so a bad third element is reported at index 2;
        // one bad element fails the whole list.
        auto text = decodeStringValue(element, appendingIndex(path, position++));
        if (!text)
            return Result(std::unexpect, std::move(text.error()));
        texts.push_back(std::move(*text));
    }
    return Result(std::in_place, std::move(texts));
}

std::expected<std::string, DecodingError>
requiredTextFromAlternate(const KeyedContainer &container, std::string_view primary, std::string_view alternate) {
    auto text = container.decodeStringIfPresent(primary);
    if (!text)
        return std::unexpected(std::move(text.error()));
    // Presence decides, so an empty primary text is returned and the alternate is not read.
    if (*text)
        return std::move(**text);
    return container.decodeString(alternate);
}

OptionalTextResult firstPresentTrimmedOfBoth(const KeyedContainer &container, std::string_view first,
                                             std::string_view second) {
    auto a = container.decodeStringIfPresent(first);
    if (!a)
        return a;
    auto b = container.decodeStringIfPresent(second);
    if (!b)
        return b;
    // The choice is made before trimming: a blank first text hides a usable second one and the
    // result is absent.
    return nonEmptyTrimmed(*a ? *a : *b);
}

std::optional<std::int64_t> jsonIntegerValue(const nlohmann::json &value) {
    // Keeps texts and booleans from reaching the integer decoder; its error for a number that does
    // not fit becomes absent.
    if (!value.is_number())
        return std::nullopt;
    auto integer = decodeInt64Value(value, {});
    return integer ? std::optional<std::int64_t>(*integer) : std::nullopt;
}

std::optional<std::string> idTextField(const KeyedContainer &container, std::string_view key) {
    const nlohmann::json *value = container.find(key);
    if (!value)
        return std::nullopt;
    // Texts are taken before any number handling, so "007" keeps its zeros while the number 7
    // becomes "7".
    if (value->is_string())
        return value->get<std::string>();
    if (auto integer = jsonIntegerValue(*value))
        return std::to_string(*integer);
    return std::nullopt;
}

} // namespace Quenlark
