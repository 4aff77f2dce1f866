#pragma once
// DateFormatters: the application's one place for date formatting and parsing.
// Shared formatters are created once on first use and never changed; fixed
// formats use the POSIX English locale and the time zone current at creation,
// styled and relative formatters the user's locale and time zone. Every
// formatter is safe to use from several threads at once. The parsers (strict
// ISO-8601, relative texts such as "5 minutes ago") never fail loudly.

#include <chrono>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

namespace Quenlark {

// A moment in time, to the millisecond.
using Date = std::chrono::sys_time<std::chrono::milliseconds>;

inline std::int64_t millisecondsSince1970(Date date) { return date.time_since_epoch().count(); }
inline Date dateFromMilliseconds(std::int64_t milliseconds) { return Date(std::chrono::milliseconds(milliseconds)); }
// The current time.
Date currentDate();

// A formatter of dates into text (fixed pattern or date/time styles).
class DateFormatter {
public:
    virtual ~DateFormatter() = default;
    virtual std::string string(Date date) const = 0;
};

enum class DateFormatterStyle { none, shortStyle, mediumStyle, longStyle, fullStyle };

// ISO-8601 internet date-time: "2026-01-31T12:00:00Z", with or without
// fractional seconds. Writing is in UTC; reading requires the full date with
// dashes, "T", the time with colons and a zone ("Z" or "+hh:mm"), and, with
// `fractionalSeconds`, a fraction of one or more digits (kept to milliseconds).
class ISO8601DateFormatter {
public:
    struct Options {
        bool fractionalSeconds = false;
    };
    explicit ISO8601DateFormatter(Options options) : m_options(options) {}
    std::string string(Date date) const;
    std::optional<Date> date(std::string_view text) const;
    Options options() const { return m_options; }

private:
    Options m_options;
};

// Relative date-time text ("5 min. ago", "in 2 hr.") in the user's language,
// with abbreviated units.
class RelativeDateTimeFormatter {
public:
    enum class UnitsStyle { full, shortStyle, abbreviated };
    explicit RelativeDateTimeFormatter(UnitsStyle style);
    ~RelativeDateTimeFormatter();
    std::string localizedString(Date date, Date relativeTo) const;

private:
    struct Impl;
    std::unique_ptr<Impl> m_impl;
};

namespace DateFormatters {

const ISO8601DateFormatter &iso8601FractionalFormatter();
const ISO8601DateFormatter &iso8601Formatter();
const RelativeDateTimeFormatter &relativeDateFormatter();
const DateFormatter &shortDateShortTimeFormatter();
const DateFormatter &shortDateMediumTimeFormatter();
const DateFormatter &mediumDateShortTimeFormatter();
const DateFormatter &timeOfDayFormatter();       // "HH:mm:ss"
const DateFormatter &timeOfDayMillisFormatter(); // "HH:mm:ss.SSS"
const DateFormatter &dayFormatter();             // "yyyy-MM-dd"
const DateFormatter &dateTimeMinutesFormatter(); // "yyyy-MM-dd HH:mm"
const DateFormatter &dateTimeSecondsFormatter(); // "yyyy-MM-dd HH:mm:ss"
const DateFormatter &compactStampFormatter();    // "yyyyMMdd-HHmm"
const DateFormatter &fileStampFormatter();       // "yyyy-MM-dd-HHmmss"

// The builders behind the table. A fixed pattern uses the POSIX English locale
// and `timeZoneId` (empty: the current zone, taken now).
std::unique_ptr<DateFormatter> makeFixedFormatDateFormatter(std::string_view format, std::string_view timeZoneId = {});
std::unique_ptr<DateFormatter> makeStyledDateFormatter(DateFormatterStyle dateStyle, DateFormatterStyle timeStyle);
std::unique_ptr<ISO8601DateFormatter> makeConfiguredFormatter(ISO8601DateFormatter::Options options);
std::unique_ptr<RelativeDateTimeFormatter> makeConfiguredFormatter(RelativeDateTimeFormatter::UnitsStyle style);

} // namespace DateFormatters

// Parses with the fractional formatter, then with the plain one.
std::optional<Date> parseISO8601Date(std::string_view text);

// "now", "just now" (the reference itself) or amounts with units followed by
// "ago" ("5 minutes ago", "1h30m ago", "1 hour, 30 minutes ago").
std::optional<Date> parseRelativeDate(std::string_view text, Date reference);
// parseRelativeDate against the current time, as milliseconds since 1970.
std::optional<std::int64_t> parseRelativeDateMillis(std::string_view text);

// Seconds of one relative unit word ("m" is minutes; months need "mo").
std::optional<std::int64_t> relativeUnitSeconds(std::string_view unit);

} // namespace Quenlark
