#pragma once
// The texts of the memory screen's facts views: the one-line value preview,
// an age such as "5m ago", a date and time, the indented value, and the
// colour of a recall score. Plain functions; none reads the locale.

#include "foundation/DateFormatters.h"

#include <QColor>

#include <cstdint>
#include <string>
#include <string_view>

namespace Quenlark {

// The value trimmed, one pair of enclosing double quotes removed, cut to
// `maxLength` user-perceived characters ("..." in the last three places
// when it is longer than 3).
std::string memoryValuePreview(std::string_view valueJson, int maxLength);

// "42s ago", "59m ago", "23h ago", "400d ago"; empty below 1 ms. A time in
// the future counts as now.
std::string memoryRelativeTime(std::int64_t milliseconds, Date now = currentDate());

// "yyyy-MM-dd HH:mm:ss" in the current zone, with " (age)" when asked and an
// age is known; "-" below 1 ms.
std::string memoryFormatTimestamp(std::int64_t milliseconds, bool withAge, Date now = currentDate());

// The value parsed (depth-limited, bare scalars allowed) and written again
// indented over several lines; "(empty)" for a blank value; the trimmed text
// when it does not parse.
std::string memoryPrettyJSON(std::string_view valueJson);

// The colour of a score: tertiary text when not finite, success above 1 or
// from 0.8, warning from 0.5, danger below.
QColor scoreColor(double score);

} // namespace Quenlark
