// Event texts, JSON string encoding and warning lines, byte for byte.
#include "core/EventText.h"
#include "base/JsonString.h"
#include "base/Warning.h"

#include <gtest/gtest.h>

namespace eventtexttest {

using namespace quenlark::core;
using namespace std::string_literals;

namespace {

TEST(JsonString, EscapesControlBytesAndKeepsTheRest) {
    struct Case {
        std::string in;
        std::string out;
    };
    const Case cases[] = {
        {"", R"("")"},
        {"plain", R"("plain")"},
        {"a\tb\nc\rd", R"("a\tb\nc\rd")"},
        {R"(q"b\)", R"("q\"b\\")"},
        {"\x00\x01\x08\x0b\x0c\x0e\x1b\x1f"s, R"("\u0000\u0001\u0008\u000b\u000c\u000e\u001b\u001f")"},
        {"\x7f\xc3\xa9\xff", "\"\x7f\xc3\xa9\xff\""}, // no UTF-8 validation
        {"/<>'", R"("/<>'")"},
    };
    for (const Case &c : cases) {
        std::string out;
        appendJsonString(out, c.in);
        EXPECT_EQ(out, c.out);
    }
}

TEST(EventText, ExactTexts) {
    EXPECT_EQ(shapeDeltaText("workspaces", "w1", false, std::nullopt),
              R"({"shape":"workspaces","pk":"w1","op":"upsert"})");
    EXPECT_EQ(shapeDeltaText("workspaces", "w\"1", true, 42u),
              R"({"shape":"workspaces","pk":"w\"1","op":"delete","future_id":42})");
    EXPECT_EQ(writeAckText(7, true, 200, "{\"id\":\"x\"}\n"),
              R"({"future_id":7,"ok":true,"status":200,"body":"{\"id\":\"x\"}\n"})");
    EXPECT_EQ(writeAckText(8, false, 0, ""), R"({"future_id":8,"ok":false,"status":0,"body":""})");
    EXPECT_EQ(ptyDataText(1, "\x1b[0m\x00\xc3\xa9"s), "{\"handle\":1,\"bytes\":\"\\u001b[0m\\u0000\xc3\xa9\"}");
    EXPECT_EQ(ptyClosedText(18446744073709551615u), R"({"handle":18446744073709551615})");
    EXPECT_EQ(shapeResetText("workflow_runs", 3), R"({"shape":"workflow_runs","resets":3})");
    EXPECT_EQ(shapeSyncedText("a\"b"), R"({"shape":"a\"b"})");
}

// Texts from the service reach warning lines: a terminal that shows standard
// error must not act on their control characters (a title set by OSC, a
// cursor moved by CSI in its 7-bit, 8-bit or UTF-8 form, a line ended early).
TEST(WarningLine, ControlCharactersAreEscapedAndTheRestKept) {
    struct Case {
        const char *name;
        std::string in;
        std::string out;
    };
    const Case cases[] = {
        {"plain text", "warning: shape runs keeps failing", "warning: shape runs keeps failing"},
        {"a title set by OSC", "refused (403 \x1b]0;owned\x07)", R"(refused (403 \u001b]0;owned\u0007))"},
        {"line ends and tabs", "a\nwarning: fake\r\tb", R"(a\nwarning: fake\r\tb)"},
        {"NUL and DEL",
         "a\x00"
         "b\x7f"s,
         R"(a\u0000b\u007f)"},
        {"C1 CSI in UTF-8",
         "a\xc2\x9b"
         "2J",
         R"(a\u009b2J)"},
        {"a lone 8-bit CSI",
         "a\x9b"
         "2J",
         "a\xef\xbf\xbd"
         "2J"},
        {"letters past ASCII stay", "caf\xc3\xa9 \xc2\xa0\xe2\x80\x94", "caf\xc3\xa9 \xc2\xa0\xe2\x80\x94"},
        {"quotes and backslashes stay", R"(coding "gzip" \x)", R"(coding "gzip" \x)"},
    };
    for (const Case &c : cases)
        EXPECT_EQ(warningLineText(c.in), c.out) << c.name;
}

TEST(WarningLine, WrittenToStandardErrorEscapedAsOneLine) {
    testing::internal::CaptureStderr();
    writeWarningLine("warning: shape runs refused by the service (400 \x1b]0;x\x07\nsecond)");
    EXPECT_EQ(testing::internal::GetCapturedStderr(),
              "warning: shape runs refused by the service (400 \\u001b]0;x\\u0007\\nsecond)\n");
}

} // namespace

} // namespace eventtexttest
