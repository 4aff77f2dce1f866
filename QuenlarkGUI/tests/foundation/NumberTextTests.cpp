#include "NumberText.h"

#include <gtest/gtest.h>

#include <clocale>
#include <cmath>
#include <limits>

namespace {

TEST(NumberText, DecimalIntegerSyntax)
{
    struct Case {
        const char* text;
        std::optional<std::int64_t> expected;
    } cases[] = {
        {"0", 0}, {"+42", 42}, {"-7", -7}, {"007", 7}, {"9223372036854775807", INT64_MAX},
        {"-9223372036854775808", INT64_MIN}, {"9223372036854775808", std::nullopt},
        {"-9223372036854775809", std::nullopt}, {"+", std::nullopt}, {"-", std::nullopt}, {"", std::nullopt},
        {" 1", std::nullopt}, {"1 ", std::nullopt}, {"1.0", std::nullopt}, {"1e3", std::nullopt},
        {"1_000", std::nullopt}, {"++1", std::nullopt}, {"\u0661", std::nullopt},
    };
    for (const auto& c : cases)
        EXPECT_EQ(decimalIntegerText(c.text), c.expected) << c.text;
}

TEST(NumberText, ShortestDoubleTextIsLocaleIndependent)
{
    // A locale with a decimal comma must not change any text.
    const char* previous = std::setlocale(LC_ALL, "de_DE.UTF-8");
    struct Case {
        double value;
        const char* expected;
    } cases[] = {
        {0.5, "0.5"}, {2.5, "2.5"}, {0.1, "0.1"}, {1e-5, "1e-05"}, {1e20, "1e+20"}, {1234.5, "1234.5"},
        {100.0, "100.0"}, {-0.25, "-0.25"}, {0.0001, "0.0001"}, {1.5e300, "1.5e+300"}, {1e16, "1e+16"},
        {std::numeric_limits<double>::infinity(), "inf"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(shortestDoubleText(c.value), c.expected) << c.expected;
    EXPECT_EQ(numberText(0.5), "0.5");
    EXPECT_EQ(numberText(1e16), "10000000000000000");
    EXPECT_TRUE(parsesAsDouble("0.5"));
    if (previous)
        std::setlocale(LC_ALL, "C");
}

TEST(NumberText, ParsesAsDouble)
{
    struct Case {
        const char* text;
        bool expected;
    } cases[] = {
        {"1e-3", true}, {"1e3", true}, {"-0.5", true}, {"inf", true}, {"nan", true}, {"+1", true},
        {" 1", false}, {"\t1", false}, {"1.5x", false}, {"1.5 ", false}, {"", false}, {"0,5", false},
    };
    for (const auto& c : cases)
        EXPECT_EQ(parsesAsDouble(c.text), c.expected) << c.text;
}

} // namespace
