#include "foundation/DateFormatters.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <thread>
#include <vector>

namespace dateformatterstests {

using namespace Quenlark;
using namespace std::chrono;

namespace {

using std::nullopt;

std::optional<std::int64_t> isoMillis(std::string_view text) {
    auto date = parseISO8601Date(text);
    return date ? std::optional(millisecondsSince1970(*date)) : nullopt;
}

TEST(DateFormatters, ISO8601AcceptedAndRefusedForms) {
    struct Case {
        const char *text;
        std::optional<std::int64_t> milliseconds;
    } cases[] = {
        {"2026-01-31T12:00:00Z", 1769860800000},
        {"2026-01-31T12:00:00.123Z", 1769860800123},
        {"2026-01-31T12:00:00.1Z", 1769860800100},
        {"2026-01-31T12:00:00.123456Z", 1769860800123},
        {"2026-01-31T14:30:00+02:30", 1769860800000},
        {"2026-01-31T09:00:00-03:00", 1769860800000},
        {"1970-01-01T00:00:00Z", 0},
        {"1969-12-31T23:59:59.999Z", -1},
        {"2024-02-29T00:00:00Z", 1709164800000},
        {"2026-01-31", nullopt},
        {"2026-01-31T12:00Z", nullopt},
        {"2026-01-31T12:00:00", nullopt},
        {"2026-01-31 12:00:00Z", nullopt},
        {"2026-01-31t12:00:00z", nullopt},
        {"2026-01-31T12:00:00.Z", nullopt},
        {"2026-01-31T12:00:00+0200", nullopt},
        {" 2026-01-31T12:00:00Z", nullopt},
        {"2026-01-31T12:00:00Z ", nullopt},
        {"2026-13-01T00:00:00Z", nullopt},
        {"2023-02-29T00:00:00Z", nullopt},
        {"2026-01-31T24:00:00Z", nullopt},
        {"2026-01-31T12:60:00Z", nullopt},
        {"2026-01-31T12:00:60Z", nullopt},
        {"26-01-31T12:00:00Z", nullopt},
        {"", nullopt},
    };
    for (const auto &c : cases)
        EXPECT_EQ(isoMillis(c.text), c.milliseconds) << c.text;
}

TEST(DateFormatters, ISO8601Writing) {
    const Date date = dateFromMilliseconds(1769860800123);
    EXPECT_EQ(DateFormatters::iso8601Formatter().string(date), "2026-01-31T12:00:00Z");
    EXPECT_EQ(DateFormatters::iso8601FractionalFormatter().string(date), "2026-01-31T12:00:00.123Z");
    EXPECT_EQ(DateFormatters::iso8601Formatter().string(dateFromMilliseconds(-1)), "1969-12-31T23:59:59Z");
}

TEST(DateFormatters, RelativeDates) {
    const Date reference = dateFromMilliseconds(1'800'000'000'000);
    struct Case {
        const char *text;
        std::optional<std::int64_t> secondsBefore;
    } cases[] = {
        {" Just Now ", 0},
        {"now", 0},
        {"now!", nullopt},
        {"5 minutes ago", 300},
        {"5minutesago", 300},
        {"1h30m ago", 5400},
        {"1 hour, 30 minutes ago", 5400},
        {"1 hour and 30 minutes ago", 5400},
        {"2 mo ago", 5'184'000},
        {"2 m ago", 120},
        {"3 Weeks Ago", 3 * 604'800},
        {"1 yr ago", 31'536'000},
        {"ago", nullopt},
        {"a while ago", nullopt},
        {"an hour ago", nullopt},
        {"in 5 minutes", nullopt},
        {"3 fortnights ago", nullopt},
        {"1 day 3 fortnights ago", 86'400},
        {"0 seconds ago", 0},
        {"\u0665 minutes ago", nullopt}, // Arabic-Indic digit: matched, not counted
        {"\u0665 minutes 2 s ago", 2},
        {"99999999999999999999 s 1 s ago", 1},      // unparseable amount is skipped
        {"9223372036854775807 years ago", nullopt}, // overflow gives none, never a crash
        {"", nullopt},
    };
    for (const auto &c : cases) {
        const auto date = parseRelativeDate(c.text, reference);
        if (!c.secondsBefore) {
            EXPECT_EQ(date, nullopt) << c.text;
            continue;
        }
        ASSERT_TRUE(date.has_value()) << c.text;
        EXPECT_EQ(duration_cast<seconds>(reference - *date).count(), *c.secondsBefore) << c.text;
    }
}

TEST(DateFormatters, RelativeUnitTable) {
    EXPECT_EQ(relativeUnitSeconds("m"), 60);
    EXPECT_EQ(relativeUnitSeconds("mo"), 2'592'000);
    EXPECT_EQ(relativeUnitSeconds("mos"), 2'592'000);
    EXPECT_EQ(relativeUnitSeconds("wks"), 604'800);
    EXPECT_EQ(relativeUnitSeconds("fortnight"), nullopt);
    EXPECT_EQ(relativeUnitSeconds("M"), nullopt); // callers lower-case first
}

TEST(DateFormatters, FixedFormatsUsePosixLocaleAndGivenZone) {
    const Date date = dateFromMilliseconds(1769860800123); // 2026-01-31T12:00:00.123Z
    struct Case {
        const char *format;
        const char *expected;
    } cases[] = {
        {"HH:mm:ss", "12:00:00"},
        {"HH:mm:ss.SSS", "12:00:00.123"},
        {"yyyy-MM-dd", "2026-01-31"},
        {"yyyy-MM-dd HH:mm", "2026-01-31 12:00"},
        {"yyyy-MM-dd HH:mm:ss", "2026-01-31 12:00:00"},
        {"yyyyMMdd-HHmm", "20260131-1200"},
        {"yyyy-MM-dd-HHmmss", "2026-01-31-120000"},
    };
    for (const auto &c : cases)
        EXPECT_EQ(DateFormatters::makeFixedFormatDateFormatter(c.format, "UTC")->string(date), c.expected) << c.format;
    EXPECT_EQ(DateFormatters::makeFixedFormatDateFormatter("HH:mm", "Asia/Kolkata")->string(date), "17:30");
}

TEST(DateFormatters, SharedFormattersProduceText) {
    const Date date = currentDate();
    EXPECT_EQ(DateFormatters::timeOfDayMillisFormatter().string(date).size(), 12u);
    EXPECT_EQ(DateFormatters::fileStampFormatter().string(date).size(), 17u);
    EXPECT_FALSE(DateFormatters::shortDateShortTimeFormatter().string(date).empty());
    EXPECT_FALSE(DateFormatters::mediumDateShortTimeFormatter().string(date).empty());
    const std::string past = DateFormatters::relativeDateFormatter().localizedString(date - minutes(5), date);
    const std::string future = DateFormatters::relativeDateFormatter().localizedString(date + hours(2), date);
    EXPECT_NE(past.find('5'), std::string::npos) << past;
    EXPECT_NE(future.find('2'), std::string::npos) << future;
    EXPECT_NE(past, future);
}

TEST(DateFormatters, SharedFormattersAreSafeAcrossThreads) {
    std::vector<std::thread> threads;
    std::atomic<int> mismatches{0};
    for (int t = 0; t < 4; ++t) {
        threads.emplace_back([&mismatches, t] {
            for (int i = 0; i < 500; ++i) {
                const Date date = dateFromMilliseconds(1769860800000 + (t * 1000 + i) * 1000LL);
                const std::string text = DateFormatters::iso8601Formatter().string(date);
                if (parseISO8601Date(text) != date)
                    ++mismatches;
                if (DateFormatters::dateTimeSecondsFormatter().string(date).size() != 19)
                    ++mismatches;
            }
        });
    }
    for (auto &thread : threads)
        thread.join();
    EXPECT_EQ(mismatches.load(), 0);
}

} // namespace

} // namespace dateformatterstests
