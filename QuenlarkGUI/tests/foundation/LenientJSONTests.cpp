#include "foundation/DateFormatters.h"
#include "foundation/Fingerprint.h"
#include "foundation/LenientJSON.h"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <optional>

using namespace Quenlark;

namespace {

using std::nullopt;
using Text = std::optional<std::string>;

TEST(LenientJSON, NormalizedTextAndNonEmptyTrimmed) {
    struct Case {
        std::optional<std::string_view> input;
        Text normalized;
        Text trimmed;
    } cases[] = {
        {nullopt, nullopt, nullopt},          {"   \n", nullopt, nullopt}, {"-", nullopt, "-"},
        {" \u2014 ", nullopt, "\u2014"},      {" a ", "a", "a"},           {"--", "--", "--"},
        {"\u00a0x\u3000", "x", "x"}, // Unicode spaces trim too
        {"\t\r\nline\u2028", "line", "line"},
    };
    for (const Case &c : cases) {
        EXPECT_EQ(normalizedText(c.input), c.normalized) << (c.input ? *c.input : "<absent>");
        EXPECT_EQ(nonEmptyTrimmed(c.input), c.trimmed) << (c.input ? *c.input : "<absent>");
    }
}

TEST(LenientJSON, LenientIntegers) {
    const auto json = nlohmann::json::parse(R"({
        "n": 42, "t": "42", "plus": "+42", "neg": "-7", "lead": "007", "float": "4.0", "space": " 42",
        "empty": "", "abc": "abc", "frac": 4.5, "bool": true, "null": null, "over": "9223372036854775808",
        "min": "-9223372036854775808", "integral": 12.0, "sign": "-", "arr": [1], "obj": {"a": 1}
    })");
    struct Case {
        const char *key;
        std::optional<std::int64_t> expected;
    } cases[] = {
        {"n", 42},          {"t", 42},          {"plus", 42},       {"neg", -7},          {"lead", 7},
        {"float", nullopt}, {"space", nullopt}, {"empty", nullopt}, {"abc", nullopt},     {"frac", nullopt},
        {"bool", nullopt},  {"null", nullopt},  {"over", nullopt},  {"min", INT64_MIN},   {"integral", 12},
        {"sign", nullopt},  {"arr", nullopt},   {"obj", nullopt},   {"missing", nullopt},
    };
    for (const Case &c : cases) {
        EXPECT_EQ(decodeLenientInt64(json, c.key), c.expected) << c.key;
        EXPECT_EQ(decodeLenientInt(json, c.key), c.expected) << c.key;
    }
    EXPECT_EQ(decodeLenientInt64(nlohmann::json::array(), "n"), nullopt);
}

TEST(LenientJSON, LenientBooleans) {
    const auto json = nlohmann::json::parse(R"({
        "t": true, "one": 1, "half": 0.5, "YES": "YES", "Yes": "Yes", "f": false, "zero": 0, "negzero": -0.0,
        "no": "no", "FALSE": "FALSE", "spaced": " true", "on": "on", "y": "y", "arr": [], "null": null,
        "big": 18446744073709551615
    })");
    struct Case {
        const char *key;
        std::optional<bool> expected;
    } cases[] = {
        {"t", true},       {"one", true},        {"half", true},  {"YES", true},      {"Yes", true},
        {"big", true},     {"f", false},         {"zero", false}, {"negzero", false}, {"no", false},
        {"FALSE", false},  {"spaced", nullopt},  {"on", nullopt}, {"y", nullopt},     {"arr", nullopt},
        {"null", nullopt}, {"missing", nullopt},
    };
    for (const Case &c : cases)
        EXPECT_EQ(decodeLenientBool(json, c.key), c.expected) << c.key;
}

TEST(LenientJSON, TimestampTexts) {
    EXPECT_EQ(lenientTimestampMs("1700000000000"), 1700000000000);
    EXPECT_EQ(lenientTimestampMs(" 1700000000000 "), 1700000000000);
    EXPECT_EQ(lenientTimestampMs("2024-01-02T03:04:05.678Z"), 1704164645678);
    EXPECT_EQ(lenientTimestampMs("2024-01-02T03:04:05Z"), 1704164645000);
    EXPECT_EQ(lenientTimestampMs("-"), nullopt);
    EXPECT_EQ(lenientTimestampMs(nullopt), nullopt);
    EXPECT_EQ(lenientTimestampMs("yesterday"), nullopt);

    const std::int64_t before = millisecondsSince1970(currentDate());
    const auto now = lenientTimestampMs("now");
    const auto dayAgo = lenientTimestampMs("1 day ago");
    const std::int64_t after = millisecondsSince1970(currentDate());
    ASSERT_TRUE(now && dayAgo);
    EXPECT_GE(*now, before);
    EXPECT_LE(*now, after);
    EXPECT_GE(*dayAgo, before - 86'400'000);
    EXPECT_LE(*dayAgo, after - 86'400'000);
}

TEST(LenientJSON, ScalarTexts) {
    struct Case {
        JSONValue value;
        Text expected;
    } cases[] = {
        {JSONValue::number(42), "42"},
        {JSONValue::number(42.5), "42.5"},
        {JSONValue::number(1e20), "1e+20"},
        {JSONValue::number(1e-5), "1e-05"},
        {JSONValue::number(0.1), "0.1"},
        {JSONValue::number(3.0), "3"},
        {JSONValue::number(-0.0), "0"},
        {JSONValue::number(-9223372036854775808.0), "-9223372036854775808"},
        {JSONValue::number(9223372036854775808.0), "9.223372036854776e+18"},
        {JSONValue::boolean(true), "true"},
        {JSONValue::string("  spaced "), "  spaced "},
        {JSONValue::array({}), nullopt},
        {JSONValue::object({}), nullopt},
        {JSONValue::null(), nullopt},
    };
    for (const Case &c : cases)
        EXPECT_EQ(scalarText(c.value), c.expected) << c.value.prettyPrintedString().value_or("?");
}

TEST(LenientJSON, WorkflowPathAndCronPatternMembers) {
    auto value = [](std::string_view text) { return *JSONValue::parse(text); };
    EXPECT_EQ(workflowPathText(value(R"({"path":"b.tsx","workflowPath":"a.tsx"})")), "a.tsx");
    EXPECT_EQ(workflowPathText(value(R"({"workflowPath":{"x":1},"file":"c.tsx"})")), "c.tsx");
    EXPECT_EQ(workflowPathText(value(R"({"workflow_path":null,"relativePath":7})")), "7");
    EXPECT_EQ(workflowPathText(value("{}")), nullopt);
    EXPECT_EQ(workflowPathText(value(R"(["a.tsx"])")), nullopt);
    EXPECT_EQ(workflowPathText(value(R"("x.tsx")")), "x.tsx");
    EXPECT_EQ(cronPatternText(value(R"({"value":"0 * * * *","cron":null})")), "0 * * * *");
    EXPECT_EQ(cronPatternText(value("5")), "5");
    EXPECT_EQ(cronPatternText(value(R"({"expr":true,"pattern":[1]})")), "true");
}

TEST(LenientJSON, LooseStringValues) {
    struct Case {
        const char *json;
        Text expected;
    } cases[] = {
        {"12", "12"},
        {"12.0", "12"},
        {"12.25", "12.25"},
        {"\" x \"", "x"},
        {"\"   \"", nullopt},
        {"false", nullopt},
        {"null", nullopt},
        {"[1]", nullopt},
        {"{}", nullopt},
        {"-3", "-3"},
        {"18446744073709551615", "18446744073709551615"},
    };
    for (const Case &c : cases)
        EXPECT_EQ(looseStringValue(nlohmann::json::parse(c.json)), c.expected) << c.json;
    EXPECT_EQ(looseStringValue(static_cast<const nlohmann::json *>(nullptr)), nullopt);
}

TEST(LenientJSON, OptionalIdentifierMatches) {
    const nlohmann::json run1 = "run-1", run2 = "run-2", seven = 7, sevenText = "7", blank = " ";
    EXPECT_TRUE(optionalIdentifierMatches(&run1, nullptr));
    EXPECT_TRUE(optionalIdentifierMatches(nullptr, &run1));
    EXPECT_TRUE(optionalIdentifierMatches(&run1, &blank));
    EXPECT_FALSE(optionalIdentifierMatches(&run1, &run2));
    EXPECT_TRUE(optionalIdentifierMatches(&seven, &sevenText));
}

TEST(LenientJSON, ExtractRunId) {
    struct Case {
        const char *json;
        Text expected;
    } cases[] = {
        {R"({"data":{"run_id":12}})", "12"},
        {R"({"runId":"  ","event":{"runId":"r"}})", "r"},
        {R"("{\"runId\":\"r\"}")", "r"},
        {R"("r")", nullopt},
        {R"([{"x":1},{"workflow_run_id":"w"}])", "w"},
        {R"({"payload":{"a":1},"data":{"runId":"from-data"}})", "from-data"},
        {R"({"zzz":{"runId":"nested"}})", "nested"},
        {R"({"runId":false})", nullopt},
    };
    for (const Case &c : cases)
        EXPECT_EQ(extractRunId(nlohmann::json::parse(c.json)), c.expected) << c.json;

    EXPECT_EQ(extractRunIdFromJSONText(R"(  {"run_id":"a"} )"), "a");
    EXPECT_EQ(extractRunIdFromJSONText("\"{\\\"runId\\\":\\\"a\\\"}\""), nullopt); // top level must be object or list
    EXPECT_EQ(extractRunIdFromJSONText(""), nullopt);
    EXPECT_EQ(extractRunIdFromJSONText("{not json"), nullopt);

    // Deep payloads are searched up to the depth limit, never past it.
    std::string deep;
    for (int i = 0; i < 100000; ++i)
        deep += "{\"a\":";
    deep += "{\"runId\":\"deep\"}";
    deep += std::string(100000, '}');
    EXPECT_EQ(extractRunIdFromJSONText(deep), nullopt);
}

TEST(LenientJSON, SortedKeys) {
    const std::map<std::string, int, std::greater<>> map{{"b", 1}, {"a", 2}, {"B", 3}};
    EXPECT_EQ(sortedKeys(map), (std::vector<std::string>{"B", "a", "b"}));
}

TEST(Fingerprint, FieldLayout) {
    std::string buffer;
    appendFingerprintField("runId", std::optional<std::string_view>("r-7"), buffer);
    appendFingerprintField("runId", std::optional<std::string_view>(""), buffer);
    appendFingerprintField("runId", nullopt, buffer);
    appendFingerprintField("v", std::optional<std::string>("a=b:\nc"), buffer);
    appendFingerprintField("w", std::optional<std::string_view>("\u00e9\u00e9\u00e9\u00e9"), buffer);
    EXPECT_EQ(buffer, "runId=3:r-7\nrunId=0:\nrunId=-1:\nv=6:a=b:\nc\nw=8:\u00e9\u00e9\u00e9\u00e9\n");
    const std::string id = fingerprintIdentifier("cron-", buffer);
    EXPECT_EQ(id.size(), 5u + 64u);
    EXPECT_EQ(id, fingerprintIdentifier("cron-", buffer));
}

} // namespace
