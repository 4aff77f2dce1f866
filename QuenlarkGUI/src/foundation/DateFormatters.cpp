/*
 * Formats instants as text and reads them back, both as ISO 8601 and as relative phrases such as
 * "2 hours ago". The ISO code is written by hand and works in UTC on calendar arithmetic, while
 * the other formatters wrap ICU objects and guard each use with a mutex. The factories in
 * DateFormatters build new formatters, and the macro list below them defines shared ones that are
 * created on first call. Parsers return no value for input they can't read, and ICU formatters
 * that could not be created give empty text.
 */
#include "foundation/DateFormatters.h"

#include "foundation/UnicodeText.h"

#include <unicode/datefmt.h>
#include <unicode/reldatefmt.h>
#include <unicode/smpdtfmt.h>
#include <unicode/timezone.h>
#include <unicode/uchar.h>
#include <unicode/utf8.h>

#include <cstdio>
#include <mutex>

namespace Quenlark {

// Cuts the clock's finer digits, so the value is exact in milliseconds.
Date currentDate() { return std::chrono::time_point_cast<std::chrono::milliseconds>(std::chrono::system_clock::now()); }

// --- ISO-8601 -----------------------------------------------------------------

std::string ISO8601DateFormatter::string(Date date) const {
    // Floor, not a truncating cast, keeps the time of day from going negative before 1970. One
    // millisecond before the epoch gives the day 1969-12-31 and 86399999 ms within it, printed as
    // 23:59:59.999; truncation would give 1970-01-01 and -1 ms.
    const std::chrono::sys_days day = std::chrono::floor<std::chrono::days>(date);
    const std::chrono::year_month_day ymd(day);
    const std::chrono::milliseconds inDay = date - day;
    const std::chrono::hh_mm_ss<std::chrono::milliseconds> time(inDay);
    char buffer[48];
    if (m_options.fractionalSeconds) {
        std::snprintf(buffer, sizeof buffer, "%04d-%02u-%02uT%02d:%02d:%02d.%03dZ", int(ymd.year()),
                      unsigned(ymd.month()), unsigned(ymd.day()), int(time.hours().count()),
                      int(time.minutes().count()), int(time.seconds().count()), int(time.subseconds().count()));
    } else {
        // Milliseconds are dropped, not rounded, so 12:00:59.999 prints as 12:00:59.
        std::snprintf(buffer, sizeof buffer, "%04d-%02u-%02uT%02d:%02d:%02dZ", int(ymd.year()), unsigned(ymd.month()),
                      unsigned(ymd.day()), int(time.hours().count()), int(time.minutes().count()),
                      int(time.seconds().count()));
    }
    return buffer;
}

namespace {

// Reads exactly `count` ASCII digits at `position`.
bool readDigits(std::string_view text, std::size_t &position, std::size_t count, int &value) {
    // The length is checked before any character is read. The position moves only on success,
    // whereas value may already hold a partial number after a failure, so callers must not use it
    // then.
    if (position + count > text.size())
        return false;
    value = 0;
    for (std::size_t i = 0; i < count; ++i) {
        const char c = text[position + i];
        if (c < '0' || c > '9')
            return false;
        value = value * 10 + (c - '0');
    }
    position += count;
    return true;
}

bool expect(std::string_view text, std::size_t &position, char c) {
    if (position >= text.size() || text[position] != c)
        return false;
    ++position;
    return true;
}

} // namespace

// RFC 3339 date-time (the internet profile of ISO 8601).
std::optional<Date> ISO8601DateFormatter::date(std::string_view text) const {
    std::size_t p = 0;
    int yearValue, monthValue, dayValue, hourValue, minuteValue, secondValue;
    // Field widths are fixed and the chain stops at the first mismatch, so every value is set once
    // it passes. The 'T' must be a capital; a space or a small letter in its place is refused.
    if (!readDigits(text, p, 4, yearValue) || !expect(text, p, '-') || !readDigits(text, p, 2, monthValue) ||
        !expect(text, p, '-') || !readDigits(text, p, 2, dayValue) || !expect(text, p, 'T') ||
        !readDigits(text, p, 2, hourValue) || !expect(text, p, ':') || !readDigits(text, p, 2, minuteValue) ||
        !expect(text, p, ':') || !readDigits(text, p, 2, secondValue))
        return std::nullopt;
    int millisecondValue = 0;
    // With this option a fraction is required. Without it a '.' is refused further down, because
    // only a zone may follow the seconds.
    if (m_options.fractionalSeconds) {
        if (!expect(text, p, '.'))
            return std::nullopt;
        std::size_t digits = 0;
        while (p < text.size() && text[p] >= '0' && text[p] <= '9') {
            // The first three digits count and later ones are read but ignored, so ".123456" gives
            // 123 ms.
            if (digits < 3)
                millisecondValue = millisecondValue * 10 + (text[p] - '0');
            ++digits;
            ++p;
        }
        if (digits == 0)
            return std::nullopt;
        // Scales short fractions up to milliseconds: ".5" is read as 5 and multiplied by ten
        // twice, giving 500.
        for (std::size_t i = digits; i < 3; ++i)
            millisecondValue *= 10;
    }
    int offsetMinutes = 0;
    if (p < text.size() && text[p] == 'Z') {
        ++p;
    } else if (p < text.size() && (text[p] == '+' || text[p] == '-')) {
        // The sign applies to hours and minutes together: "-05:30" becomes -(5 * 60 + 30) = -330
        // minutes.
        const int sign = text[p] == '-' ? -1 : 1;
        ++p;
        int offsetHours, offsetMins;
        if (!readDigits(text, p, 2, offsetHours) || !expect(text, p, ':') || !readDigits(text, p, 2, offsetMins))
            return std::nullopt;
        if (offsetHours > 23 || offsetMins > 59)
            return std::nullopt;
        offsetMinutes = sign * (offsetHours * 60 + offsetMins);
    } else {
        // A zone is mandatory; a time without one names no definite instant.
        return std::nullopt;
    }
    // Trailing characters, even a space, make the whole text invalid.
    if (p != text.size())
        return std::nullopt;
    const std::chrono::year_month_day ymd{std::chrono::year(yearValue),
                                          std::chrono::month(static_cast<unsigned>(monthValue)),
                                          std::chrono::day(static_cast<unsigned>(dayValue))};
    // Checked before the conversion to days, since readDigits limits only the number of digits,
    // not their value. This refuses 2023-02-29, hour 24 and a leap second written as 60.
    if (!ymd.ok() || hourValue > 23 || minuteValue > 59 || secondValue > 59)
        return std::nullopt;
    const Date local = std::chrono::sys_days(ymd) + std::chrono::hours(hourValue) + std::chrono::minutes(minuteValue) +
                       std::chrono::seconds(secondValue) + std::chrono::milliseconds(millisecondValue);
    // The text gives local time, so the offset is subtracted to reach UTC: 10:00+02:00 becomes
    // 08:00Z.
    return local - std::chrono::minutes(offsetMinutes);
}

// Each formatter refuses the other's form, since one demands a fraction and the other rejects it,
// so both are tried.
std::optional<Date> parseISO8601Date(std::string_view text) {
    if (auto date = DateFormatters::iso8601FractionalFormatter().date(text))
        return date;
    return DateFormatters::iso8601Formatter().date(text);
}

// --- ICU-backed formatters ---------------------------------------------------------

namespace {

// Owns one ICU format and makes it usable from several threads. A null format is allowed and
// stands for a failed creation; string() then returns empty text, so callers need no separate
// check.
class IcuDateFormatter final : public DateFormatter {
public:
    explicit IcuDateFormatter(std::unique_ptr<icu::DateFormat> format) : m_format(std::move(format)) {}

    std::string string(Date date) const override {
        if (!m_format)
            return {};
        icu::UnicodeString text;
        {
            // ICU formatters keep a calendar they change while formatting.
            std::lock_guard lock(m_mutex);
            m_format->format(static_cast<UDate>(millisecondsSince1970(date)), text);
        }
        // The UTF-8 conversion works on a local string and needs no lock.
        std::string result;
        text.toUTF8String(result);
        return result;
    }

private:
    // Mutable because string() is const but must still lock.
    mutable std::mutex m_mutex;
    std::unique_ptr<icu::DateFormat> m_format;
};

icu::DateFormat::EStyle icuStyle(DateFormatterStyle style) {
    switch (style) {
    case DateFormatterStyle::none: return icu::DateFormat::kNone;
    case DateFormatterStyle::shortStyle: return icu::DateFormat::kShort;
    case DateFormatterStyle::mediumStyle: return icu::DateFormat::kMedium;
    case DateFormatterStyle::longStyle: return icu::DateFormat::kLong;
    case DateFormatterStyle::fullStyle: return icu::DateFormat::kFull;
    }
    // Reached only for a value outside the enumerators, as the switch covers the named ones.
    return icu::DateFormat::kNone;
}

} // namespace

struct RelativeDateTimeFormatter::Impl {
    std::mutex mutex;
    // Stays null when ICU could not create it; localizedString then returns empty text.
    std::unique_ptr<icu::RelativeDateTimeFormatter> formatter;
};

RelativeDateTimeFormatter::RelativeDateTimeFormatter(UnitsStyle style) : m_impl(std::make_unique<Impl>()) {
    UErrorCode status = U_ZERO_ERROR;
    // Short is the default; only full and abbreviated choose another ICU width.
    UDateRelativeDateTimeFormatterStyle icuStyleValue = UDAT_STYLE_SHORT;
    if (style == UnitsStyle::full)
        icuStyleValue = UDAT_STYLE_LONG;
    else if (style == UnitsStyle::abbreviated)
        icuStyleValue = UDAT_STYLE_NARROW;
    // The locale is read once, here, so a later change of the default locale doesn't reach this
    // object. The null argument lets ICU pick the number format for that locale.
    auto formatter = std::make_unique<icu::RelativeDateTimeFormatter>(icu::Locale::getDefault(), nullptr, icuStyleValue,
                                                                      UDISPCTX_CAPITALIZATION_NONE, status);
    if (U_SUCCESS(status))
        m_impl->formatter = std::move(formatter);
}

// Defined here, where Impl is a complete type, because the unique_ptr needs that to delete it.
RelativeDateTimeFormatter::~RelativeDateTimeFormatter() = default;

std::string RelativeDateTimeFormatter::localizedString(Date date, Date relativeTo) const {
    // The largest unit that the difference fills at least once.
    const std::int64_t difference = std::chrono::duration_cast<std::chrono::seconds>(date - relativeTo).count();
    const std::int64_t magnitude = difference < 0 ? -difference : difference;
    URelativeDateTimeUnit unit = UDAT_REL_UNIT_SECOND;
    std::int64_t amount = magnitude;
    // The tests run from the largest unit to the smallest, so the first that fits wins. Months
    // count as 30 days and years as 365, and the division drops the remainder: 13 days give 1
    // week, and 364 days give 12 months. Below 60 the amount stays in seconds.
    if (magnitude >= 365 * 86400) {
        unit = UDAT_REL_UNIT_YEAR;
        amount = magnitude / (365 * 86400);
    } else if (magnitude >= 30 * 86400) {
        unit = UDAT_REL_UNIT_MONTH;
        amount = magnitude / (30 * 86400);
    } else if (magnitude >= 7 * 86400) {
        unit = UDAT_REL_UNIT_WEEK;
        amount = magnitude / (7 * 86400);
    } else if (magnitude >= 86400) {
        unit = UDAT_REL_UNIT_DAY;
        amount = magnitude / 86400;
    } else if (magnitude >= 3600) {
        unit = UDAT_REL_UNIT_HOUR;
        amount = magnitude / 3600;
    } else if (magnitude >= 60) {
        unit = UDAT_REL_UNIT_MINUTE;
        amount = magnitude / 60;
    }
    // The sign is put back after the division. A date 90000 seconds earlier has 90000 / 86400 = 1
    // day and is passed on as -1, which ICU words as the past.
    const double offset = static_cast<double>(difference < 0 ? -amount : amount);
    if (!m_impl->formatter)
        return {};
    icu::UnicodeString text;
    UErrorCode status = U_ZERO_ERROR;
    {
        // The method is const and relativeDateFormatter() hands one instance to all callers, so
        // their calls take turns on the ICU object.
        std::lock_guard lock(m_impl->mutex);
        // The numeric form keeps the count in the text, as in "1 day ago" where the other form
        // could say "yesterday".
        m_impl->formatter->formatNumeric(offset, unit, text, status);
    }
    if (U_FAILURE(status))
        return {};
    std::string result;
    text.toUTF8String(result);
    return result;
}

namespace DateFormatters {

std::unique_ptr<DateFormatter> makeFixedFormatDateFormatter(std::string_view format, std::string_view timeZoneId) {
    UErrorCode status = U_ZERO_ERROR;
    const icu::UnicodeString pattern =
        icu::UnicodeString::fromUTF8(icu::StringPiece(format.data(), static_cast<int32_t>(format.size())));
    // The POSIX locale keeps digits and layout the same whatever language the user has set, which
    // stamps used in names or compared as text rely on.
    auto formatter = std::make_unique<icu::SimpleDateFormat>(pattern, icu::Locale("en_US_POSIX"), status);
    // A pattern ICU rejects still yields a formatter, one that returns empty text, so the result
    // is never null.
    if (U_FAILURE(status))
        return std::make_unique<IcuDateFormatter>(nullptr);
    // An empty id means the system's zone as it is now. ICU answers an id it doesn't know with a
    // GMT zone and not with an error. Either way the formatter takes ownership of the zone object.
    if (timeZoneId.empty()) {
        formatter->adoptTimeZone(icu::TimeZone::createDefault());
    } else {
        formatter->adoptTimeZone(icu::TimeZone::createTimeZone(icu::UnicodeString::fromUTF8(
            icu::StringPiece(timeZoneId.data(), static_cast<int32_t>(timeZoneId.size())))));
    }
    return std::make_unique<IcuDateFormatter>(std::move(formatter));
}

// Follows the user's locale, unlike the fixed patterns above, so its text is for display and not
// for parsing. Creation may give null, which the wrapper accepts.
std::unique_ptr<DateFormatter> makeStyledDateFormatter(DateFormatterStyle dateStyle, DateFormatterStyle timeStyle) {
    std::unique_ptr<icu::DateFormat> formatter(
        icu::DateFormat::createDateTimeInstance(icuStyle(dateStyle), icuStyle(timeStyle), icu::Locale::getDefault()));
    if (formatter)
        formatter->adoptTimeZone(icu::TimeZone::createDefault());
    return std::make_unique<IcuDateFormatter>(std::move(formatter));
}

std::unique_ptr<ISO8601DateFormatter> makeConfiguredFormatter(ISO8601DateFormatter::Options options) {
    return std::make_unique<ISO8601DateFormatter>(options);
}

std::unique_ptr<RelativeDateTimeFormatter> makeConfiguredFormatter(RelativeDateTimeFormatter::UnitsStyle style) {
    return std::make_unique<RelativeDateTimeFormatter>(style);
}

// Function-local statics: created once, thread-safe, never released.
#define QUENLARK_SHARED_FORMATTER(name, type, expression)                                                              \
    const type &name() {                                                                                               \
        static const type *const shared = (expression).release();                                                      \
        return *shared;                                                                                                \
    }

// Each entry becomes an accessor whose object is built on the first call and kept for good, so
// references to it stay valid through exit. The styled and relative formatters keep the default
// locale of that first call, and the styled ones its time zone as well.
QUENLARK_SHARED_FORMATTER(iso8601FractionalFormatter, ISO8601DateFormatter,
                          makeConfiguredFormatter(ISO8601DateFormatter::Options{true}))
QUENLARK_SHARED_FORMATTER(iso8601Formatter, ISO8601DateFormatter,
                          makeConfiguredFormatter(ISO8601DateFormatter::Options{false}))
QUENLARK_SHARED_FORMATTER(relativeDateFormatter, RelativeDateTimeFormatter,
                          makeConfiguredFormatter(RelativeDateTimeFormatter::UnitsStyle::shortStyle))
QUENLARK_SHARED_FORMATTER(shortDateShortTimeFormatter, DateFormatter,
                          makeStyledDateFormatter(DateFormatterStyle::shortStyle, DateFormatterStyle::shortStyle))
QUENLARK_SHARED_FORMATTER(shortDateMediumTimeFormatter, DateFormatter,
                          makeStyledDateFormatter(DateFormatterStyle::shortStyle, DateFormatterStyle::mediumStyle))
QUENLARK_SHARED_FORMATTER(mediumDateShortTimeFormatter, DateFormatter,
                          makeStyledDateFormatter(DateFormatterStyle::mediumStyle, DateFormatterStyle::shortStyle))
QUENLARK_SHARED_FORMATTER(timeOfDayFormatter, DateFormatter, makeFixedFormatDateFormatter("HH:mm:ss"))
QUENLARK_SHARED_FORMATTER(timeOfDayMillisFormatter, DateFormatter, makeFixedFormatDateFormatter("HH:mm:ss.SSS"))
QUENLARK_SHARED_FORMATTER(dayFormatter, DateFormatter, makeFixedFormatDateFormatter("yyyy-MM-dd"))
QUENLARK_SHARED_FORMATTER(dateTimeMinutesFormatter, DateFormatter, makeFixedFormatDateFormatter("yyyy-MM-dd HH:mm"))
QUENLARK_SHARED_FORMATTER(dateTimeSecondsFormatter, DateFormatter, makeFixedFormatDateFormatter("yyyy-MM-dd HH:mm:ss"))
QUENLARK_SHARED_FORMATTER(compactStampFormatter, DateFormatter, makeFixedFormatDateFormatter("yyyyMMdd-HHmm"))
QUENLARK_SHARED_FORMATTER(fileStampFormatter, DateFormatter, makeFixedFormatDateFormatter("yyyy-MM-dd-HHmmss"))

#undef QUENLARK_SHARED_FORMATTER

} // namespace DateFormatters

// --- Relative texts ------------------------------------------------------------

std::optional<std::int64_t> relativeUnitSeconds(std::string_view unit) {
    struct Entry {
        std::string_view word;
        std::int64_t seconds;
    };
    // Words are matched whole and in lower case, so callers lower-case first. Note that "m" is a
    // minute and "mo" a month. A month is 30 days (2592000 s) and a year 365 (31536000 s), the
    // same lengths localizedString uses.
    static constexpr Entry table[] = {
        {"s", 1},           {"sec", 1},          {"secs", 1},       {"second", 1},    {"seconds", 1},
        {"m", 60},          {"min", 60},         {"mins", 60},      {"minute", 60},   {"minutes", 60},
        {"h", 3600},        {"hr", 3600},        {"hrs", 3600},     {"hour", 3600},   {"hours", 3600},
        {"d", 86400},       {"day", 86400},      {"days", 86400},   {"w", 604800},    {"wk", 604800},
        {"wks", 604800},    {"week", 604800},    {"weeks", 604800}, {"mo", 2592000},  {"mos", 2592000},
        {"month", 2592000}, {"months", 2592000}, {"y", 31536000},   {"yr", 31536000}, {"yrs", 31536000},
        {"year", 31536000}, {"years", 31536000},
    };
    for (const Entry &entry : table) {
        if (entry.word == unit)
            return entry.seconds;
    }
    return std::nullopt;
}

namespace {

bool isAsciiLetter(char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); }

// One amount: a run of decimal digits (any script, as \d matches), optional
// whitespace, then a run of ASCII letters: the pattern (\d+)\s*([a-zA-Z]+).
struct AmountMatch {
    // Both are views into the scanned text and are valid only as long as it is.
    std::string_view number;
    std::string_view unit;
};

// Finds every non-overlapping match left to right.
template <typename Visit> void forEachAmount(std::string_view text, Visit visit) {
    const auto *s = reinterpret_cast<const uint8_t *>(text.data());
    const int32_t length = static_cast<int32_t>(text.size());
    int32_t position = 0;
    while (position < length) {
        int32_t next = position;
        UChar32 c;
        U8_NEXT(s, next, length, c);
        // Anything that isn't a digit, ill-formed bytes included, is stepped over, so words around
        // the amounts do no harm: "about 2 hours" still finds the 2.
        if (c < 0 || u_charType(c) != U_DECIMAL_DIGIT_NUMBER) {
            position = next;
            continue;
        }
        // Digits run from `position`; a failed match at any start inside the
        // run fails at the same following character, so skip the whole run.
        const int32_t digitsStart = position;
        int32_t digitsEnd = next;
        while (digitsEnd < length) {
            int32_t after = digitsEnd;
            U8_NEXT(s, after, length, c);
            if (c < 0 || u_charType(c) != U_DECIMAL_DIGIT_NUMBER)
                break;
            digitsEnd = after;
        }
        // No whitespace is needed between number and unit, so "3h" and "3 h" both match.
        int32_t lettersStart = digitsEnd;
        while (lettersStart < length) {
            int32_t after = lettersStart;
            U8_NEXT(s, after, length, c);
            if (c < 0 || !u_isUWhiteSpace(c))
                break;
            lettersStart = after;
        }
        int32_t lettersEnd = lettersStart;
        // Testing single bytes is enough here, as bytes of multi-byte UTF-8 characters are never
        // ASCII letters.
        while (lettersEnd < length && isAsciiLetter(text[static_cast<std::size_t>(lettersEnd)]))
            ++lettersEnd;
        if (lettersEnd > lettersStart) {
            visit(AmountMatch{
                text.substr(static_cast<std::size_t>(digitsStart), static_cast<std::size_t>(digitsEnd - digitsStart)),
                text.substr(static_cast<std::size_t>(lettersStart),
                            static_cast<std::size_t>(lettersEnd - lettersStart))});
            // Scanning goes on right after the letters, so "1h30m" yields 1 with "h" and then 30
            // with "m".
            position = lettersEnd;
        } else {
            // A number without a unit is dropped, and the scan resumes behind its whitespace: "3
            // 4h" yields only 4 with "h". At least one digit was consumed, so the loop always
            // advances.
            position = lettersStart;
        }
    }
}

// Narrows what forEachAmount accepts: it matches digits of any script, but the conversion in
// parseRelativeDate handles only '0' to '9'.
bool isAsciiDigits(std::string_view text) {
    for (char c : text) {
        if (c < '0' || c > '9')
            return false;
    }
    return !text.empty();
}

} // namespace

std::optional<Date> parseRelativeDate(std::string_view text, Date reference) {
    std::string normalized = lowercased(trimmedWhitespaceAndNewlines(text));
    // Lets a list such as "1 hour, 5 minutes ago" be read as amounts separated by spaces.
    for (char &c : normalized) {
        if (c == ',')
            c = ' ';
    }
    if (normalized.empty())
        return std::nullopt;
    if (normalized == "now" || normalized == "just now")
        return reference;
    constexpr std::string_view ago = "ago";
    // Only past times are understood, so "in 5 minutes" gives no value. The size test comes first
    // because the subtraction would wrap round on shorter text.
    if (normalized.size() < ago.size() || normalized.compare(normalized.size() - ago.size(), ago.size(), ago) != 0)
        return std::nullopt;
    const std::string_view remainder =
        trimmedWhitespaceAndNewlines(std::string_view(normalized).substr(0, normalized.size() - ago.size()));
    if (remainder.empty())
        return std::nullopt;

    // Amounts add up: "2 hours, 5 min ago" gives 2 * 3600 + 5 * 60 = 7500 seconds before the
    // reference.
    std::int64_t totalSeconds = 0;
    bool counted = false;
    bool overflow = false;
    forEachAmount(remainder, [&](const AmountMatch &match) {
        if (overflow || !isAsciiDigits(match.number))
            return;
        // Only ASCII digits reach here: no sign, so a value is never negative.
        std::int64_t amount = 0;
        for (char c : match.number) {
            // Tests before multiplying, so the arithmetic itself can't overflow. An oversized
            // number loses only its own match; the others still count.
            if (amount > (INT64_MAX - (c - '0')) / 10)
                return; // does not parse as a 64-bit integer: skip the match
            amount = amount * 10 + (c - '0');
        }
        const auto unitSeconds = relativeUnitSeconds(match.unit);
        // An unknown unit is skipped in the same way: "3 foo 2 h ago" counts only the 2 hours.
        if (!unitSeconds)
            return;
        std::int64_t product = 0;
        // The built-ins return true on overflow and may leave a wrapped total behind. That total
        // is unusable, so the flag makes the whole parse fail and later matches are ignored.
        if (__builtin_mul_overflow(amount, *unitSeconds, &product) ||
            __builtin_add_overflow(totalSeconds, product, &totalSeconds)) {
            overflow = true;
            return;
        }
        // Tells "0 s ago", which is valid and gives the reference itself, from text in which no
        // amount was usable.
        counted = true;
    });
    if (overflow || !counted)
        return std::nullopt;
    std::int64_t totalMilliseconds = 0;
    std::int64_t resultMilliseconds = 0;
    // The total can fit in seconds yet overflow in milliseconds, or when taken from the reference,
    // so both steps are checked.
    if (__builtin_mul_overflow(totalSeconds, std::int64_t(1000), &totalMilliseconds) ||
        __builtin_sub_overflow(millisecondsSince1970(reference), totalMilliseconds, &resultMilliseconds))
        return std::nullopt;
    return dateFromMilliseconds(resultMilliseconds);
}

// Measures from the moment of the call, so the same text gives a later result each time it is
// parsed.
std::optional<std::int64_t> parseRelativeDateMillis(std::string_view text) {
    if (auto date = parseRelativeDate(text, currentDate()))
        return millisecondsSince1970(*date);
    return std::nullopt;
}

} // namespace Quenlark
