#pragma once
// The texts of engine JSON values in the inspector: numbers as shown, spoken
// and copied, the copy text and spoken summary of a prop, the copy text of an
// output field, and a long string's preview and size warning. Counts and
// cuts are in user-perceived characters, sizes in UTF-8 bytes.

#include "foundation/JSONValue.h"

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>

namespace Quenlark {

// Whole numbers below 1e15 in magnitude as "%.0f" (-0.0 gives "-0"), others
// by roundTripNumberText.
std::string inspectorNumberText(double value);
// The shortest text that reads back as the same double, always with a
// decimal point or an exponent (3 gives "3.0", 1e16 gives "1e+16").
std::string roundTripNumberText(double value);
// The shortest text that reads back as the same double in the general form:
// an exponent with a sign and two digits or more once it is shorter (2.5,
// "1e+15", "1e-07"); not finite: "inf", "-inf", "nan".
std::string generalNumberText(double value);

// What a prop's copy button copies: words for booleans and null, the number
// text, a string without quotes, compact JSON (keys sorted) for containers.
std::string propCopyText(const JSONValue &value);
// What a prop's row speaks for its value.
std::string propAccessibilitySummary(const JSONValue &value);
// What an output field's copy button copies; the empty text without a value.
std::string outputCopyText(const JSONValue *value);

// A string value as the value view shows it, measured once.
struct StringValuePresentation {
    static constexpr std::size_t inlineLimit = 200;
    static constexpr std::size_t warningLimit = 1'000'000;

    std::size_t characterCount = 0;
    bool isLong = false;      // more than inlineLimit characters
    std::string_view preview; // the first inlineLimit characters (a long string)
    // "⚠ " and the UTF-8 size, for a string of more than warningLimit characters.
    std::optional<std::string> sizeWarning;
};
StringValuePresentation presentStringValue(std::string_view text);

} // namespace Quenlark
