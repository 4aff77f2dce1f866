#include "foundation/NumberText.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstdlib>
#include <locale.h>

namespace Quenlark {

std::optional<std::int64_t> decimalIntegerText(std::string_view text) {
    if (text.empty())
        return std::nullopt;
    bool negative = false;
    std::size_t position = 0;
    if (text[0] == '+' || text[0] == '-') {
        negative = text[0] == '-';
        position = 1;
    }
    if (position == text.size())
        return std::nullopt;
    // Accumulate as a negative number so INT64_MIN fits.
    std::int64_t value = 0;
    for (; position < text.size(); ++position) {
        const char c = text[position];
        if (c < '0' || c > '9')
            return std::nullopt;
        const int digit = c - '0';
        if (value < (INT64_MIN + digit) / 10)
            return std::nullopt;
        value = value * 10 - digit;
    }
    if (!negative) {
        if (value == INT64_MIN)
            return std::nullopt;
        value = -value;
    }
    return value;
}

std::optional<std::int64_t> exactInt64(double value) {
    // 2^63 is exactly representable; every double below it in magnitude and
    // integral converts without loss.
    constexpr double limit = 9223372036854775808.0;
    if (!std::isfinite(value) || value != std::trunc(value) || value < -limit || value >= limit)
        return std::nullopt;
    return static_cast<std::int64_t>(value);
}

std::string shortestDoubleText(double value) {
    if (std::isnan(value))
        return "nan";
    if (std::isinf(value))
        return value < 0 ? "-inf" : "inf";
    if (value == 0)
        return std::signbit(value) ? "-0.0" : "0.0";

    // Shortest round-trip digits in scientific form: "d[.ddd]e[+-]x".
    char buffer[64];
    auto [end, error] = std::to_chars(buffer, buffer + sizeof buffer, value, std::chars_format::scientific);
    if (error != std::errc())
        return "nan";
    std::string_view scientific(buffer, static_cast<std::size_t>(end - buffer));
    const bool negative = scientific.front() == '-';
    if (negative)
        scientific.remove_prefix(1);
    const std::size_t ePosition = scientific.find('e');
    std::string digits;
    for (char c : scientific.substr(0, ePosition)) {
        if (c != '.')
            digits += c;
    }
    int exponent = 0;
    std::string_view exponentText = scientific.substr(ePosition + 1);
    if (!exponentText.empty() && exponentText.front() == '+')
        exponentText.remove_prefix(1);
    std::from_chars(exponentText.data(), exponentText.data() + exponentText.size(), exponent);

    std::string result = negative ? "-" : "";
    if (exponent < -4 || exponent >= 16) {
        result += digits[0];
        if (digits.size() > 1) {
            result += '.';
            result += digits.substr(1);
        }
        result += 'e';
        result += exponent < 0 ? '-' : '+';
        const int magnitude = exponent < 0 ? -exponent : exponent;
        if (magnitude < 10)
            result += '0';
        result += std::to_string(magnitude);
        return result;
    }
    if (exponent < 0) {
        result += "0.";
        result.append(static_cast<std::size_t>(-exponent - 1), '0');
        result += digits;
        return result;
    }
    const std::size_t integerDigits = static_cast<std::size_t>(exponent) + 1;
    if (digits.size() <= integerDigits) {
        result += digits;
        result.append(integerDigits - digits.size(), '0');
        result += ".0";
    } else {
        result += digits.substr(0, integerDigits);
        result += '.';
        result += digits.substr(integerDigits);
    }
    return result;
}

std::string numberText(double value) {
    if (auto integer = exactInt64(value))
        return std::to_string(*integer);
    return shortestDoubleText(value);
}

std::string fixedDecimalsText(double value, int decimals) {
    if (std::isnan(value))
        return "nan";
    if (std::isinf(value))
        return value < 0 ? "-inf" : "inf";
    char buffer[400];
    auto [end, error] =
        std::to_chars(buffer, buffer + sizeof buffer, value, std::chars_format::fixed, std::max(decimals, 0));
    if (error != std::errc())
        return shortestDoubleText(value);
    return std::string(buffer, end);
}

namespace {

locale_t cLocale() {
    static const locale_t locale = newlocale(LC_ALL_MASK, "C", static_cast<locale_t>(nullptr));
    return locale;
}

} // namespace

std::optional<double> parseDoubleText(std::string_view text) {
    if (text.empty())
        return std::nullopt;
    const std::string copy(text); // strtod needs a terminated string
    char *end = nullptr;
    const double value = strtod_l(copy.c_str(), &end, cLocale());
    if (end != copy.c_str() + copy.size())
        return std::nullopt;
    return value;
}

bool parsesAsDouble(std::string_view text) {
    if (text.empty())
        return false;
    switch (text.front()) {
    case '\0':
    case '\t':
    case '\n':
    case '\v':
    case '\f':
    case '\r':
    case ' ': return false;
    default: break;
    }
    return parseDoubleText(text).has_value();
}

} // namespace Quenlark
