// Event texts and JSON string encoding, byte for byte.
#include "core/EventText.h"
#include "base/JsonString.h"

#include <gtest/gtest.h>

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
}

} // namespace
