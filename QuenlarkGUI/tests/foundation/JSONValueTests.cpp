#include "foundation/JSONValue.h"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

using namespace Quenlark;

namespace {

JSONValue parsed(std::string_view text) {
    auto value = JSONValue::parse(text);
    EXPECT_TRUE(value.has_value()) << text;
    return value ? *value : JSONValue();
}

TEST(JSONValue, EachJSONTypeLandsInItsOwnCase) {
    struct Case {
        const char *text;
        JSONValue::Kind kind;
    } cases[] = {
        {"true", JSONValue::Kind::Bool},     {"1", JSONValue::Kind::Number},
        {"\"1\"", JSONValue::Kind::String},  {"[]", JSONValue::Kind::Array},
        {"{}", JSONValue::Kind::Object},     {"null", JSONValue::Kind::Null},
        {"-2.5e3", JSONValue::Kind::Number}, {"18446744073709551615", JSONValue::Kind::Number},
    };
    for (const Case &c : cases)
        EXPECT_EQ(parsed(c.text).kind(), c.kind) << c.text;
    EXPECT_EQ(*parsed("1").asNumber(), 1.0);
    EXPECT_EQ(*parsed("true").asBool(), true);
    EXPECT_EQ(parsed("{\"a\":[1,{\"b\":null}]}").find("a")->asArray()->size(), 2u);
}

TEST(JSONValue, Equality) {
    EXPECT_EQ(parsed(R"({"a":1,"b":[true,null]})"), parsed(R"({"b":[true,null],"a":1})"));
    EXPECT_NE(parsed("[1,2]"), parsed("[2,1]"));
    EXPECT_NE(parsed("1"), parsed("\"1\""));
    EXPECT_NE(parsed("[1]"), parsed("[1,1]"));
    EXPECT_EQ(JSONValue::null(), JSONValue::null());
    EXPECT_EQ(JSONValue::number(0.0), JSONValue::number(-0.0));
    EXPECT_NE(JSONValue::number(std::nan("")), JSONValue::number(std::nan("")));
    EXPECT_NE(parsed("{\"a\":1}"), parsed("{\"a\":1,\"b\":1}"));
    // Canonically equivalent texts: precomposed and decomposed e-acute.
    EXPECT_EQ(JSONValue::string("caf\u00e9"), JSONValue::string("cafe\u0301"));
    EXPECT_NE(JSONValue::string("cafe"), JSONValue::string("caf\u00e9"));
    EXPECT_EQ(parsed("{\"caf\\u00e9\":1}"), parsed("{\"cafe\\u0301\":1}"));
}

TEST(JSONValue, PrettyPrintedStringIsCompactWithSortedKeys) {
    EXPECT_EQ(parsed(R"({"b":1,"a":{"d":[1.5,"x/y"],"c":null}})").prettyPrintedString(),
              R"({"a":{"c":null,"d":[1.5,"x\/y"]},"b":1})");
    EXPECT_EQ(JSONValue::string("t\"x").prettyPrintedString(), "\"t\\\"x\"");
    EXPECT_EQ(JSONValue::number(3).prettyPrintedString(), "3");
    EXPECT_EQ(JSONValue::number(0.1).prettyPrintedString(), "0.1");
    EXPECT_EQ(JSONValue::number(std::numeric_limits<double>::infinity()).prettyPrintedString(), std::nullopt);
}

TEST(JSONValue, PrettyPrintedStringEscapesForwardSlashes) {
    const struct {
        const char *json;
        const char *expected;
    } cases[] = {
        {R"({"a":"x/y"})", R"({"a":"x\/y"})"},
        {R"({"path/to":["//","a\/b"]})", R"({"path\/to":["\/\/","a\/b"]})"},
        {R"("https://host/x")", R"("https:\/\/host\/x")"},
        {R"({"a":"no slash \\ here"})", R"({"a":"no slash \\ here"})"},
    };
    for (const auto &c : cases)
        EXPECT_EQ(parsed(c.json).prettyPrintedString(), c.expected) << c.json;
}

TEST(JSONValue, RoundTripsThroughEncode) {
    const JSONValue value = parsed(R"({"n":-12,"f":2.25,"s":"é","a":[false,null,{}]})");
    auto again = JSONValue::decode(value.encode());
    ASSERT_TRUE(again);
    EXPECT_EQ(*again, value);
}

TEST(JSONValue, NestingPastTheLimitIsAnErrorNotACrash) {
    const std::string ok = std::string(256, '[') + std::string(256, ']');
    EXPECT_TRUE(JSONValue::parse(ok).has_value());
    const std::string deep = std::string(257, '[') + std::string(257, ']');
    auto tooDeep = JSONValue::parse(deep);
    ASSERT_FALSE(tooDeep);
    EXPECT_EQ(tooDeep.error().kind(), DecodingError::Kind::dataCorrupted);
    const std::string veryDeep = std::string(100000, '[') + std::string(100000, ']');
    EXPECT_FALSE(JSONValue::parse(veryDeep).has_value());
    EXPECT_FALSE(JSONValue::parse("{").has_value());
}

} // namespace
