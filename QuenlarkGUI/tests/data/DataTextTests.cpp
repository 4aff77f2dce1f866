// The data screens' plain functions as tables: the facts' value preview, ages,
// timestamps and indented values, the recall score's colour and decimals, and
// the prompt input values (merged, defaulted, carried over, compared).

#include "data/MemoryText.h"
#include "data/PromptInputValues.h"
#include "foundation/NumberText.h"
#include "theme/ThemePalette.h"

#include <gtest/gtest.h>

#include <QByteArray>

#include <clocale>
#include <cmath>
#include <cstring>
#include <limits>

namespace datatexttests {

using namespace Quenlark;

namespace {

TEST(MemoryText, ValuePreviewTrimsUnquotesAndCutsByCharacters) {
    const std::string hundred(100, 'v');
    // "é" as e + combining acute: one character, three bytes.
    std::string accented;
    for (int i = 0; i < 70; ++i)
        accented += "e\xCC\x81";
    std::string accented57;
    for (int i = 0; i < 57; ++i)
        accented57 += "e\xCC\x81";
    struct Case {
        const char *name;
        std::string value;
        int maxLength;
        std::string expected;
    } cases[] = {
        {"quoted word", "\"hello\"", 60, "hello"},
        {"only spaces", "   \n\t ", 60, ""},
        {"one double quote", "\"", 60, "\""},
        {"100 characters", hundred, 60, std::string(57, 'v') + "..."},
        {"60 characters whole", std::string(60, 'w'), 60, std::string(60, 'w')},
        {"escapes kept", "\"a\\\"b\\n\"", 60, "a\\\"b\\n"},
        {"surrounding space trimmed", "  {\"a\":1}\n", 60, "{\"a\":1}"},
        {"graphemes counted, not bytes", accented, 60, accented57 + "..."},
        {"limit 3 cuts without dots", "abcdef", 3, "abc"},
        {"limit below 1 counts as 1", "abcdef", 0, "a"},
    };
    for (const auto &c : cases)
        EXPECT_EQ(memoryValuePreview(c.value, c.maxLength), c.expected) << c.name;
}

TEST(MemoryText, RelativeTimeByUnitsRoundingDown) {
    const std::int64_t nowMs = 1'700'000'000'000;
    const Date now = dateFromMilliseconds(nowMs);
    struct Case {
        std::int64_t ageSeconds;
        std::string expected;
    } cases[] = {{59, "59s ago"},    {60, "1m ago"},    {3599, "59m ago"}, {3600, "1h ago"},
                 {86399, "23h ago"}, {86400, "1d ago"}, {-10, "0s ago"},   {400 * 86400 + 5, "400d ago"}};
    for (const auto &c : cases)
        EXPECT_EQ(memoryRelativeTime(nowMs - c.ageSeconds * 1000, now), c.expected) << c.ageSeconds;
    EXPECT_EQ(memoryRelativeTime(0, now), "");
    EXPECT_EQ(memoryRelativeTime(-5, now), "");
    // 999 ms is not yet a second.
    EXPECT_EQ(memoryRelativeTime(nowMs - 999, now), "0s ago");
}

TEST(MemoryText, FormatTimestampWithAndWithoutAge) {
    const std::int64_t t = 1'700'000'000'000;
    const Date now = dateFromMilliseconds(t + 300'000);
    const std::string plain = memoryFormatTimestamp(t, false, now);
    EXPECT_EQ(plain, DateFormatters::dateTimeSecondsFormatter().string(dateFromMilliseconds(t)));
    ASSERT_EQ(plain.size(), 19u);
    EXPECT_EQ(plain[4], '-');
    EXPECT_EQ(plain[13], ':');
    EXPECT_EQ(memoryFormatTimestamp(t, true, now), plain + " (5m ago)");
    EXPECT_EQ(memoryFormatTimestamp(0, true, now), "-");
    EXPECT_EQ(memoryFormatTimestamp(-1, false, now), "-");
}

TEST(MemoryText, PrettyJSONIndentsWhatParsesAndTrimsWhatDoesNot) {
    struct Case {
        const char *name;
        std::string value;
        std::string expected;
    } cases[] = {
        {"blank", "  \n ", "(empty)"},
        {"invalid", "  {not json  ", "{not json"},
        {"scalar", " 42 ", "42"},
        {"quoted string keeps quotes", "\"tone\"", "\"tone\""},
        {"object indented", "{\"b\":[1,2],\"a\":true}", "{\n  \"a\": true,\n  \"b\": [\n    1,\n    2\n  ]\n}"},
        {"trailing garbage", "{\"a\":1} x", "{\"a\":1} x"},
    };
    for (const auto &c : cases)
        EXPECT_EQ(memoryPrettyJSON(c.value), c.expected) << c.name;
    // Nesting past the reader's limit is shown as text, not parsed.
    const std::string deep = std::string(600, '[') + std::string(600, ']');
    EXPECT_EQ(memoryPrettyJSON(deep), deep);
}

TEST(MemoryText, ScoreColourAndDecimals) {
    const ThemePalette &theme = ThemePalette::shared();
    struct Case {
        double score;
        QColor colour;
        std::string text;
    } cases[] = {{0.799, theme.warning, "0.80"}, {1.7, theme.success, "1.70"}, {0.8, theme.success, "0.80"},
                 {0.5, theme.warning, "0.50"},   {0, theme.danger, "0.00"},    {-0.2, theme.danger, "-0.20"},
                 {0.4999, theme.danger, "0.50"}};
    for (const auto &c : cases) {
        EXPECT_EQ(scoreColor(c.score), c.colour) << c.score;
        EXPECT_EQ(fixedDecimalsText(c.score, 2), c.text) << c.score;
    }
    EXPECT_EQ(scoreColor(std::numeric_limits<double>::quiet_NaN()), theme.textTertiary);
    EXPECT_EQ(scoreColor(std::numeric_limits<double>::infinity()), theme.textTertiary);
    EXPECT_EQ(fixedDecimalsText(std::numeric_limits<double>::quiet_NaN(), 2), "nan");
    EXPECT_EQ(fixedDecimalsText(1234567.125, 2), "1234567.12");
}

// The entry "data_tests.de_DE" runs every case of this program under
// LC_ALL=de_DE.UTF-8, whose decimal separator is a comma; this case makes sure
// that locale is really in effect there (the application object took it from
// the environment), and skips that entry when the machine lacks it.
TEST(DataLocale, TheLocaleAskedForIsInEffect) {
    const QByteArray asked = qgetenv("LC_ALL");
    if (!asked.startsWith("de_DE"))
        return;
    if (!std::setlocale(LC_NUMERIC, nullptr) || std::strcmp(std::localeconv()->decimal_point, ",") != 0)
        GTEST_SKIP() << "the de_DE.UTF-8 locale is missing (scripts/setup generates it)";
    EXPECT_EQ(fixedDecimalsText(0.799, 2), "0.80");
}

PromptInput input(std::string name, std::optional<std::string> type = std::nullopt,
                  std::optional<std::string> defaultValue = std::nullopt) {
    return {std::move(name), std::move(type), std::move(defaultValue)};
}

TEST(PromptInputValues, MergeTakesTheSourceOrderAndTheKnownTypesAndDefaults) {
    const std::vector<PromptInput> known = {input("tone", "enum", "calm"), input("extra", "string", "x"),
                                            input("tone", "number", "loud")};
    struct Case {
        const char *name;
        std::string source;
        std::vector<PromptInput> expected;
    } cases[] = {
        {"nothing declared keeps the known list", "Plain text", known},
        {"source order, known type and default, unknown names dropped",
         "Write {props.topic} in a {props.tone} way",
         {input("topic", "string"), input("tone", "enum", "calm")}},
        {"front matter default kept when the known input has none",
         "---\ninputs:\n  - name: topic\n    default: cats\n---\n{props.topic}",
         {input("topic", "string", "cats")}},
    };
    for (const auto &c : cases)
        EXPECT_EQ(mergePromptInputs(c.source, known), c.expected) << c.name;
}

TEST(PromptInputValues, DefaultsCarryOverAndNormalisation) {
    const std::vector<PromptInput> inputs = {input("a", std::nullopt, "1"), input("b"), input("a", std::nullopt, "2"),
                                             input("c", std::nullopt, "")};
    EXPECT_EQ(defaultPromptInputValues(inputs), (PromptInputValues{{"a", "2"}, {"c", ""}}));
    EXPECT_EQ(defaultPromptInputValues({}), PromptInputValues{});

    // Value, else default, else nothing; names outside the list dropped.
    EXPECT_EQ(carryOverPromptInputValues({input("a"), input("b"), input("c")}, {{"a", "typed"}, {"gone", "x"}},
                                         {{"a", "def"}, {"b", "defB"}}),
              (PromptInputValues{{"a", "typed"}, {"b", "defB"}}));
    // An empty typed value is a value.
    EXPECT_EQ(carryOverPromptInputValues({input("a")}, {{"a", ""}}, {{"a", "def"}}), (PromptInputValues{{"a", ""}}));

    const std::vector<PromptInput> ab = {input("a"), input("b")};
    EXPECT_EQ(normalizedPromptInputValues({{"a", "1"}, {"zzz", "2"}}, ab), (PromptInputValues{{"a", "1"}, {"b", ""}}));
    // Missing versus empty, and names outside the list, compare equal.
    EXPECT_EQ(normalizedPromptInputValues({{"b", ""}, {"x", "1"}}, ab), normalizedPromptInputValues({}, ab));
    EXPECT_NE(normalizedPromptInputValues({{"b", " "}}, ab), normalizedPromptInputValues({}, ab));
}

} // namespace

} // namespace datatexttests
