// graphemeCount: user-perceived characters, ASCII stretches counted without
// the segmenter and the rest through it, the seams between them included.

#include "foundation/UnicodeText.h"

#include <gtest/gtest.h>

#include <string>

using namespace Quenlark;

TEST(UnicodeText, GraphemeCountAcrossAsciiAndOtherText) {
    struct Case {
        const char *name;
        std::string text;
        std::size_t count;
    };
    // In the line break case the characters are a, CR LF, b, a lone CR and CR LF, so 5. The long
    // text counts 100,000 + 1 + 99,999, with the seam in its middle.
    const Case cases[] = {
        {"empty", "", 0},
        {"ASCII", "hello, world", 12},
        {"a carriage return and line feed are one", "a\r\nb\r\r\n", 5},
        {"a combining mark joins the ASCII letter before it", "ae\u0301b", 3},
        {"combining marks in a row", "e\u0301\u0302\u0303x", 2},
        {"a prepended mark joins the ASCII letter after it", "\u0600ab", 2},
        {"a joiner joins the letter before it only", "x\u200Dy", 2},
        {"emoji with a skin tone, then ASCII", "\U0001F44D\U0001F3FDx", 2},
        {"flags pair up", "a\U0001F1E9\U0001F1EA\U0001F1EB\U0001F1F7b", 4},
        {"other scripts", "\u0416\u0438\u0437\u043D\u044C", 5},
        {"a long ASCII text", std::string(100'000, 'a') + "e\u0301" + std::string(99'999, 'b'), 200'000},
    };
    for (const Case &c : cases)
        EXPECT_EQ(graphemeCount(c.text), c.count) << c.name;
}
