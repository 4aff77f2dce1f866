#pragma once
// Locale-independent number texts: the strict decimal integer syntax that every
// lenient reader accepts, and the shortest round-trip text of a double. None of
// these look at the process locale (a German locale still gives "0.5").

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace Quenlark {

// Parses an optional single "+" or "-" followed by one or more ASCII digits and
// nothing else, within the signed 64-bit range. Absent otherwise ("+", " 1",
// "1.0", "9223372036854775808" included).
std::optional<std::int64_t> decimalIntegerText(std::string_view text);

// The shortest decimal text that reads back as the same double, in the usual
// display form: plain digits for 1e-4 <= |v| < 1e16 ("2.5", "0.1", "1234.5",
// "100.0"), otherwise exponent form with a sign and at least two exponent
// digits ("1e-05", "1e+20", "1.5e+300"); "inf", "-inf", "nan".
std::string shortestDoubleText(double value);

// The integer when the double is integral and lies in [-2^63, 2^63).
std::optional<std::int64_t> exactInt64(double value);

// scalarText's number form: the integer digits when exactInt64 gives a value
// ("3", "0" for -0.0), otherwise shortestDoubleText without a trailing ".0".
std::string numberText(double value);

// True when the whole text is consumed by the C-locale strtod conversion and it
// does not start with whitespace or a control character ("1e3", "-0.5", "inf").
bool parsesAsDouble(std::string_view text);

// C-locale strtod of the whole text; absent when anything is left over.
std::optional<double> parseDoubleText(std::string_view text);

// The value rounded to `decimals` places, always with a point and no grouping
// ("%.2f" in the C locale: 0.799 gives "0.80", -0.2 gives "-0.20"); "nan",
// "inf", "-inf" for values that are not finite.
std::string fixedDecimalsText(double value, int decimals);

} // namespace Quenlark
