/*
 * Builds JSON member keys from text or from an integer, and hashes both fields so that the hash
 * agrees with the defaulted equality.
 */
#include "bridge/AnyCodingKey.h"

#include "bridge/HashCombine.h"

#include <charconv>

namespace Quenlark {

AnyCodingKey AnyCodingKey::fromString(std::string text) {
    AnyCodingKey key{std::move(text), std::nullopt};
    std::string_view digits = key.stringValue;
    bool negative = false;
    if (!digits.empty() && (digits.front() == '+' || digits.front() == '-')) {
        negative = digits.front() == '-';
        digits.remove_prefix(1);
    }
    // A second sign counts as a non-digit, so "--5" gets no intValue.
    if (digits.empty() || digits.find_first_not_of("0123456789") != std::string_view::npos)
        return key;
    // Parse with the sign so that the most negative value fits.
    std::string signedDigits;
    signedDigits.reserve(digits.size() + 1);
    // A leading plus is dropped because std::from_chars rejects it: "+7" keeps its text and gets
    // intValue 7. Out-of-range digits leave intValue empty.
    if (negative)
        signedDigits.push_back('-');
    signedDigits.append(digits);
    std::int64_t value = 0;
    auto [end, ec] = std::from_chars(signedDigits.data(), signedDigits.data() + signedDigits.size(), value);
    if (ec == std::errc() && end == signedDigits.data() + signedDigits.size())
        key.intValue = value;
    return key;
}

AnyCodingKey AnyCodingKey::fromInt(std::int64_t value) { return AnyCodingKey{std::to_string(value), value}; }

std::size_t AnyCodingKey::hashValue() const {
    std::size_t seed = 0;
    hashCombine(seed, stringValue);
    hashCombine(seed, intValue);
    return seed;
}

} // namespace Quenlark
