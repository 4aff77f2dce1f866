/*
 * Checks decoding of prompts, scores, metrics filters and the token, latency and cost reports. The
 * models differ in how forgiving they are, and the tests fix that per model: some accept numeric
 * text and snake_case keys, while others reject the same input. JSON goes through the decode
 * helpers, the fields are compared, and several values are encoded and decoded again to show that
 * nothing is lost. Report tests also cover totals that are computed and period lists that are
 * dropped as a whole.
 */
#include "ModelTestSupport.h"
#include "models/AggregateScore.h"
#include "models/CostReport.h"
#include "models/LatencyMetrics.h"
#include "models/MetricsFilter.h"
#include "models/QuenlarkPrompt.h"
#include "models/ScoreRow.h"
#include "models/TokenMetrics.h"

using namespace Quenlark;

using nlohmann::json;

TEST(PromptDecoding, InputsAndDefaults) {
    const QuenlarkPrompt prompt = decodeOk<QuenlarkPrompt>(
        R"({"id":"p","entryFile":"prompts/p.mdx","inputs":[{"name":"a","default":"x","defaultValue":"y"},
            {"name":"b","type":"string","defaultValue":"z"}]})");
    ASSERT_TRUE(prompt.inputs.has_value());
    ASSERT_EQ(prompt.inputs->size(), 2u);
    // When both spellings are present "default" wins over "defaultValue". Either way the value is
    // written back under "default".
    EXPECT_EQ((*prompt.inputs)[0].defaultValue, "x");
    EXPECT_EQ((*prompt.inputs)[1].defaultValue, "z");
    const json input = (*prompt.inputs)[1].encode();
    EXPECT_EQ(input, json::parse(R"({"name":"b","type":"string","default":"z"})"));
    expectRoundTrip(prompt);

    // A missing list and an empty list stay distinct, so callers can tell "not given" from "no
    // inputs".
    EXPECT_FALSE(decodeOk<QuenlarkPrompt>(R"({"id":"p"})").inputs.has_value());
    EXPECT_EQ(decodeOk<QuenlarkPrompt>(R"({"id":"p","inputs":[]})").inputs, std::vector<PromptInput>{});

    // The returned error is not needed here because the helper itself records an expectation that
    // decoding fails.
    for (const char *bad : {R"({"entryFile":"x"})", R"({"id":"p","source":3})", R"({"id":"p","inputs":[{"type":"t"}]})",
                            R"({"id":"p","inputs":[{"name":"a","default":1}]})", R"({"id":"p","inputs":{}})"})
        decodeFails<QuenlarkPrompt>(bad);
}

TEST(ScoreRowDecoding, ScoreValueForms) {
    // Numeric text counts only if the whole text is a number, so "1e3" gives 1000 but " 0.5" and
    // "0.5 " are refused. An empty expected value marks a row that must fail, and a boolean, null
    // or array fails in the same way as a missing score.
    const struct {
        const char *score;
        std::optional<double> expected;
    } cases[] = {
        {R"("0.75")", 0.75}, {"1", 1.0},        {"2.5", 2.5},      {R"("1e3")", 1000.0},
        {R"("-2")", -2.0},   {R"("high")", {}}, {R"(" 0.5")", {}}, {R"("0.5 ")", {}},
        {"true", {}},        {"null", {}},      {R"("")", {}},     {"[1]", {}},
    };
    for (const auto &c : cases) {
        // The score is pasted in as raw JSON, which is why the text cases carry their own quotes.
        const std::string text = std::string(R"({"id":"s","scoredAtMs":1,"score":)") + c.score + "}";
        auto row = ScoreRow::decode(json::parse(text));
        if (c.expected) {
            // A fatal assertion is needed before the row is read, since a failed decode holds no
            // score.
            ASSERT_TRUE(row.has_value()) << text;
            EXPECT_DOUBLE_EQ(row->score, *c.expected) << text;
        } else {
            ASSERT_FALSE(row.has_value()) << text;
            EXPECT_EQ(row.error().kind(), DecodingError::Kind::keyNotFound);
            EXPECT_EQ(row.error().debugDescription(), "Expected score value") << text;
        }
    }
}

TEST(ScoreRowDecoding, IdentityTimesAndOrder) {
    // An empty id is reported exactly like a missing one.
    EXPECT_EQ(decodeFails<ScoreRow>(R"({"id":"","score":1,"scoredAtMs":1})").debugDescription(),
              "Expected score identifier");
    EXPECT_EQ(decodeFails<ScoreRow>(R"({"score":1,"scoredAtMs":1})").debugDescription(), "Expected score identifier");
    // The id is checked first, then the score, then the time.
    EXPECT_EQ(decodeFails<ScoreRow>(R"({"id":"s"})").debugDescription(), "Expected score value");
    // Text that is not a date is treated as no time at all, so the failure is the missing
    // timestamp one, placed at the millisecond key.
    const DecodingError noTime = decodeFails<ScoreRow>(R"({"id":"s","score":1,"scoredAt":"someday"})");
    EXPECT_EQ(noTime.debugDescription(), "Expected score timestamp");
    EXPECT_EQ(noTime.codingPath().back().stringValue, "scoredAtMs");
    // A non-text time text fails the row even beside a good millisecond key.
    EXPECT_EQ(decodeFails<ScoreRow>(R"({"id":"s","score":1,"scoredAtMs":10,"scoredAt":11})").kind(),
              DecodingError::Kind::typeMismatch);

    // The fraction is kept: 03:04:05.678 UTC on that day is 1704164645 seconds and 678
    // milliseconds. In the last of these checks the millisecond key gives 5, although a valid date
    // text stands beside it.
    EXPECT_EQ(decodeOk<ScoreRow>(R"({"id":"s","score":1,"scored_at":"2024-01-02T03:04:05.678Z"})").scoredAtMs,
              1704164645678);
    EXPECT_EQ(decodeOk<ScoreRow>(R"({"id":"s","score":1,"scoredAtMs":"1700000000000"})").scoredAtMs, 1700000000000);
    EXPECT_EQ(
        decodeOk<ScoreRow>(R"({"id":"s","score":1,"scored_at_ms":5,"scoredAt":"2024-01-02T03:04:05Z"})").scoredAtMs, 5);

    const ScoreRow row = decodeOk<ScoreRow>(
        R"({"id":"s","score":0.5,"scoredAtMs":1,"run_id":"r","node_id":"n","iteration":"2","attempt":1,
            "scorer_id":"sid","scorer_name":"Judge","source":"live","reason":"ok","meta_json":"{}","latency_ms":"30"})");
    EXPECT_EQ(row.runId, "r");
    EXPECT_EQ(row.iteration, 2);
    EXPECT_EQ(row.scorerName, "Judge");
    EXPECT_EQ(row.metaJson, "{}");
    EXPECT_EQ(row.latencyMs, 30);
    const json encoded = row.encode();
    // Both key styles are read, but the camelCase one is written.
    EXPECT_TRUE(encoded.contains("scorerId"));
    EXPECT_FALSE(encoded.contains("scorer_id"));
    expectRoundTrip(row);
}

TEST(AggregateScoreDecoding, StrictKeys) {
    const AggregateScore aggregate =
        decodeOk<AggregateScore>(R"({"scorerName":"j","count":2,"mean":0.5,"min":0,"max":1})");
    EXPECT_FALSE(aggregate.p50.has_value());
    EXPECT_FALSE(aggregate.encode().contains("p50"));
    expectRoundTrip(aggregate);
    // Unlike a score row, an aggregate refuses numeric text. The "max" key is mandatory, while
    // "p50" may be missing but must be a number when given.
    decodeFails<AggregateScore>(R"({"scorerName":"j","count":2,"mean":"0.5","min":0,"max":1})");
    decodeFails<AggregateScore>(R"({"scorerName":"j","count":2,"mean":0.5,"min":0})");
    decodeFails<AggregateScore>(R"({"scorerName":"j","count":2,"mean":0.5,"min":0,"max":1,"p50":"x"})");
}

TEST(MetricsFilter, EncodesPresentFieldsOnly) {
    EXPECT_EQ(MetricsFilter{}.encode(), json::object());
    MetricsFilter filter;
    filter.startMs = 1700000000000;
    EXPECT_EQ(filter.encode(), json::parse(R"({"startMs":1700000000000})"));
    filter.workflowPath = "wf.tsx";
    filter.groupBy = "day";
    expectRoundTrip(filter);
    // Numeric text is refused, while an explicit null reads as an unset field.
    decodeFails<MetricsFilter>(R"({"startMs":"1"})");
    EXPECT_EQ(decodeOk<MetricsFilter>(R"({"runId":null})"), MetricsFilter{});
}

TEST(MetricsDecoding, TokenTotalsAndSaturation) {
    // A missing total is the sum of input and output, 5 + 7 = 12, but a supplied total of 3 is
    // kept even though it disagrees. Unreadable counts become 0, and a fraction such as 1.5 is not
    // a count. The last two rows need a sum that stops at the 64-bit limits, because signed
    // overflow is undefined in C++.
    const struct {
        const char *json;
        std::int64_t input, output, total;
    } cases[] = {
        {R"({"total_input_tokens":5,"total_output_tokens":"7"})", 5, 7, 12},
        {R"({"total_input_tokens":5,"total_output_tokens":"7","total_tokens":3})", 5, 7, 3},
        {R"({"total_input_tokens":10,"totalOutputTokens":5})", 10, 5, 15},
        {R"({"totalInputTokens":"x","totalTokens":1.5})", 0, 0, 0},
        {R"({"totalInputTokens":9223372036854775807,"totalOutputTokens":1})", INT64_MAX, 1, INT64_MAX},
        {R"({"totalInputTokens":-9223372036854775808,"totalOutputTokens":-1})", INT64_MIN, -1, INT64_MIN},
    };
    for (const auto &c : cases) {
        const TokenMetrics metrics = decodeOk<TokenMetrics>(c.json);
        EXPECT_EQ(metrics.totalInputTokens, c.input) << c.json;
        EXPECT_EQ(metrics.totalOutputTokens, c.output) << c.json;
        EXPECT_EQ(metrics.totalTokens, c.total) << c.json;
    }
    // A batch with an unusable label stays in the list with an empty one, whereas an element that
    // is not an object empties the whole list without failing the report.
    const TokenMetrics periods = decodeOk<TokenMetrics>(
        R"({"cache_read_tokens":"4","byPeriod":[{"label":"d1","input_tokens":"2","cacheWriteTokens":1},{"label":7}]})");
    EXPECT_EQ(periods.cacheReadTokens, 4);
    ASSERT_EQ(periods.byPeriod.size(), 2u);
    EXPECT_EQ(periods.byPeriod[0], (TokenPeriodBatch{"d1", 2, 0, 0, 1}));
    EXPECT_EQ(periods.byPeriod[1].label, "");
    EXPECT_TRUE(decodeOk<TokenMetrics>(R"({"byPeriod":[{"label":"a"},3]})").byPeriod.empty());
    decodeFails<TokenMetrics>("[]");
}

TEST(MetricsDecoding, LatencyAndCost) {
    // The count accepts numeric text but the durations do not, so "12" reads as 0. A value of the
    // wrong type falls back to 0 instead of failing the report.
    const LatencyMetrics latency = decodeOk<LatencyMetrics>(
        R"({"count":"3","meanMs":"12","p50Ms":4,"p95_ms":9.5,"max_ms":"x","maxMs":null,
            "byPeriod":[{"label":"a","count":1,"meanMs":1,"p50Ms":1,"p95Ms":1}]})");
    EXPECT_EQ(latency.count, 3);
    EXPECT_EQ(latency.meanMs, 0); // a numeric text is not read
    EXPECT_EQ(latency.p50Ms, 4);
    EXPECT_EQ(latency.p95Ms, 9.5);
    EXPECT_EQ(latency.maxMs, 0);
    ASSERT_EQ(latency.byPeriod.size(), 1u);
    // An unusable value under the camelCase key does not end the lookup: the snake_case key is
    // tried next and gives 12.5.
    EXPECT_DOUBLE_EQ(decodeOk<LatencyMetrics>(R"({"meanMs":"12","mean_ms":12.5})").meanMs, 12.5);

    // One batch without "p95Ms" empties the list; the totals stay.
    const LatencyMetrics partial = decodeOk<LatencyMetrics>(
        R"({"count":2,"minMs":1,"byPeriod":[{"label":"a","count":1,"meanMs":1,"p50Ms":1,"p95Ms":1},
                                           {"label":"b","count":1,"meanMs":1,"p50Ms":1}]})");
    EXPECT_TRUE(partial.byPeriod.empty());
    EXPECT_EQ(partial.count, 2);
    EXPECT_EQ(partial.minMs, 1);

    // Keys are matched by exact case. The JSON key ends in "Usd" although the member ends in
    // "USD", so this cost is not picked up and stays 0.
    const CostReport wrongCase = decodeOk<CostReport>(R"({"totalCostUSD":3,"runCount":2})");
    EXPECT_EQ(wrongCase.totalCostUSD, 0);
    EXPECT_EQ(wrongCase.runCount, 2);
    const CostReport cost = decodeOk<CostReport>(
        R"({"total_cost_usd":1.25,"inputCostUsd":1,"output_cost_usd":0.25,"run_count":"4",
            "byPeriod":[{"label":"w1","totalCostUsd":1.25,"run_count":4},{"inputCostUsd":"x"}]})");
    EXPECT_EQ(cost.totalCostUSD, 1.25);
    EXPECT_EQ(cost.inputCostUSD, 1);
    EXPECT_EQ(cost.outputCostUSD, 0.25);
    EXPECT_EQ(cost.runCount, 4);
    // Cost batches are lenient where latency batches are not: the second has no label and an
    // unreadable cost, yet it stays as a default batch.
    ASSERT_EQ(cost.byPeriod.size(), 2u);
    EXPECT_EQ(cost.byPeriod[0], (CostPeriodBatch{"w1", 1.25, 0, 0, 4}));
    EXPECT_EQ(cost.byPeriod[1], CostPeriodBatch{});
}
