#include "models/ChatContentMerge.h"
#include "models/GraphemeText.h"
#include "models/TextOverlap.h"

#include <gtest/gtest.h>

#include <random>

using namespace Quenlark;

namespace {

struct MergeCase {
    const char *a;
    const char *b;
    std::optional<std::int64_t> ta;
    std::optional<std::int64_t> tb;
    const char *expected;
};

// Character-by-character definitions, for cross-checking the linear versions.
size_t naiveSuffixPrefixOverlap(const std::string &a, const std::string &b) {
    for (size_t length = std::min(a.size(), b.size()); length >= 1; --length) {
        if (a.compare(a.size() - length, length, b, 0, length) == 0)
            return length;
    }
    return 0;
}

std::optional<OverlapAnchor> naiveOverlapAnchor(const std::string &a, const std::string &b) {
    const size_t n = std::min(a.size(), b.size());
    const auto minimum = minimumOverlap(n);
    if (!minimum)
        return std::nullopt;
    for (size_t length = n; length >= *minimum; --length) {
        const size_t p = a.rfind(b.substr(0, length));
        if (p != std::string::npos && p + length < a.size())
            return OverlapAnchor{p + length, length};
    }
    return std::nullopt;
}

} // namespace

TEST(ChatContentMerge, MergeRules) {
    const MergeCase cases[] = {
        {"", "b", {}, {}, "b"},
        {"a", "", {}, {}, "a"},
        {"same", "same", {}, {}, "same"},
        {"Hello", "Hello world", {}, {}, "Hello world"},         // cumulative, no seam
        {"Hello world", "Hello", {}, {}, "Hello world"},         // a has prefix b
        {"say Hello world", "Hello", {}, {}, "say Hello world"}, // a contains b
        {"lo", "Hello world", {}, {}, "Hello world"},            // b contains a
        {"abc", "cde", {}, {}, "abcde"},                         // one-character seam
        {"cde", "abc", {}, {}, "abcde"},                         // seam the other way (g > f)
        {"xyz", "cde", 200, 100, "cdexyz"},                      // no relation, older incoming
        {"xyz", "cde", 100, 200, "xyzcde"},
        {"xyz", "cde", 100, {}, "xyzcde"},
        {"Streaming partial answer",
         "Streaming partial answer answer continues",
         {},
         {},
         "Streaming partial answer continues"}, // repeated seam dropped
        {"The answer is forty-two. More text here",
         "The answer is forty-two! Better text",
         {},
         {},
         "The answer is forty-two! Better text"}, // anchor (23, 23)
    };
    for (const MergeCase &c : cases)
        EXPECT_EQ(mergeStreamedContent(c.a, c.b, c.ta, c.tb), c.expected) << c.a << " + " << c.b;
}

TEST(ChatContentMerge, Continuation) {
    EXPECT_FALSE(chatContentContinues("", "a"));
    EXPECT_FALSE(chatContentContinues("a", ""));
    EXPECT_TRUE(chatContentContinues("abc", "cde"));
    EXPECT_TRUE(chatContentContinues("Hello", "Hello world"));
    EXPECT_TRUE(chatContentContinues("say hi there", "hi"));
    EXPECT_FALSE(chatContentContinues("xyz", "cde"));
    EXPECT_TRUE(
        chatContentContinues("The answer is forty-two. More text here", "The answer is forty-two! Better text"));
}

TEST(ChatContentMerge, SeamsAndAnchors) {
    EXPECT_EQ(minimumOverlap(5), std::nullopt);
    EXPECT_EQ(minimumOverlap(6), 6u);
    EXPECT_EQ(minimumOverlap(17), 6u);
    EXPECT_EQ(minimumOverlap(18), 6u);
    EXPECT_EQ(minimumOverlap(71), 23u);
    EXPECT_EQ(minimumOverlap(72), 24u);
    EXPECT_EQ(appendWithOverlap("abc", ""), "abc");
    EXPECT_EQ(appendWithOverlap("abcde", "cdefgh"), std::nullopt); // too short for any seam
    EXPECT_EQ(appendWithOverlap("xx abcdef", "abcdef yy"), "xx abcdef yy");
    EXPECT_EQ(appendWithOverlap("xxxxx abcde", "abcde yyyyyy"), std::nullopt); // seam 5 < 6
    EXPECT_EQ(overlapAnchor("The answer is forty-two. More text here", "The answer is forty-two! Better text"),
              (OverlapAnchor{23, 23}));
    // The last occurrence decides; one that ends at a's very end does not count.
    // ("abcdefg" last occurs at the end of a, so the next shorter prefix decides.)
    EXPECT_EQ(overlapAnchor("abcdefg abcdefg", "abcdefg!"), (OverlapAnchor{14, 6}));
    EXPECT_EQ(overlapAnchor("xx abcdefg", "abcdefg!"), (OverlapAnchor{9, 6}));
    EXPECT_EQ(overlapAnchor("xx abcdef", "abcdef!"), std::nullopt);
}

TEST(ChatContentMerge, CountsUserPerceivedCharacters) {
    // "e" + COMBINING ACUTE equals the precomposed "é" (canonical equivalence).
    EXPECT_EQ(suffixPrefixOverlap("caf\u00e9", "cafe\u0301s"), 4u);
    EXPECT_EQ(suffixPrefixOverlap("le caf\u00e9", "cafe\u0301 noir"), 4u);
    EXPECT_TRUE(chatContentContinues("caf\u00e9", "cafe\u0301 noir"));
    EXPECT_EQ(mergeStreamedContent("caf\u00e9", "cafe\u0301 au lait", {}, {}), "cafe\u0301 au lait");
    // A seam never splits a character: "e" alone is not a prefix of "e" + accent.
    EXPECT_EQ(suffixPrefixOverlap("abce", "e\u0301xyz"), 0u);
    // Emoji with skin tone and CR LF are single characters.
    EXPECT_EQ(suffixPrefixOverlap("hi \U0001F44D\U0001F3FD", "\U0001F44D\U0001F3FD there"), 1u);
    EXPECT_EQ(suffixPrefixOverlap("line\r\n", "\r\nnext"), 1u);
    EXPECT_EQ(suffixPrefixOverlap("line\r", "\r\nnext"), 0u);
    // Invalid UTF-8 is kept byte for byte.
    EXPECT_EQ(mergeStreamedContent("ab\xff",
                                   "\xff"
                                   "cd",
                                   {}, {}),
              "ab\xff"
              "cd");
}

TEST(ChatContentMerge, LinearSearchesMatchTheDefinitions) {
    std::mt19937 random(12345);
    std::uniform_int_distribution<int> length(0, 40);
    std::uniform_int_distribution<int> letter(0, 2);
    auto make = [&] {
        std::string text(static_cast<size_t>(length(random)), 'a');
        for (char &c : text)
            c = static_cast<char>('a' + letter(random));
        return text;
    };
    for (int round = 0; round < 3000; ++round) {
        const std::string a = make();
        const std::string b = round % 3 == 0 ? a.substr(a.size() / 3) + make() : make();
        ASSERT_EQ(suffixPrefixOverlap(a, b), naiveSuffixPrefixOverlap(a, b)) << a << " | " << b;
        ASSERT_EQ(overlapAnchor(a, b), naiveOverlapAnchor(a, b)) << a << " | " << b;
    }
}
