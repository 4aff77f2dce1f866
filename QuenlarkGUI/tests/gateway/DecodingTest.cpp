// Reply decoding: the bare value, the ok/data/error and data envelopes, the
// wrapper-key fallback, {"ok": false} failures, text replies, the launch
// result's id keys; the gateway error texts; version texts.

#include "gateway/GatewayReplies.h"
#include "gateway/OrchestratorVersion.h"
#include "gateway/QuenlarkError.h"
#include "gateway/ReplyDecoding.h"

#include <gtest/gtest.h>

using namespace Quenlark;

namespace {

// A small model of the shape the engine models have.
struct Item {
    std::string id;
    static std::expected<Item, DecodingError> decode(const nlohmann::json &json, const CodingPath &path = {}) {
        if (!json.is_object() || !json.contains("id") || !json["id"].is_string())
            return std::unexpected(DecodingError::keyNotFound(path));
        return Item{json["id"].get<std::string>()};
    }
};

std::vector<std::string> ids(const std::vector<Item> &items) {
    std::vector<std::string> out;
    for (const auto &item : items)
        out.push_back(item.id);
    return out;
}

std::string errorText(const CallError &error) { return error.description(); }

} // namespace

template <> struct Quenlark::ReplyTypeName<Item> {
    static std::string value() { return "Item"; }
};

TEST(ReplyDecoding, ListShapesWithAndWithoutWrapperKeys) {
    struct Case {
        const char *name;
        const char *reply;
        std::vector<std::string_view> keys;
        std::vector<std::string> expected; // empty: failure
        const char *error;
    };
    const std::vector<Case> cases = {
        {"bare", R"([{"id":"a"},{"id":"b"}])", {"runs"}, {"a", "b"}, nullptr},
        {"ok envelope", R"({"ok":true,"data":[{"id":"a"}]})", {"runs"}, {"a"}, nullptr},
        {"ok false envelope (ruled a failure)",
         R"({"ok":false,"data":[{"id":"a"}],"error":"boom"})",
         {"runs"},
         {},
         "boom"},
        {"ok false without text", R"({"ok":false})", {"runs"}, {}, "Request failed"},
        {"data envelope", R"({"data":[{"id":"c"}]})", {}, {"c"}, nullptr},
        {"own wrapper key", R"({"runs":[{"id":"d"}]})", {"runs"}, {"d"}, nullptr},
        {"null key skipped", R"({"runs":null,"data":[{"id":"e"}]})", {"runs"}, {"e"}, nullptr},
        {"items not a key of the method", R"({"items":[{"id":"f"}]})", {"runs"}, {}, "Missing response payload"},
        {"common key result", R"({"result":[{"id":"g"}]})", {"runs"}, {"g"}, nullptr},
        {"array for object method", R"([1,2])", {"runs"}, {}, "Expected object response"},
        {"no keys, nothing fits", R"({"x":1})", {}, {}, "Unable to decode libquenlark response as Array<Item>"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        auto result = decodeReply<std::vector<Item>>(c.reply, c.keys);
        if (c.error) {
            ASSERT_FALSE(result.has_value());
            EXPECT_EQ(errorText(result.error()), c.error);
        } else {
            ASSERT_TRUE(result.has_value()) << errorText(result.error());
            EXPECT_EQ(ids(*result), c.expected);
        }
    }
}

TEST(ReplyDecoding, FallbackErrorsOfTheReaderAndWriter) {
    auto notJson = decodeReply<Item>("not json", {"item"});
    ASSERT_FALSE(notJson);
    ASSERT_NE(notJson.error().serviceError(), nullptr);
    EXPECT_EQ(notJson.error().serviceError()->service, CallError::Service::json);

    // A text under a wrapper key ends the fallback; later keys are not tried.
    auto scalar = decodeReply<Item>(R"({"item":"x","result":{"id":"later"}})", {"item"});
    ASSERT_FALSE(scalar);
    EXPECT_NE(scalar.error().serviceError(), nullptr);

    auto single = decodeReply<Item>(R"({"ok":true,"data":{"id":"one"}})", {"item"});
    ASSERT_TRUE(single);
    EXPECT_EQ(single->id, "one");
}

TEST(ReplyDecoding, JSONValueTakesAnyValidJsonWhole) {
    auto value = decodeResponse<JSONValue>(R"({"ok":true,"data":5})");
    ASSERT_TRUE(value);
    EXPECT_NE(value->find("ok"), nullptr);
    auto refused = decodeResponse<JSONValue>(R"({"ok":false,"error":"nope"})");
    ASSERT_FALSE(refused);
    EXPECT_EQ(refused.error().description(), "nope");
}

TEST(ReplyDecoding, TextAndVoidReplies) {
    EXPECT_EQ(Quenlark::decodeText(R"("hello")").value(), "hello");
    EXPECT_EQ(Quenlark::decodeText("plain text\n").value(), "plain text\n");
    EXPECT_EQ(Quenlark::decodeText(R"({"a":1})").value(), R"({"a":1})");
    EXPECT_EQ(Quenlark::decodeText("bad \xff").value(), "bad \xEF\xBF\xBD");
    EXPECT_EQ(Quenlark::decodeText(R"({"ok":false,"error":"x"})").error().description(), "x");

    EXPECT_TRUE(Quenlark::checkReply("{}"));
    EXPECT_TRUE(Quenlark::checkReply("not json at all"));
    EXPECT_TRUE(Quenlark::checkReply(R"({"ok":true})"));
    auto refused = Quenlark::checkReply(R"({"ok":false,"error":"denied by policy"})");
    ASSERT_FALSE(refused);
    EXPECT_EQ(refused.error().description(), "denied by policy");
}

TEST(ReplyDecoding, LaunchResultReadsEveryRunIdKey) {
    struct Case {
        const char *reply;
        const char *runId; // nullptr: failure
    };
    const Case cases[] = {
        {R"({"runId":"r-1","status":"queued"})", "r-1"},
        {R"({"run_id":"r-2"})", "r-2"},
        {R"({"id":"r-3"})", "r-3"},
        {R"({"data":{"run_id":"r-4"}})", "r-4"},
        {R"({"ok":true,"data":{"runId":"r-5"}})", "r-5"},
        {R"({"id":42})", "42"},
        {R"({"status":"queued"})", nullptr},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.reply);
        auto result = decodeResponse<LaunchResult>(c.reply);
        if (!c.runId) {
            ASSERT_FALSE(result);
            EXPECT_EQ(result.error().description(), "Unable to decode libquenlark response as LaunchResult");
        } else {
            ASSERT_TRUE(result) << result.error().description();
            EXPECT_EQ(result->runId, c.runId);
        }
    }
}

TEST(QuenlarkErrorText, Descriptions) {
    EXPECT_EQ(QuenlarkError::httpError(404).errorDescription(), "HTTP error 404");
    EXPECT_EQ(QuenlarkError::httpError(0).errorDescription(), "HTTP error 0");
    EXPECT_EQ(QuenlarkError::httpError(-3).errorDescription(), "HTTP error -3");
    EXPECT_EQ(QuenlarkError::api("").errorDescription(), "");
    EXPECT_EQ(QuenlarkError::cli("m").errorDescription(), "m");
    EXPECT_EQ(QuenlarkError::unauthorized().errorDescription(), "Unauthorized - check your API token");
    EXPECT_EQ(QuenlarkError::notFound().errorDescription(), "Resource not found");
    EXPECT_EQ(QuenlarkError::noWorkspace().errorDescription(), "No workspace ID configured");
}

TEST(OrchestratorVersionText, ProbeAndComparison) {
    EXPECT_EQ(parseOrchestratorVersionText("  0.17.0 (abc)\n"), "0.17.0 (abc)");
    EXPECT_EQ(parseOrchestratorVersionText("UnKnown"), std::nullopt);
    EXPECT_EQ(parseOrchestratorVersionText(""), std::nullopt);
    EXPECT_EQ(parseOrchestratorVersionText("v0.16.0"), std::nullopt);
    EXPECT_EQ(parseOrchestratorVersionText("\xd9\xa1.2"), "\xd9\xa1.2"); // Arabic-Indic digit one

    struct Case {
        const char *version;
        bool meets;
    };
    const Case cases[] = {{"0.16.0", true},       {"v0.16.0", true},  {"0.16", true},         {"0.15.9-beta.1", false},
                          {"1.0.0+build5", true}, {"0.16.0.1", true}, {"0.17.0 (abc)", true}, {"0.9.99", false}};
    for (const auto &c : cases)
        EXPECT_EQ(versionMeetsMinimum(c.version, minimumOrchestratorVersion), c.meets) << c.version;
    EXPECT_EQ(parseVersionComponents("1"), (std::array<std::int64_t, 3>{1, 0, 0}));
    EXPECT_EQ(parseVersionComponents("1.2.3.4"), std::nullopt);
    EXPECT_EQ(parseVersionComponents("99999999999999999999"), std::nullopt);
}
