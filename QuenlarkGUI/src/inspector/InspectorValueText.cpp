/*
 * Picks the text of a JSON value by its purpose. Display and copying drop the decimals of whole
 * numbers, the spoken summary keeps the round-trip form, and output copying uses the general form
 * for the remaining numbers. Containers are copied as JSON, with a plain description as the
 * fallback. Strings are cut and counted by presentStringValue(), whose result refers to the
 * caller's text.
 */
#include "inspector/InspectorValueText.h"

#include "foundation/NumberText.h"
#include "foundation/UnicodeText.h"
#include "inspector/DiffFileCard.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstdio>

namespace Quenlark {

namespace {

// Far below 2^53 (about 9.007e15), up to which each whole number has a double of its own, so
// "%.0f" prints exact digits.
constexpr double integralLimit = 1e15;

// Plain description of a value whose JSON text cannot be written.
std::string diagnosticText(const JSONValue &value) {
    switch (value.kind()) {
    case JSONValue::Kind::Null: return "null";
    case JSONValue::Kind::Bool: return *value.asBool() ? "true" : "false";
    case JSONValue::Kind::Number: return generalNumberText(*value.asNumber());
    case JSONValue::Kind::String: return "\"" + *value.asString() + "\"";
    case JSONValue::Kind::Array: {
        // A size above 1 means something follows the opening bracket already, so commas fall only
        // between elements: "[1, 2]".
        std::string out = "[";
        for (const JSONValue &element : *value.asArray())
            out += (out.size() > 1 ? ", " : "") + diagnosticText(element);
        return out + "]";
    }
    case JSONValue::Kind::Object: {
        // Objects get square brackets too: a member a with the value 1 reads ["a": 1]. Keys and
        // strings are not escaped, so this text is for reading, not for parsing.
        std::string out = "[";
        for (const auto &[key, member] : *value.asObject())
            out += (out.size() > 1 ? ", " : "") + ("\"" + key + "\": ") + diagnosticText(member);
        return out + "]";
    }
    }
    return {};
}

std::string containerCopyText(const JSONValue &value) {
    if (auto text = value.prettyPrintedString())
        return std::move(*text);
    return diagnosticText(value);
}

} // namespace

std::string inspectorNumberText(double value) {
    if (std::isfinite(value) && value == std::round(value) && std::fabs(value) < integralLimit) {
        // The limit allows at most a sign, 15 digits and the terminator, 17 of the 32 bytes.
        char text[32];
        std::snprintf(text, sizeof text, "%.0f", value);
        return text;
    }
    return roundTripNumberText(value);
}

std::string roundTripNumberText(double value) { return shortestDoubleText(value); }

std::string generalNumberText(double value) {
    if (!std::isfinite(value))
        return shortestDoubleText(value);
    // The shortest round-trip digits decide the precision of "%g".
    char digits[64];
    const auto result = std::to_chars(digits, digits + sizeof digits, value, std::chars_format::scientific);
    // Counts the digits before the exponent, leaving out sign and point. 123.25 is written
    // "1.2325e+02", which has five digits, so "%.5g" gives "123.25"; with fewer digits the text
    // would no longer read back as the same double.
    int precision = 0;
    for (const char *p = digits; p != result.ptr && *p != 'e'; ++p)
        precision += (*p >= '0' && *p <= '9') ? 1 : 0;
    char text[64];
    std::snprintf(text, sizeof text, "%.*g", std::max(precision, 1), value);
    return text;
}

std::string propCopyText(const JSONValue &value) {
    switch (value.kind()) {
    case JSONValue::Kind::Bool: return *value.asBool() ? "true" : "false";
    case JSONValue::Kind::Number: return inspectorNumberText(*value.asNumber());
    case JSONValue::Kind::String: return *value.asString();
    case JSONValue::Kind::Null: return "null";
    case JSONValue::Kind::Array:
    case JSONValue::Kind::Object: return containerCopyText(value);
    }
    return {};
}

std::string propAccessibilitySummary(const JSONValue &value) {
    switch (value.kind()) {
    case JSONValue::Kind::Bool: return *value.asBool() ? "true" : "false";
    // The spoken form differs from the shown one: 3 is "3.0" here and "3" from
    // inspectorNumberText().
    case JSONValue::Kind::Number: return roundTripNumberText(*value.asNumber());
    case JSONValue::Kind::String: {
        const std::string &text = *value.asString();
        // The cut serves only to tell short from long: 100 characters are spoken whole, 101 become
        // "string, 101 characters".
        const auto prefix = graphemePrefix(text, 100);
        if (!prefix.truncated)
            return text;
        return "string, " + std::to_string(graphemeCount(text)) + " characters";
    }
    case JSONValue::Kind::Array: return "array with " + std::to_string(value.asArray()->size()) + " items";
    case JSONValue::Kind::Object: return "object with " + std::to_string(value.asObject()->size()) + " keys";
    case JSONValue::Kind::Null: return "null";
    }
    return {};
}

std::string outputCopyText(const JSONValue *value) {
    if (!value)
        return {};
    // Numbers are taken out before propCopyText() because the two differ outside whole numbers
    // below 1e15: 1e-7 is copied as "1e-07" here. Numbers inside a container do not pass this
    // branch.
    if (const double *number = value->asNumber()) {
        const double x = *number;
        if (std::isfinite(x) && x == std::round(x) && std::fabs(x) < integralLimit)
            return inspectorNumberText(x);
        return generalNumberText(x);
    }
    return propCopyText(*value);
}

StringValuePresentation presentStringValue(std::string_view text) {
    StringValuePresentation out;
    // Short texts are counted whole; a long one is cut and counted once.
    const auto prefix = graphemePrefix(text, StringValuePresentation::inlineLimit);
    out.isLong = prefix.truncated;
    if (!out.isLong) {
        // The prefix is the whole text here. The preview stays empty for a short string, so
        // callers must check isLong before using it.
        out.characterCount = graphemeCount(prefix.prefix);
        return out;
    }
    // A view into the caller's text, which has to outlive the result.
    out.preview = prefix.prefix;
    // More bytes than the limit is needed for more characters than it.
    out.characterCount = graphemeCount(text);
    // The threshold is in characters, the label in bytes: exactly 1,000,000 characters give no
    // warning, one more does.
    if (out.characterCount > StringValuePresentation::warningLimit)
        out.sizeWarning = "\u26A0 " + binarySizeText(static_cast<std::int64_t>(text.size()));
    return out;
}

} // namespace Quenlark
