// Shape response bodies: the message table, row texts written back, every
// truncation of a body, bodies parsed as they arrive, and primary keys of row
// keys.
#include "shape/ShapeMessages.h"

#include <gtest/gtest.h>

#include <span>

namespace shapemessagestest {

using namespace quenlark::shape;

namespace {
struct Expected {
    ShapeMessageKind kind;
    std::string key;
    std::string row;
    bool hasKey = true;
    bool hasValue = true;
};

// A body parsed as it arrives: `arrivals` are how many of its bytes have
// arrived at each step, before the whole body.
std::expected<std::vector<ShapeMessage>, ShapeError>
parseArriving(std::string &body, const std::vector<size_t> &arrivals, std::string &repaired) {
    ShapeBodyParser parser;
    for (size_t arrived : arrivals)
        parser.advance(body.data(), arrived);
    return parser.finish(body.data(), body.size(), repaired);
}

// Every count of bytes from one to all but the last, one after another.
std::vector<size_t> byteByByte(size_t size) {
    std::vector<size_t> arrivals;
    for (size_t n = 1; n < size; ++n)
        arrivals.push_back(n);
    return arrivals;
}
} // namespace

TEST(ShapeMessageParser, Table) {
    struct Case {
        const char *name;
        std::string body;
        std::optional<ShapeError> error;
        std::vector<Expected> messages;
    };
    using K = ShapeMessageKind;
    const std::vector<Case> cases = {
        {"empty array", "[]", {}, {}},
        {"insert, update, delete and controls",
         R"([{"headers":{"operation":"insert"},"key":"k1","value":{"a":1}},
             {"headers":{"operation":"update"},"key":"k2","value":{"a":2}},
             {"headers":{"operation":"delete"},"key":"k3","value":{"id":"k3"}},
             {"headers":{"control":"up-to-date"}},{"headers":{"control":"snapshot-end"}},
             {"headers":{"control":"must-refetch"}}])",
         {},
         {{K::Insert, "k1", R"({"a":1})"},
          {K::Update, "k2", R"({"a":2})"},
          {K::Delete, "k3", R"({"id":"k3"})"},
          {K::UpToDate, "", "", false, false},
          {K::SnapshotEnd, "", "", false, false},
          {K::MustRefetch, "", "", false, false}}},
        {"operation decides over control",
         R"([{"headers":{"control":"up-to-date","operation":"delete"},"key":"x"}])",
         {},
         {{K::Delete, "x", "", true, false}}},
        {"control type ignored when an operation is present",
         R"([{"headers":{"operation":"insert","control":5},"key":"x","value":1}])",
         {},
         {{K::Insert, "x", "1"}}},
        {"null value and absent key",
         R"([{"headers":{"operation":"insert"},"value":null}])",
         {},
         {{K::Insert, "", "", false, false}}},
        {"null key",
         R"([{"headers":{"operation":"insert"},"key":null,"value":{}}])",
         {},
         {{K::Insert, "", "{}", false, true}}},
        {"nested value in received order, one line",
         "[{\"headers\":{\"operation\":\"insert\"},\"key\":\"k\",\"value\":{ \"z\" : [1, {\"b\":true,\"a\":null}],\n"
         " \"a\": \"x\\\"y\\u00e9\\/\", \"big\": 123456789012345678901234567890, \"f\": 1.5e3, \"n\": -7 }}]",
         {},
         {{K::Insert, "k",
           "{\"z\":[1,{\"b\":true,\"a\":null}],\"a\":\"x\\\"y\xC3\xA9/\",\"big\":123456789012345678901234567890,"
           "\"f\":1.5e3,\"n\":-7}"}}},
        {"numbers written as their values",
         R"([{"headers":{"operation":"insert"},"key":"k","value":[-0,-0.0,0E0,1e-400,18446744073709551615,-9223372036854775809]}])",
         {},
         {{K::Insert, "k", "[0,-0.0,0E0,1e-400,18446744073709551615,-9223372036854775809]"}}},
        {"escapes decoded and written again",
         R"([{"headers":{"operation":"insert"},"key":"a\u002fb\ud83d\ude00","value":{"\u006b":"\u0000\u007f\t"}}])",
         {},
         {{K::Insert, "a/b\xF0\x9F\x98\x80", "{\"k\":\"\\u0000\x7F\\t\"}"}}},
        {"escaped member names count as their text",
         R"([{"h\u0065aders":{"op\u0065ration":"delete"},"k\u0065y":"d"}])",
         {},
         {{K::Delete, "d", "", true, false}}},
        // Each row is written over its own value: members after it and the rows after it read as sent.
        {"rows written in place, value first",
         "[{\"value\" : { \"s\" : \"\\u00e9\\ud83d\\ude00\\/\\u0041\" , \"n\" : [ -0 , true ] } , \"key\" : \"a\","
         " \"headers\" : {\"operation\":\"insert\"}},\n {\"value\":\"\\\"\",\"headers\":{\"operation\":\"update\"},"
         "\"key\":\"b\\u0062\"}]",
         {},
         {{K::Insert, "a", "{\"s\":\"\xC3\xA9\xF0\x9F\x98\x80/A\",\"n\":[0,true]}"}, {K::Update, "bb", "\"\\\"\""}}},
        {"byte order mark", "\xEF\xBB\xBF [ ] ", {}, {}},
        {"control characters escaped",
         R"([{"headers":{"operation":"insert"},"key":"k","value":"a\u0001\n"}])",
         {},
         {{K::Insert, "k", R"("a\u0001\n")"}}},
        {"other members ignored",
         R"([{"offset":"1_0","headers":{"operation":"insert","relation":["p","t"]},"key":"k","value":1,"extra":{"key":5}}])",
         {},
         {{K::Insert, "k", "1"}}},
        // Invalid UTF-8 is repaired (one U+FFFD per maximal invalid part), never a refused body.
        {"invalid UTF-8 in a row and its key",
         "[{\"headers\":{\"operation\":\"insert\"},\"key\":\"k\xFF\",\"value\":{\"t\":\"a\xFF"
         "b\xE2\x82|\xED\xA0\x80|\xC0\xAF|\xF0\x9F\x98\x80\"}}]",
         {},
         {{K::Insert, "k\xEF\xBF\xBD",
           "{\"t\":\"a\xEF\xBF\xBD"
           "b\xEF\xBF\xBD|\xEF\xBF\xBD\xEF\xBF\xBD\xEF\xBF\xBD|\xEF\xBF\xBD\xEF\xBF\xBD|\xF0\x9F\x98\x80\"}"}}},
        {"invalid UTF-8 at the end of a member name",
         "[{\"headers\":{\"operation\":\"delete\"},\"key\":\"d\",\"v\xF4\x90\":1}]",
         {},
         {{K::Delete, "d", "", true, false}}},
        // Where elements end is found by following strings and brackets alone.
        {"brackets, commas and escapes in strings and nested values",
         R"([{"headers":{"operation":"insert"},"key":"a,]}","value":{"s":"x\\\",\")],[{\"","t":[[1,2],{"u":[3]}]}},)"
         R"( {"key":"b\\","headers":{"operation":"update"},"value":"\\\\,"} ,{"headers":{"control":"up-to-date"}}])",
         {},
         {{K::Insert, "a,]}", R"({"s":"x\\\",\")],[{\"","t":[[1,2],{"u":[3]}]})"},
          {K::Update, "b\\", R"("\\\\,")"},
          {K::UpToDate, "", "", false, false}}},
        {"invalid UTF-8 in a later element only",
         "[{\"headers\":{\"operation\":\"insert\"},\"key\":\"a\",\"value\":\"\xC3\xA9\"},"
         "{\"headers\":{\"operation\":\"insert\"},\"key\":\"b\",\"value\":\"\xFF\"},"
         "{\"headers\":{\"operation\":\"delete\"},\"key\":\"c\"}]",
         {},
         {{K::Insert, "a", "\"\xC3\xA9\""}, {K::Insert, "b", "\"\xEF\xBF\xBD\""}, {K::Delete, "c", "", true, false}}},
        {"an unknown operation first, a syntax error last",
         R"([{"headers":{"operation":"x"}},{"headers":{"operation":"insert"},"key":"k","value":1},{"headers":}])",
         ShapeError::JsonMalformed},
        {"an unknown operation before a malformed element",
         R"([{"headers":{"control":"up-to-date"}},{"headers":{"operation":"x"}},{"headers":7},{"headers":{}}])",
         ShapeError::JsonMalformed},
        {"text after the array, then a comma", R"([{"headers":{"control":"up-to-date"}}] ,)",
         ShapeError::JsonMalformed},
        {"a closing bracket too many", R"([{"headers":{"control":"up-to-date"}}}],[])", ShapeError::JsonMalformed},
        // Kinds this client does not know are skipped; what it knows around them is applied.
        {"operation in capitals skipped", R"([{"headers":{"operation":"INSERT"},"key":"k"}])", {}, {}},
        {"unknown controls and events skipped, rows around them kept",
         R"([{"headers":{"control":"subset-end"}},{"headers":{"operation":"insert"},"key":"a","value":1},)"
         R"({"headers":{"event":"move-out","patterns":[{"pos":0,"value":"x"}]}},{"headers":{"control":"rewind"}},)"
         R"({"headers":{"operation":"delete"},"key":"b"},{"headers":{"control":"up-to-date"}}])",
         {},
         {{K::Insert, "a", "1"}, {K::Delete, "b", "", true, false}, {K::UpToDate, "", "", false, false}}},
        {"not JSON", "[{", ShapeError::JsonMalformed},
        {"root not an array", R"({"headers":{}})", ShapeError::JsonMalformed},
        {"element not an object", "[1]", ShapeError::JsonMalformed},
        {"headers missing", R"([{"key":"k"}])", ShapeError::JsonMalformed},
        {"headers not an object", R"([{"headers":[]}])", ShapeError::JsonMalformed},
        {"neither operation nor control", R"([{"headers":{}}])", ShapeError::JsonMalformed},
        {"operation not a string", R"([{"headers":{"operation":1}}])", ShapeError::JsonMalformed},
        {"control not a string", R"([{"headers":{"control":{}}}])", ShapeError::JsonMalformed},
        {"key not a string", R"([{"headers":{"operation":"insert"},"key":5}])", ShapeError::JsonMalformed},
        {"key an object", R"([{"headers":{"operation":"insert"},"key":{"a":1}}])", ShapeError::JsonMalformed},
        {"third element malformed: nothing at all",
         R"([{"headers":{"operation":"insert"},"key":"a","value":1},{"headers":{"operation":"insert"},"key":"b","value":2},{"headers":7}])",
         ShapeError::JsonMalformed},
        {"number beyond a double", R"([{"headers":{"operation":"insert"},"key":"k","value":1e400}])",
         ShapeError::JsonMalformed},
        {"integer beyond a double",
         "[{\"headers\":{\"operation\":\"insert\"},\"key\":\"k\",\"value\":" + std::string(400, '9') + "}]",
         ShapeError::JsonMalformed},
        {"lone surrogate", R"([{"headers":{"operation":"insert"},"key":"\ud800x"}])", ShapeError::JsonMalformed},
        {"raw control character in a string", "[{\"headers\":{\"control\":\"up-to-date\"},\"x\":\"a\tb\"}]",
         ShapeError::JsonMalformed},
        {"trailing comma", R"([{"headers":{"control":"up-to-date"}},])", ShapeError::JsonMalformed},
        {"text after the array", R"([] [])", ShapeError::JsonMalformed},
        {"syntax error after an unknown operation", R"([{"headers":{"operation":"x"}},)", ShapeError::JsonMalformed},
    };
    // Each body parsed four ways: in a string the parser may replace; in
    // memory that cannot grow (the repair, when needed, going to `repaired`);
    // as it arrives, a byte at a time; and as it arrives in two parts, split at
    // every byte.
    enum class Way { String, FixedMemory, ByteByByte, TwoParts };
    const auto check = [](const Case &c, const std::expected<std::vector<ShapeMessage>, ShapeError> &parsed) {
        if (c.error) {
            ASSERT_FALSE(parsed);
            EXPECT_EQ(shapeErrorName(parsed.error()), shapeErrorName(*c.error));
            return;
        }
        ASSERT_TRUE(parsed) << shapeErrorName(parsed.error());
        ASSERT_EQ(parsed->size(), c.messages.size());
        for (size_t i = 0; i < c.messages.size(); ++i) {
            const auto &got = (*parsed)[i];
            const auto &want = c.messages[i];
            EXPECT_EQ(static_cast<int>(got.kind), static_cast<int>(want.kind)) << i;
            EXPECT_EQ(got.key, want.key) << i;
            EXPECT_EQ(got.rowText, want.row) << i;
            EXPECT_EQ(got.hasKey, want.hasKey) << i;
            EXPECT_EQ(got.hasValue, want.hasValue) << i;
        }
    };
    for (const Way way : {Way::String, Way::FixedMemory, Way::ByteByByte, Way::TwoParts})
        for (const auto &c : cases) {
            static constexpr const char *wayNames[] = {"string: ", "fixed memory: ", "byte by byte: ", "two parts: "};
            SCOPED_TRACE(wayNames[static_cast<int>(way)] + std::string(c.name));
            if (way == Way::TwoParts) {
                for (size_t split = 1; split < c.body.size(); ++split) {
                    SCOPED_TRACE("split at " + std::to_string(split));
                    std::string body = c.body, repaired;
                    check(c, parseArriving(body, {split}, repaired));
                }
                continue;
            }
            std::string body = c.body; // rewritten in place by the parser
            std::string repaired;
            auto parsed = way == Way::String        ? parseShapeMessages(body)
                          : way == Way::FixedMemory ? parseShapeMessages(std::span<char>(body), repaired)
                                                    : parseArriving(body, byteByByte(body.size()), repaired);
            if (way != Way::String) {
                EXPECT_EQ(body.size(), c.body.size());
                // Row texts lie in the memory parsed: the body, or the repaired copy.
                if (parsed)
                    for (const auto &m : *parsed)
                        if (!m.rowText.empty()) {
                            const auto within = [&](const std::string &text) {
                                return m.rowText.data() >= text.data() &&
                                       m.rowText.data() + m.rowText.size() <= text.data() + text.size();
                            };
                            // Parsed as it arrives: what came before the first invalid UTF-8 stays in the body.
                            if (way == Way::FixedMemory)
                                EXPECT_TRUE(within(repaired.empty() ? body : repaired));
                            else
                                EXPECT_TRUE(within(body) || (!repaired.empty() && within(repaired)));
                        }
            }
            check(c, parsed);
        }
}

// Strings are scanned and checked eight bytes at a time: whatever ends a plain
// run or is not ASCII is found at every position of a block.
TEST(ShapeMessageParser, EveryPositionInAStringIsLookedAt) {
    struct Case {
        const char *name;
        std::string in;                 // inside the row's string, after the padding
        std::optional<std::string> out; // in the row's text; none: the body is refused
    };
    const Case cases[] = {
        {"end of the string", "", ""},
        {"escaped quote", "\\\"", "\\\""},
        {"escaped line feed", "\\n", "\\n"},
        {"raw control character", "\x01", std::nullopt},
        {"two-byte UTF-8", "\xC3\xA9", "\xC3\xA9"},
        {"invalid byte, repaired", "\xFF", "\xEF\xBF\xBD"},
    };
    for (const Case &c : cases) {
        for (size_t padding = 0; padding <= 17; ++padding) {
            SCOPED_TRACE(std::string(c.name) + " after " + std::to_string(padding));
            const std::string before(padding, 'a'), after(padding % 5 + 3, 'b');
            std::string body =
                R"([{"headers":{"operation":"insert"},"key":"k","value":")" + before + c.in + after + "\"}]";
            auto parsed = parseShapeMessages(body);
            if (!c.out) {
                ASSERT_FALSE(parsed);
                continue;
            }
            ASSERT_TRUE(parsed) << shapeErrorName(parsed.error());
            ASSERT_EQ(parsed->size(), 1u);
            EXPECT_EQ((*parsed)[0].rowText, "\"" + before + *c.out + after + "\"");
        }
    }
}

// Nesting costs no call stack: a value a million levels deep is written back whole.
TEST(ShapeMessageParser, DeepValues) {
    const std::string deep = std::string(1000000, '[') + std::string(1000000, ']');
    std::string body = R"([{"headers":{"operation":"insert"},"key":"k","value":)" + deep + "}]";
    auto parsed = parseShapeMessages(body);
    ASSERT_TRUE(parsed);
    ASSERT_EQ(parsed->size(), 1u);
    EXPECT_EQ((*parsed)[0].rowText, deep);
    std::string unclosed = "[" + std::string(1000000, '[');
    EXPECT_FALSE(parseShapeMessages(unclosed));
    // The same as it arrives, 64 KiB at a time.
    std::string arriving = R"([{"headers":{"operation":"insert"},"key":"k","value":)" + deep + "}]", repaired;
    std::vector<size_t> arrivals;
    for (size_t n = 65536; n < arriving.size(); n += 65536)
        arrivals.push_back(n);
    auto along = parseArriving(arriving, arrivals, repaired);
    ASSERT_TRUE(along);
    ASSERT_EQ(along->size(), 1u);
    EXPECT_EQ((*along)[0].rowText, deep);
}

// A body cut at any byte is refused whole: no message of it gets through.
TEST(ShapeMessageParser, EveryTruncationOfABodyFails) {
    const std::string body =
        R"([{"headers":{"operation":"insert","relation":["public","workflow_runs"]},"key":"\"public\".\"workflow_runs\"/\"r1\"","value":{"run_id":"r1","n":[1,2.5,{"x":null}]}},{"headers":{"control":"up-to-date"}}])";
    std::string whole = body;
    ASSERT_TRUE(parseShapeMessages(whole));
    for (size_t cut = 0; cut < body.size(); ++cut) {
        std::string cutBody = body.substr(0, cut);
        auto parsed = parseShapeMessages(cutBody);
        ASSERT_FALSE(parsed) << "cut at " << cut;
        EXPECT_EQ(parsed.error(), ShapeError::JsonMalformed) << "cut at " << cut;
        // Parsed as it arrives, a byte at a time, up to the cut.
        std::string arriving = body.substr(0, cut), repaired;
        auto along = parseArriving(arriving, byteByByte(cut), repaired);
        ASSERT_FALSE(along) << "cut at " << cut;
        EXPECT_EQ(along.error(), ShapeError::JsonMalformed) << "cut at " << cut;
    }
}

// A body parsed as it arrives is parsed up to the end of each element as soon
// as the ',' after it is there, and no further: a bracket, comma or quote
// inside a string or a nested value ends nothing.
TEST(ShapeMessageParser, AnArrivingBodyIsParsedToTheEndOfEachWholeElement) {
    const std::vector<std::string> elements = {
        R"({"headers":{"operation":"insert"},"key":"a","value":{"s":"],[{\",\\","n":[1,[2,3],{"x":","}]}})",
        R"( {"key":"b,","headers" : {"operation":"delete"}} )",
        R"({"headers":{"control":"snapshot-end"},"x":"\"]"})",
        R"({"headers":{"control":"up-to-date"}})",
    };
    std::string text = "\xEF\xBB\xBF [";
    std::vector<size_t> ends; // just after each ',' between elements
    for (size_t i = 0; i < elements.size(); ++i) {
        text += elements[i];
        text += i + 1 < elements.size() ? "," : "]";
        if (i + 1 < elements.size())
            ends.push_back(text.size());
    }
    std::string body = text;
    ShapeBodyParser parser;
    for (size_t arrived = 1; arrived < body.size(); ++arrived) {
        parser.advance(body.data(), arrived);
        size_t expected = 0;
        for (size_t end : ends)
            if (end <= arrived)
                expected = end;
        ASSERT_EQ(parser.parsedBytes(), expected) << "after " << arrived << " bytes";
    }
    std::string repaired;
    auto parsed = parser.finish(body.data(), body.size(), repaired);
    ASSERT_TRUE(parsed) << shapeErrorName(parsed.error());
    ASSERT_EQ(parsed->size(), 4u);
    EXPECT_EQ((*parsed)[0].rowText, R"({"s":"],[{\",\\","n":[1,[2,3],{"x":","}]})");
    EXPECT_EQ((*parsed)[1].key, "b,");
    EXPECT_EQ(static_cast<int>((*parsed)[3].kind), static_cast<int>(ShapeMessageKind::UpToDate));
    EXPECT_TRUE(repaired.empty());
}

TEST(ShapeMessageParser, PrimaryKeyOfRowKeys) {
    const std::vector<std::pair<std::string, std::string>> cases = {
        {R"("public"."workflow_runs"/"r1")", "r1"},
        {R"("public"."t"/"a"/"b")", "b"},
        {R"("public"."t"/"with/slash")", "with/slash"},
        {R"("public"."t"/"say ""hi""")", R"(say "hi")"},
        {R"("public"."t"/"""")", R"(")"},
        {R"("public"."t"/"")", ""},
        {"plain", "plain"},
        {"a/b/c", "c"},
        {"ends/", ""},
        {"", ""},
        {R"(t/x")", R"(x")"},
    };
    for (const auto &[key, pk] : cases)
        EXPECT_EQ(primaryKeyOf(key), pk) << key;
}

} // namespace shapemessagestest
