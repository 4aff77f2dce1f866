// Cache row decoding: the date rule, JSONBlob, AnyCodingKey, the strict rows,
// the lenient dev-tools rows, and the UTF-8 repair in front of every parse.
#include "bridge/AgentRows.h"
#include "bridge/AnyCodingKey.h"
#include "bridge/DevToolsSnapshotRow.h"
#include "bridge/EventText.h"
#include "bridge/JSONBlob.h"
#include "bridge/ShapeRows.h"
#include "bridge/StoreDecoder.h"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

using namespace Quenlark;

namespace {

template <typename Row> std::expected<std::vector<Row>, DecodingError> decode(const std::string &text) {
    return StoreDecoder::shared().decodeList<Row>(text);
}

std::optional<StoreDate> runUpdatedAt(const std::string &value) {
    auto rows = decode<WorkflowRunRow>(R"([{"run_id":"r","status":"s","updated_at":)" + value + "}]");
    if (!rows)
        return std::nullopt;
    return rows->at(0).updatedAt;
}

} // namespace

TEST(StoreDecoder, DateRuleTable) {
    struct Case {
        const char *json;
        std::optional<double> seconds; // absent: the list fails
    };
    const Case cases[] = {
        {"0", 0.0},
        {"-1000", -1.0},
        {"250", 0.25},
        {"250.0", 0.25},
        {"1.5", 0.0015},
        {R"("2024-01-02T03:04:05Z")", 1704164645.0},
        {R"("2024-01-02T03:04:05.250Z")", 1704164645.25},
        {R"("2024-01-02T05:04:05+02:00")", 1704164645.0},
        {R"("2024-01-02T03:04:05")", std::nullopt},
        {R"("1704164645000")", std::nullopt},
        {"true", std::nullopt},
        {"{}", std::nullopt},
    };
    for (const auto &c : cases) {
        auto rows = decode<WorkflowRunRow>(std::string(R"([{"run_id":"r","status":"s","updated_at":)") + c.json + "}]");
        if (!c.seconds) {
            ASSERT_FALSE(rows.has_value()) << c.json;
            EXPECT_NE(rows.error().description().find("expected unix-millis or ISO-8601 date"), std::string::npos)
                << c.json;
            continue;
        }
        ASSERT_TRUE(rows.has_value()) << c.json << ": " << rows.error().description();
        ASSERT_TRUE(rows->at(0).updatedAt.has_value()) << c.json;
        EXPECT_DOUBLE_EQ(rows->at(0).updatedAt->secondsSince1970, *c.seconds) << c.json;
    }
    EXPECT_EQ(runUpdatedAt("null"), std::nullopt);
}

TEST(StoreDecoder, StrictRowsFailTheWholeList) {
    EXPECT_EQ(decode<WorkflowRunRow>("[]")->size(), 0u);
    EXPECT_EQ(decode<AgentPartRow>("[]")->size(), 0u);
    struct Case {
        const char *name;
        std::function<bool()> decodes;
        bool expected;
    };
    const Case cases[] = {
        {"run without status",
         [] { return decode<WorkflowRunRow>(R"([{"run_id":"a","status":"x"},{"run_id":"b"}])").has_value(); }, false},
        {"run with null status", [] { return decode<WorkflowRunRow>(R"([{"run_id":"b","status":null}])").has_value(); },
         false},
        {"run with only id and status",
         [] { return decode<WorkflowRunRow>(R"([{"run_id":"b","status":"x","extra":[1]}])").has_value(); }, true},
        {"approval iteration as text",
         [] {
             return decode<ApprovalShapeRow>(
                        R"([{"approval_id":"a","run_id":"r","node_id":"n","status":"p","iteration":"2"}])")
                 .has_value();
         },
         false},
        {"workspace without name",
         [] { return decode<WorkspaceRow>(R"([{"workspace_id":"w","status":"s"}])").has_value(); }, false},
        {"workspace session without workspace",
         [] { return decode<WorkspaceSessionRow>(R"([{"session_id":"s","kind":"k","status":"s"}])").has_value(); },
         false},
        {"message sequence as text",
         [] {
             return decode<AgentMessageRow>(R"([{"message_id":"m","session_id":"s","role":"user","sequence":"1"}])")
                 .has_value();
         },
         false},
        {"part content_json as object",
         [] {
             return decode<AgentPartRow>(
                        R"([{"part_id":"p","message_id":"m","session_id":"s","ordinal":0,"kind":"text","content_json":{}}])")
                 .has_value();
         },
         false},
        {"not an array", [] { return decode<AgentSessionRow>(R"({"session_id":"s"})").has_value(); }, false},
        {"element not an object", [] { return decode<AgentSessionRow>(R"([7])").has_value(); }, false},
    };
    for (const auto &c : cases)
        EXPECT_EQ(c.decodes(), c.expected) << c.name;

    auto approvals = decode<ApprovalShapeRow>(
        R"([{"approval_id":"a","run_id":"r","node_id":"n","status":"p","iteration":null},{"approval_id":"b","run_id":"r","node_id":"n","status":"p","iteration":0}])");
    ASSERT_TRUE(approvals.has_value());
    EXPECT_EQ(approvals->at(0).iteration, std::nullopt);
    EXPECT_EQ(approvals->at(1).iteration, 0);

    auto parts = decode<AgentPartRow>(
        R"([{"part_id":"p","message_id":"m","session_id":"s","ordinal":0,"kind":"json","content_json":"{\"a\": 1}"}])");
    ASSERT_TRUE(parts.has_value());
    EXPECT_EQ(parts->at(0).contentJSON, R"({"a": 1})");
    EXPECT_EQ(parts->at(0).contentText, std::nullopt);

    auto sessions = decode<WorkspaceSessionRow>(
        R"([{"session_id":"s","workspace_id":"w","run_id":null,"kind":"k","status":"open"}])");
    ASSERT_TRUE(sessions.has_value());
    EXPECT_EQ(sessions->at(0).runId, std::nullopt);
}

TEST(StoreDecoder, RowEqualityAndHashCoverOptionalDates) {
    WorkflowRunRow a{"r", {}, {}, {}, "s", {}, {}, {}, {}, {}};
    WorkflowRunRow b = a;
    b.updatedAt = StoreDate{0};
    EXPECT_NE(a, b);
    EXPECT_NE(a.hashValue(), b.hashValue());
    EXPECT_EQ(a.hashValue(), WorkflowRunRow(a).hashValue());
}

TEST(StoreDecoder, RowTextThatIsNotUtf8IsRepairedNotRejected) {
    auto rows = decode<WorkflowRunRow>("[{\"run_id\":\"r\\u0031\",\"status\":\"bad \xff\xfe end\"}]");
    ASSERT_TRUE(rows.has_value()) << rows.error().description();
    EXPECT_EQ(rows->at(0).runId, "r1");
    EXPECT_EQ(rows->at(0).status, "bad \xEF\xBF\xBD\xEF\xBF\xBD end");
}

TEST(EventText, Utf8RepairReplacesEachMaximalSubpart) {
    struct Case {
        const char *input;
        const char *output;
    };
    const Case cases[] = {
        {"plain", "plain"},
        {"\xC3\xA9", "\xC3\xA9"},
        {"a\x80z", "a\xEF\xBF\xBDz"},
        {"\xE2\x82", "\xEF\xBF\xBD"},                             // truncated three-byte sequence: one replacement
        {"\xED\xA0\x80", "\xEF\xBF\xBD\xEF\xBF\xBD\xEF\xBF\xBD"}, // surrogate: each byte
        {"\xF0\x9F\x98\x80", "\xF0\x9F\x98\x80"},
        {"\xC0\xAF", "\xEF\xBF\xBD\xEF\xBF\xBD"}, // overlong
    };
    for (const auto &c : cases) {
        EXPECT_EQ(repairedUtf8(c.input), c.output) << c.input;
        EXPECT_TRUE(isValidUtf8(repairedUtf8(c.input)));
    }
}

TEST(EventText, TerminalBytesAreDecodedByteForByte) {
    auto data = PtyEventText::parse("{\"handle\":3,\"bytes\":\"a\\u001b[0m\xff\xfe\\n\\\"\\\\\"}");
    ASSERT_TRUE(data.has_value());
    EXPECT_EQ(data->handle, 3u);
    EXPECT_EQ(data->bytes, std::string("a\x1b[0m\xff\xfe\n\"\\"));
    auto closed = PtyEventText::parse(R"({"handle":9})");
    ASSERT_TRUE(closed.has_value());
    EXPECT_EQ(closed->handle, 9u);
    EXPECT_TRUE(closed->bytes.empty());
    for (const char *bad :
         {"", "{}", R"({"bytes":"x"})", R"({"handle":1,"bytes":"x)", R"({"handle":-1})", R"({"handle":1} x)"})
        EXPECT_FALSE(PtyEventText::parse(bad).has_value()) << bad;
}

TEST(EventText, AShapeDeltaHeadIsItsShapeAndFutureIdWhateverItsRowsHold) {
    struct Case {
        std::string text;
        std::optional<std::string> shape; // none: no head
        std::optional<std::uint64_t> futureId;
    };
    const Case cases[] = {
        {R"({"shape":"workflow_runs","rows":[{"run_id":"r1","nested":{"shape":"approvals"}}],"future_id":42})",
         "workflow_runs", 42},
        {R"({"future_id":"7","shape":"approvals","operations":[{"value":{"future_id":9}}]})", "approvals", 7},
        {"{\"shape\":\"workspaces\",\"rows\":[\"\xff\xfe\"]}", "workspaces", std::nullopt},
        {R"({"shape":"workspaces","future_id":-1})", "workspaces", std::nullopt},
        {R"({"rows":[{"shape":"workflow_runs"}]})", std::nullopt, std::nullopt},
        {R"({"shape":3})", std::nullopt, std::nullopt},
        {R"(["shape","workflow_runs"])", std::nullopt, std::nullopt},
        {R"({"shape":"workflow_runs","rows":[)", std::nullopt, std::nullopt},
    };
    for (const Case &c : cases) {
        const auto head = ShapeDeltaHead::parse(c.text);
        ASSERT_EQ(head.has_value(), c.shape.has_value()) << c.text;
        if (!head)
            continue;
        EXPECT_EQ(head->shape, *c.shape) << c.text;
        EXPECT_EQ(head->futureId, c.futureId) << c.text;
    }
}

TEST(JSONBlob, ReadsCasesAndComparesObjectsWithoutOrder) {
    struct Case {
        const char *json;
        JSONBlob::Kind kind;
    };
    const Case cases[] = {{"7", JSONBlob::Kind::integer},     {"7.5", JSONBlob::Kind::double_},
                          {R"("7")", JSONBlob::Kind::string}, {"true", JSONBlob::Kind::boolean},
                          {"null", JSONBlob::Kind::null},     {"{}", JSONBlob::Kind::object},
                          {"[]", JSONBlob::Kind::array},      {"18446744073709551615", JSONBlob::Kind::double_}};
    for (const auto &c : cases) {
        auto blob = JSONBlob::parse(c.json);
        ASSERT_TRUE(blob.has_value()) << c.json;
        EXPECT_EQ(blob->kind(), c.kind) << c.json;
    }
    auto a = JSONBlob::parse(R"({"a":1,"b":[true,null,"x"]})");
    auto b = JSONBlob::parse(R"({"b":[true,null,"x"],"a":1})");
    ASSERT_TRUE(a && b);
    EXPECT_EQ(*a, *b);
    EXPECT_EQ(a->hashValue(), b->hashValue());
    EXPECT_NE(*a, *JSONBlob::parse(R"({"a":2,"b":[true,null,"x"]})"));
    EXPECT_EQ(JSONBlob::number(-0.0).hashValue(), JSONBlob::number(0.0).hashValue());
    EXPECT_EQ(JSONBlob::parse("9223372036854775807")->asInteger() ? *JSONBlob::parse("9223372036854775807")->asInteger()
                                                                  : 0,
              INT64_MAX);
    EXPECT_EQ(a->jsonText(), R"({"a":1,"b":[true,null,"x"]})");

    std::string deep(300, '[');
    deep += std::string(300, ']');
    EXPECT_FALSE(JSONBlob::parse(deep).has_value());
}

TEST(AnyCodingKey, IntValueOnlyForWholeDecimalTexts) {
    EXPECT_EQ(AnyCodingKey::fromString("-12").intValue, -12);
    EXPECT_EQ(AnyCodingKey::fromString("+7").intValue, 7);
    EXPECT_EQ(AnyCodingKey::fromString("-9223372036854775808").intValue, INT64_MIN);
    for (const char *text : {"12a", "+", "", " 1", "9223372036854775808"})
        EXPECT_FALSE(AnyCodingKey::fromString(text).intValue.has_value()) << text;
    EXPECT_EQ(AnyCodingKey::fromInt(42), (AnyCodingKey{"42", 42}));
}

TEST(DevToolsSnapshotRow, LenientReadingTable) {
    auto rowOf = [](const char *json) {
        auto rows = StoreDecoder::shared().decodeList<DevToolsSnapshotRow>(std::string("[") + json + "]");
        EXPECT_TRUE(rows.has_value()) << json;
        return rows ? rows->at(0) : DevToolsSnapshotRow{};
    };
    const DevToolsSnapshotRow empty = rowOf("{}");
    EXPECT_EQ(empty.snapshotId, std::nullopt);
    EXPECT_EQ(empty.sessionId, "");
    EXPECT_EQ(empty.kind, "unknown");
    EXPECT_EQ(empty.payload, JSONBlob::null());
    EXPECT_EQ(empty.id(), ":unknown:0");

    EXPECT_EQ(rowOf(R"({"snapshot_id":"","id":"s-9"})").snapshotId, "s-9");
    EXPECT_EQ(rowOf(R"({"snapshot_id":42})").id(), "42");
    EXPECT_EQ(rowOf(R"({"snapshot_id":2.5})").snapshotId, "2.5");
    EXPECT_EQ(rowOf(R"({"run_id":"r1"})").sessionId, "r1");
    EXPECT_EQ(rowOf(R"({"kind":true})").kind, "unknown");
    EXPECT_EQ(rowOf(R"({"session_id":"s1","kind":"frame"})").id(), "s1:frame:0");
    EXPECT_EQ(rowOf(R"({"session_id":"s1","kind":"frame","timestamp":"nope","created_at":1500})").id(),
              "s1:frame:1500");
    EXPECT_EQ(rowOf(R"({"timestamp":-1500})").id(), ":unknown:-1500");
    EXPECT_EQ(rowOf(R"({"payload":"{\"a\":[1]}"})").payload, *JSONBlob::parse(R"({"a":[1]})"));
    EXPECT_EQ(rowOf(R"({"payload":"hello"})").payload, JSONBlob::string("hello"));
    EXPECT_EQ(rowOf(R"({"payload":null,"payload_json":[1,2]})").payload, *JSONBlob::parse("[1,2]"));
    EXPECT_FALSE(StoreDecoder::shared().decodeList<DevToolsSnapshotRow>("[{}, 3]").has_value());
}
