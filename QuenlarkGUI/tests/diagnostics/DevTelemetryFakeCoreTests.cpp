// The telemetry store against a scripted fake of the core's observability
// calls: null buffers, malformed and deep texts, the drain cursor, the buffer
// limit, the level mapping, the fields texts, the emitted calls, the p99
// bucket, and every buffer handed out freed exactly once.

#include "diagnostics/DevTelemetryDecoding.h"
#include "diagnostics/DevTelemetryStore.h"

#include "FakeObservability.h"

#include <QCoreApplication>
#include <QSignalSpy>

#include <nlohmann/json.hpp>

#include <gtest/gtest.h>

namespace devtelemetryfakecoretests {

using namespace Quenlark;
using nlohmann::json;

namespace {

json event(std::uint64_t seq, int level = 2) {
    return {{"seq", seq}, {"ts_ms", 1'700'000'000'123}, {"level", level}, {"subsystem", "core"}, {"name", "tick"}};
}

std::string array(std::initializer_list<json> events) { return json(events).dump(); }

json metrics() {
    return {{"started_at_ms", 1000},      {"now_ms", 61'000},         {"events_seq", 9},
            {"events_dropped", 0},        {"events_capacity", 4096},  {"min_level", 1},
            {"counters", json::object()}, {"methods", json::object()}};
}

class TelemetryFakeCore : public ::testing::Test {
protected:
    void SetUp() override { fakeobs::reset(); }
    // Every buffer the store was given went back once, with its length.
    void TearDown() override {
        EXPECT_TRUE(fakeobs::state().outstanding.empty()) << fakeobs::state().outstanding.size() << " not freed";
        EXPECT_TRUE(fakeobs::state().faults.empty()) << fakeobs::state().faults.front();
        EXPECT_EQ(fakeobs::state().handedOut, fakeobs::state().freed);
    }
    fakeobs::State &core() { return fakeobs::state(); }
    DevTelemetryStore store;
};

TEST_F(TelemetryFakeCore, NullBuffersChangeNothing) {
    core().drainReplies = {"not json"};
    store.pollOnce();
    const auto error = store.lastPollError();
    ASSERT_TRUE(error);

    core().drainReplies = {std::nullopt};
    core().metricsReplies = {std::nullopt};
    const DevTelemetrySnapshot before = store.snapshot();
    store.pollOnce();
    EXPECT_TRUE(store.events().empty());
    EXPECT_EQ(store.lastPollError(), error);
    EXPECT_EQ(store.snapshot(), before);
    EXPECT_EQ(store.lastSeqDrained(), 0u);
}

TEST_F(TelemetryFakeCore, MalformedTextsAreDecodeErrorsThatKeepTheCursor) {
    core().drainReplies = {array({event(4)})};
    core().metricsReplies = {metrics().dump()};
    store.pollOnce();
    ASSERT_EQ(store.lastSeqDrained(), 4u);
    const DevTelemetrySnapshot good = store.snapshot();

    json missingSeq = event(7);
    missingSeq.erase("seq");
    json wrongLevel = event(7);
    wrongLevel["level"] = "x";
    json fractionalSeq = event(7);
    fractionalSeq["seq"] = 7.5;
    json negativeSeq = event(7);
    negativeSeq["seq"] = -7;
    const std::string deep = std::string(300, '[') + std::string(300, ']');
    struct Case {
        const char *name;
        std::string drain;
    };
    for (const Case &c :
         {Case{"not json", "[{"}, Case{"an object", "{}"}, Case{"missing seq", array({event(6), missingSeq})},
          Case{"level as text", array({wrongLevel})}, Case{"fractional seq", array({fractionalSeq})},
          Case{"negative seq", array({negativeSeq})}, Case{"deeper than 256", deep}}) {
        SCOPED_TRACE(c.name);
        core().drainReplies = {c.drain};
        core().metricsReplies = {"{}"};
        store.pollOnce();
        EXPECT_EQ(store.events().size(), 1u);
        EXPECT_EQ(store.lastSeqDrained(), 4u);
        // The metrics failed after the drain: the later error is shown.
        ASSERT_TRUE(store.lastPollError());
        EXPECT_TRUE(store.lastPollError()->starts_with("metrics decode: ")) << *store.lastPollError();
        EXPECT_EQ(store.snapshot(), good);

        core().drainReplies = {c.drain};
        EXPECT_TRUE(store.drainEvents().empty());
        EXPECT_TRUE(store.lastPollError()->starts_with("drain decode: ")) << *store.lastPollError();
    }
    // A clean drain clears the error.
    core().drainReplies = {"[]"};
    store.drainEvents();
    EXPECT_FALSE(store.lastPollError());
}

TEST_F(TelemetryFakeCore, CursorTakesTheHighestSequenceAndEventsKeepArrayOrder) {
    core().drainReplies = {array({event(5), event(3), event(9)})};
    store.pollOnce();
    ASSERT_EQ(store.events().size(), 3u);
    EXPECT_EQ(store.events()[0].id, 5u);
    EXPECT_EQ(store.events()[1].id, 3u);
    EXPECT_EQ(store.events()[2].id, 9u);
    EXPECT_EQ(store.lastSeqDrained(), 9u);
    store.pollOnce();
    EXPECT_EQ(core().drainCursors, (std::vector<std::uint64_t>{0, 9}));

    // Clearing empties the buffer and sends the cursor back to 0.
    EXPECT_EQ(store.clearEvents(), 3u);
    EXPECT_EQ(store.clearEvents(), 0u);
    store.pollOnce();
    EXPECT_EQ(core().drainCursors.back(), 0u);
}

TEST_F(TelemetryFakeCore, KeepsTheNewestThousandEvents) {
    json many = json::array();
    for (std::uint64_t seq = 1; seq <= 1200; ++seq)
        many.push_back(event(seq));
    core().drainReplies = {many.dump()};
    store.pollOnce();
    ASSERT_EQ(store.events().size(), 1000u);
    EXPECT_EQ(store.events().front().id, 201u);
    EXPECT_EQ(store.events().back().id, 1200u);

    // Appending to a full buffer drops from the front.
    core().drainReplies = {array({event(1201), event(1202)})};
    store.pollOnce();
    ASSERT_EQ(store.events().size(), 1000u);
    EXPECT_EQ(store.events().front().id, 203u);
    EXPECT_EQ(store.events().back().id, 1202u);

    // An element too old to be kept is still checked: a fault there fails the whole drain.
    json faulty = json::array();
    for (std::uint64_t seq = 2000; seq < 3200; ++seq)
        faulty.push_back(event(seq));
    faulty[0].erase("name");
    core().drainReplies = {faulty.dump()};
    EXPECT_TRUE(store.drainEvents().empty());
    EXPECT_EQ(store.lastSeqDrained(), 1202u);
    EXPECT_EQ(store.events().back().id, 1202u);
    ASSERT_TRUE(store.lastPollError());
    EXPECT_EQ(*store.lastPollError(), "drain decode: [0]: missing key \"name\"");
}

TEST_F(TelemetryFakeCore, MapsCoreLevels) {
    const std::vector<std::pair<int, LogLevel>> table{
        {0, LogLevel::debug}, {1, LogLevel::debug}, {2, LogLevel::info},  {3, LogLevel::warning},
        {4, LogLevel::error}, {7, LogLevel::error}, {-1, LogLevel::error}};
    json events = json::array();
    for (std::size_t i = 0; i < table.size(); ++i)
        events.push_back(event(i + 1, table[i].first));
    core().drainReplies = {events.dump()};
    store.pollOnce();
    ASSERT_EQ(store.events().size(), table.size());
    for (std::size_t i = 0; i < table.size(); ++i)
        EXPECT_EQ(store.events()[i].level, table[i].second) << "core level " << table[i].first;
}

TEST_F(TelemetryFakeCore, ReadsFieldsDurationsAndTimes) {
    const auto with = [](std::uint64_t seq, const char *key, json value) {
        json e = event(seq);
        e[key] = std::move(value);
        return e;
    };
    core().drainReplies = {
        array({with(1, "fields", {{"b", 1}, {"a", "x"}}), with(2, "fields", 5), with(3, "fields", "hi"),
               with(4, "fields", nullptr), event(5), with(6, "duration_ms", 12),
               with(7, "fields", json::array({1, nullptr})), with(8, "ts_ms", 9'007'199'254'740'993)})};
    store.pollOnce();
    const auto &events = store.events();
    ASSERT_EQ(events.size(), 8u);
    EXPECT_EQ(events[0].fieldsJSON, R"({"a":"x","b":1})");
    EXPECT_EQ(events[1].fieldsJSON, R"({"v":5})");
    EXPECT_EQ(events[2].fieldsJSON, R"({"v":"hi"})");
    EXPECT_EQ(events[3].fieldsJSON, std::nullopt);
    EXPECT_EQ(events[4].fieldsJSON, std::nullopt);
    EXPECT_EQ(events[4].durationMs, std::nullopt);
    EXPECT_EQ(events[5].durationMs, 12);
    EXPECT_EQ(events[6].fieldsJSON, "[1,null]");
    EXPECT_EQ(events[0].source, DevTelemetryEvent::Source::core);
    // Beyond a double's exact range: the millisecond time stays exact.
    EXPECT_EQ(millisecondsSince1970(events[7].timestamp), 9'007'199'254'740'993);
}

TEST_F(TelemetryFakeCore, ReadsMetricsSortedAndExact) {
    json m = metrics();
    m["events_seq"] = std::numeric_limits<std::uint64_t>::max();
    m["counters"] = {{"b", 2}, {"a", 1}};
    m["methods"] = {{"z.call",
                     {{"count", 4},
                      {"errors", 1},
                      {"max_ms", 9},
                      {"last_ms", 3},
                      {"avg_ms", 4.5},
                      {"buckets", {1, 3}},
                      {"bucket_upper_ms", {5, -1}}}},
                    {"a.call",
                     {{"count", 0},
                      {"errors", 0},
                      {"max_ms", 0},
                      {"last_ms", 0},
                      {"avg_ms", 0},
                      {"buckets", json::array()},
                      {"bucket_upper_ms", json::array()}}}};
    core().metricsReplies = {m.dump()};
    store.pollOnce();
    const DevTelemetrySnapshot &s = store.snapshot();
    EXPECT_EQ(s.totalEventSeq, std::numeric_limits<std::uint64_t>::max());
    EXPECT_EQ(s.counters, (std::vector<std::pair<std::string, std::uint64_t>>{{"a", 1}, {"b", 2}}));
    ASSERT_EQ(s.methods.size(), 2u);
    EXPECT_EQ(s.methods[0].id, "a.call");
    EXPECT_EQ(s.methods[1].bucketUpperMs, (std::vector<std::int64_t>{5, -1}));
    EXPECT_EQ(s.ringCapacity, 4096u);
    EXPECT_FALSE(store.lastPollError());

    // A method without "avg_ms" fails the whole object.
    m["methods"]["z.call"].erase("avg_ms");
    core().metricsReplies = {m.dump()};
    EXPECT_EQ(store.readMetrics(), s);
    EXPECT_TRUE(store.lastPollError()->starts_with("metrics decode: "));
}

TEST_F(TelemetryFakeCore, EmitsWithLevelCodesDurationsAndFieldTexts) {
    store.emitEvent("user_test_event", "app.devtools", LogLevel::info, std::nullopt,
                    {{"source", "DeveloperDebugPanel"}});
    store.emitEvent("slow", "app", LogLevel::error, 250, {});
    store.emitEvent("dbg", "app", LogLevel::debug, std::nullopt, {});
    store.emitEvent("warn", "app", LogLevel::warning, std::nullopt, {});
    store.incrementCounter("test.dev_panel.clicks", 1);
    store.setCoreMinimumLevel(LogLevel::warning);
    const auto &events = core().events;
    ASSERT_EQ(events.size(), 4u);
    EXPECT_EQ(events[0].level, 2);
    EXPECT_EQ(events[0].subsystem, "app.devtools");
    EXPECT_EQ(events[0].durationMs, -1);
    EXPECT_EQ(events[0].fields, R"({"source":"DeveloperDebugPanel"})");
    EXPECT_EQ(events[1].level, 4);
    EXPECT_EQ(events[1].durationMs, 250);
    EXPECT_EQ(events[1].fields, std::nullopt); // an empty map passes a null pointer
    EXPECT_EQ(events[2].level, 1);
    EXPECT_EQ(events[3].level, 3);
    EXPECT_EQ(core().counterAdds, (std::vector<std::pair<std::string, std::uint64_t>>{{"test.dev_panel.clicks", 1}}));
    EXPECT_EQ(core().minLevels, std::vector<std::int32_t>{3});
}

TEST_F(TelemetryFakeCore, PollsOnceAtOnceAndKeepsOneTimer) {
    QSignalSpy polled(&store, &DevTelemetryStore::snapshotChanged);
    store.startPolling();
    store.startPolling();
    EXPECT_TRUE(store.isPolling());
    ASSERT_TRUE(polled.wait(1000));
    EXPECT_EQ(core().drainCursors.size(), 1u);
    store.stopPolling();
    EXPECT_FALSE(store.isPolling());
    EXPECT_FALSE(polled.wait(DevTelemetryStore::pollIntervalMs + 300));
}

// Drain texts as the core writes them (fields verbatim, in any spacing and
// key order): every event reads as a whole-document parse reads it, its
// fields as the JSON writer writes them sorted.
TEST(DevTelemetryDrain, ReadsAsAWholeDocumentParseDoes) {
    const auto element = [](int seq, const std::string &rest) {
        return R"({"seq":)" + std::to_string(seq) +
               R"(,"ts_ms":1700000000123,"level":2,"subsystem":"core","name":"tick")" + rest + "}";
    };
    const std::vector<std::string> fields = {
        R"({"b":1,"a":"x"})",
        R"( { "ab " : 1 , "ab" : 2, "a":true, "c":null } )",
        R"({"k":1,"k":2})",
        R"({"q":"say \"hi\" \\ there","n":-12,"z":0})",
        R"({"x":-0,"y":1.5,"e":1e3})",
        R"({"big":123456789012345678901234})",
        R"({"s":"caf\u00e9 \/ \n","t":"naïve"})",
        R"({"nested":{"b":[1,{"d":2,"c":3}],"a":{}}})",
        R"({"a\"b":1,"a":2})",
        R"("text")",
        R"([3,2,1])",
        R"(7)",
        R"({})",
    };
    std::string text = "[";
    for (std::size_t i = 0; i < fields.size(); ++i)
        text += (i ? "," : "") + element(int(i + 1), R"(,"fields":)" + fields[i]);
    text += "," + element(99, R"(,"duration_ms":null,"other":{"deep":[true,false,"\u00e9"]})") + "]";

    const auto decoded = decodeDrainedEvents(text);
    ASSERT_TRUE(decoded) << decoded.error();
    const json parsed = json::parse(text);
    ASSERT_EQ(decoded->events.size(), parsed.size());
    EXPECT_EQ(decoded->total, parsed.size());
    EXPECT_EQ(decoded->highestSeq, 99u);
    for (std::size_t i = 0; i < parsed.size(); ++i) {
        SCOPED_TRACE(i < fields.size() ? fields[i] : "no fields");
        const auto &event = decoded->events[i];
        EXPECT_EQ(event.id, parsed[i]["seq"].get<std::uint64_t>());
        EXPECT_EQ(event.subsystem, "core");
        EXPECT_EQ(event.name, "tick");
        EXPECT_EQ(event.fieldsJSON, parsed[i].contains("fields") ? fieldsJSONText(parsed[i]["fields"]) : std::nullopt);
    }
    // Only the newest are built; every element is still counted.
    const auto newest = decodeDrainedEvents(text, 2);
    ASSERT_TRUE(newest);
    ASSERT_EQ(newest->events.size(), 2u);
    EXPECT_EQ(newest->events[0].id, fields.size());
    EXPECT_EQ(newest->total, parsed.size());
}

TEST(DevTelemetryFields, EscapesTheFieldsMap) {
    struct Case {
        std::map<std::string, std::string> fields;
        std::optional<std::string> text;
    };
    const std::vector<Case> table{
        {{}, std::nullopt},
        {{{"source", "DeveloperDebugPanel"}}, R"({"source":"DeveloperDebugPanel"})"},
        {{{"b", "2"}, {"a", "1"}}, R"({"a":"1","b":"2"})"},
        {{{"m", "line\nbreak \"quoted\""}}, R"({"m":"line\nbreak \"quoted\""})"},
        {{{"m", "tab\there\rback\\slash"}}, R"({"m":"tab\there\rback\\slash"})"},
        {{{"m", std::string("\x01\x1f", 2)}}, R"({"m":"\u0001\u001f"})"},
        {{{"m", "\x7f caf\xc3\xa9 \xe2\x9c\x93"}}, "{\"m\":\"\x7f caf\xc3\xa9 \xe2\x9c\x93\"}"},
        {{{"k\"ey", "v"}}, R"({"k\"ey":"v"})"},
    };
    for (const Case &c : table) {
        EXPECT_EQ(fieldsJSON(c.fields), c.text);
        if (c.text) { // what is sent is valid JSON that reads back as the map
            EXPECT_EQ((json::parse(*c.text).get<std::map<std::string, std::string>>()), c.fields);
        }
    }
}

TEST(DevTelemetryMethodStat, FindsTheP99Bucket) {
    struct Case {
        std::uint64_t count;
        std::vector<std::uint64_t> buckets;
        std::optional<std::size_t> index;
    };
    const std::vector<Case> table{
        {0, {1, 2}, std::nullopt}, {3, {}, std::nullopt},      {3, {0, 0, 0}, std::nullopt},
        {100, {50, 49, 1}, 1},     {100, {99, 1}, 0},          {100, {98, 1, 1}, 1},
        {1, {0, 0, 1}, 2},         {200, {0, 100, 0, 100}, 3},
    };
    for (const Case &c : table) {
        DevTelemetryMethodStat stat;
        stat.count = c.count;
        stat.buckets = c.buckets;
        EXPECT_EQ(stat.p99BucketIndex(), c.index);
    }
}

} // namespace

} // namespace devtelemetryfakecoretests

int main(int argc, char **argv) {
    QCoreApplication app(argc, argv);
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
