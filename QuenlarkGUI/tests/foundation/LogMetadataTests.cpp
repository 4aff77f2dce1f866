/*
 * Covers what happens to metadata on its way into a log: credentials are masked, keys trimmed,
 * control characters escaped, long values cut, and the result printed as pairs. redactLogMetadata
 * does the cleaning and returns nullopt when no pair is left, so its callers need not handle an
 * empty map. formatLogMetadata turns a map into text and also answers nullopt when there is
 * nothing to print.
 */
#include "foundation/LogMetadata.h"

#include <gtest/gtest.h>

using namespace Quenlark;

namespace {

TEST(LogMetadata, RedactedAndKeptKeys) {
    // Case does not matter, and a hyphen works like an underscore, as in Session-Token. The kept
    // keys guard against matching too much: a plain substring test would also hide token_count and
    // author.
    struct Case {
        const char *key;
        bool redacted;
    } cases[] = {
        {"Authorization", true},
        {"X_API_KEY", true},
        {"refresh_token", true},
        {"token", true},
        {"cookies", true},
        {"client_secret", true},
        {"PASSWORD", true},
        {"private_key", true},
        {"bearer", true},
        {"apikey", true},
        {"github_access_token", true},
        {"code_verifier", true},
        {"credentials", true},
        {"passwd", true},
        {"id_jwt", true},
        {"x_session_token", true},
        {"Session-Token", true},
        {"tokens", false},
        {"token_count", false},
        {"author", false},
        {"api key", false},
        {"auth", false},
        {"duration_ms", false},
        {"error", false},
        {"path", false},
    };
    for (const Case &c : cases) {
        const auto cleaned = redactLogMetadata(LogMetadata{{c.key, "value"}});
        ASSERT_TRUE(cleaned.has_value()) << c.key;
        EXPECT_EQ(cleaned->at(c.key), c.redacted ? "[redacted]" : "value") << c.key;
        // The predicate must agree with the redaction for the same key.
        EXPECT_EQ(isCredentialLogKey(c.key), c.redacted) << c.key;
    }
}

TEST(LogMetadata, KeysAreTrimmedAndBlankKeysDropped) {
    EXPECT_EQ(redactLogMetadata(std::nullopt), std::nullopt);
    EXPECT_EQ(redactLogMetadata(LogMetadata{}), std::nullopt);
    EXPECT_EQ(redactLogMetadata(LogMetadata{{"  ", "x"}}), std::nullopt);
    // The key made of a line feed is blank after trimming and goes. In the value each control
    // character becomes a backslash and a letter, so 6 characters grow to 9.
    const auto cleaned = redactLogMetadata(LogMetadata{{" note ", "a\nb\r\tc"}, {"\n", "dropped"}});
    ASSERT_TRUE(cleaned);
    EXPECT_EQ(*cleaned, (LogMetadata{{"note", "a\\nb\\r\\tc"}}));
    // A credential key keeps its trimmed spelling.
    EXPECT_EQ(redactLogMetadata(LogMetadata{{" Api_Key ", "k"}})->at("Api_Key"), "[redacted]");
}

TEST(LogMetadata, LongValuesAreCutByUserPerceivedCharacters) {
    struct Case {
        std::string value;
        std::size_t expectedCharacters; // of the stored value
        bool truncated;
    } cases[] = {
        {std::string(500, 'x'), 500, false},
        {std::string(501, 'x'), 514, true},
        {std::string(600, 'x'), 514, true},
        // 500 characters of two bytes each are kept whole (1000 bytes).
        {[] {
             std::string s;
             for (int i = 0; i < 500; ++i)
                 s += "\u00e9";
             return s;
         }(),
         500, false},
        // e + combining acute is one character: 500 of them (1500 bytes) stay whole.
        {[] {
             std::string s;
             for (int i = 0; i < 500; ++i)
                 s += "e\u0301";
             return s;
         }(),
         500, false},
        // 499 x and a line feed become 501 characters after escaping.
        {std::string(499, 'x') + "\n", 514, true},
    };
    for (const Case &c : cases) {
        const auto cleaned = redactLogMetadata(LogMetadata{{"k", c.value}});
        const std::string &stored = cleaned->at("k");
        // The marker is 14 characters long, so a cut value holds 500 + 14. The sizes compared
        // below are bytes, which works because the values that are cut here are ASCII.
        EXPECT_EQ(stored.ends_with("...(truncated)"), c.truncated);
        if (c.truncated)
            EXPECT_EQ(stored.size(), 500u + 14u);
        else
            EXPECT_EQ(stored.size(), c.value.size());
    }
    std::string emoji;
    for (int i = 0; i < 600; ++i)
        emoji += "\U0001F44D\U0001F3FD"; // thumbs up with a skin tone: one character, 8 bytes
    const std::string stored = redactLogMetadata(LogMetadata{{"k", emoji}})->at("k");
    // The limit keeps 500 emoji, 4000 bytes. Each is two code points, so a limit counted in code
    // points would keep 250 of them.
    EXPECT_EQ(stored, emoji.substr(0, 500 * 8) + "...(truncated)");
}

TEST(LogMetadata, FormattedAsSortedPairs) {
    EXPECT_EQ(formatLogMetadata(std::nullopt), std::nullopt);
    EXPECT_EQ(formatLogMetadata(LogMetadata{}), std::nullopt);
    EXPECT_EQ(formatLogMetadata(LogMetadata{{"b", "2"}, {"a", "1"}}), "a=1 b=2");
    EXPECT_EQ(formatLogMetadata(LogMetadata{{"\u00e9", "x"}, {"z", "y"}, {"B", "q r"}}), "B=q r z=y \u00e9=x");
}

} // namespace
