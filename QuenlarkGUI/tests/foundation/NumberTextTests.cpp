/*
 * Pins down how numbers are read from and written to text, independent of the locale of the
 * process. Tables fix the accepted syntax and the exact output. One test then switches the whole
 * process to a locale with a decimal comma and repeats the conversions, those of the JSON helpers
 * included. That test is skipped where the locale cannot be built, and the locale is reset when
 * its guard object goes out of scope.
 */
#include "foundation/NumberText.h"

#include "TempLogDirectory.h"
#include "foundation/JSONValue.h"
#include "foundation/LenientJSON.h"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <clocale>
#include <cmath>
#include <cstring>
#include <limits>

#include <spawn.h>
#include <sys/wait.h>

using namespace Quenlark;

// POSIX leaves this declaration to the program. It is handed to posix_spawnp so that localedef
// inherits the environment.
extern char **environ;

namespace {

// A German locale (decimal comma) compiled into a temporary directory, active
// for the lifetime of the object. Inactive when it cannot be built here.
class GermanLocale {
public:
    GermanLocale() {
        // The last path component has to be the locale name, since setlocale looks for a directory
        // of that name under LOCPATH. The slash in the path makes localedef write there and not to
        // the system archive.
        const std::string target = (m_directory.path() / "de_DE.UTF-8").string();
        const char *argv[] = {"localedef", "-i", "de_DE", "-f", "UTF-8", target.c_str(), nullptr};
        pid_t pid = 0;
        if (::posix_spawnp(&pid, "localedef", nullptr, nullptr, const_cast<char **>(argv), environ) != 0)
            return;
        int status = 0;
        ::waitpid(pid, &status, 0);
        ::setenv("LOCPATH", m_directory.path().c_str(), 1);
        // This decides success, whatever localedef returned: the name must load and its decimal
        // point must be a comma.
        m_active =
            std::setlocale(LC_ALL, "de_DE.UTF-8") != nullptr && std::strcmp(std::localeconv()->decimal_point, ",") == 0;
    }
    // setlocale acts on the whole process, so later tests would print commas without this reset.
    // The body runs before m_directory is destroyed, so the locale is dropped before its files go.
    ~GermanLocale() {
        std::setlocale(LC_ALL, "C");
        ::unsetenv("LOCPATH");
    }
    bool active() const { return m_active; }

private:
    TempDirectory m_directory;
    bool m_active = false;
};

TEST(NumberText, DecimalIntegerSyntax) {
    // One sign and leading zeros are fine, and the whole text must be digits. A value one past
    // either end of the 64-bit range gives nullopt; it is neither clamped nor wrapped.
    struct Case {
        const char *text;
        std::optional<std::int64_t> expected;
    } cases[] = {
        {"0", 0},
        {"+42", 42},
        {"-7", -7},
        {"007", 7},
        {"9223372036854775807", INT64_MAX},
        {"-9223372036854775808", INT64_MIN},
        {"9223372036854775808", std::nullopt},
        {"-9223372036854775809", std::nullopt},
        {"+", std::nullopt},
        {"-", std::nullopt},
        {"", std::nullopt},
        {" 1", std::nullopt},
        {"1 ", std::nullopt},
        {"1.0", std::nullopt},
        {"1e3", std::nullopt},
        {"1_000", std::nullopt},
        {"++1", std::nullopt},
        {"\u0661", std::nullopt},
    };
    for (const auto &c : cases)
        EXPECT_EQ(decimalIntegerText(c.text), c.expected) << c.text;
}

TEST(NumberText, ShortestDoubleText) {
    // A whole value keeps a trailing .0 as in 100.0, but the exponent form gets none, and its
    // exponent has at least two digits.
    struct Case {
        double value;
        const char *expected;
    } cases[] = {
        {0.5, "0.5"},       {2.5, "2.5"},          {0.1, "0.1"},     {1e-5, "1e-05"},
        {1e20, "1e+20"},    {1234.5, "1234.5"},    {100.0, "100.0"}, {-0.25, "-0.25"},
        {0.0001, "0.0001"}, {1.5e300, "1.5e+300"}, {1e16, "1e+16"},  {std::numeric_limits<double>::infinity(), "inf"},
    };
    for (const auto &c : cases)
        EXPECT_EQ(shortestDoubleText(c.value), c.expected) << c.expected;
    EXPECT_EQ(numberText(0.5), "0.5");
    // Unlike shortestDoubleText, which gives 1e+16 for this value, numberText writes out the
    // digits of a whole number.
    EXPECT_EQ(numberText(1e16), "10000000000000000");
}

TEST(NumberText, GermanLocaleStillWritesAndReadsAPoint) {
    GermanLocale german;
    if (!german.active())
        GTEST_SKIP() << "no German locale can be built here";
    char localized[32];
    // snprintf takes its decimal mark from the locale, so it shows whether the checks below test
    // anything.
    std::snprintf(localized, sizeof localized, "%.1f", 0.5);
    ASSERT_STREQ(localized, "0,5"); // the locale is really in effect
    EXPECT_EQ(shortestDoubleText(0.5), "0.5");
    EXPECT_EQ(scalarText(JSONValue::number(2.5)), "2.5");
    EXPECT_EQ(JSONValue::number(0.5).prettyPrintedString(), "0.5");
    EXPECT_EQ(*JSONValue::parse("0.5")->asNumber(), 0.5);
    EXPECT_EQ(nlohmann::json(0.25).dump(), "0.25");
    EXPECT_EQ(looseStringValue(nlohmann::json::parse("1.5")), "1.5");
    EXPECT_TRUE(parsesAsDouble("0.5"));
    EXPECT_FALSE(parsesAsDouble("0,5"));
}

TEST(NumberText, ParsesAsDouble) {
    // The whole text must be used up, and leading white space is refused, which strtod alone would
    // skip.
    struct Case {
        const char *text;
        bool expected;
    } cases[] = {
        {"1e-3", true}, {"1e3", true},  {"-0.5", true},  {"inf", true},   {"nan", true}, {"+1", true},
        {" 1", false},  {"\t1", false}, {"1.5x", false}, {"1.5 ", false}, {"", false},   {"0,5", false},
    };
    for (const auto &c : cases)
        EXPECT_EQ(parsesAsDouble(c.text), c.expected) << c.text;
}

} // namespace
