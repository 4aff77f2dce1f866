// Observability events, ring, sink, drain, counters, method timings and metrics.
#include "CoreTestSupport.h"

#include "obs/Registry.h"

#include <nlohmann/json.hpp>

#include <atomic>
#include <cstdio>
#include <set>
#include <thread>

using namespace quenlark::test;
using quenlark::obs::Registry;

namespace {

using nlohmann::json;

json parse(const std::string &text) { return json::parse(text); }

// "<prefix><n>"; built with snprintf because string concatenation with a
// literal trips a false -Wrestrict of GCC 12 in optimised builds.
std::string numbered(const char *prefix, long long n) {
    char buffer[64];
    const int size = std::snprintf(buffer, sizeof buffer, "%s%lld", prefix, n);
    return std::string(buffer, static_cast<size_t>(size));
}

// The C interface works on the process-wide registry: each check looks only at
// what was recorded after it started.
uint64_t lastSeq() { return parse(takeText(quenlark_obs_metrics_json()))["events_seq"].get<uint64_t>(); }
json drainAfter(uint64_t seq) { return parse(takeText(quenlark_obs_drain_json(seq))); }

TEST(ObsEvents, ArgumentRules) {
    quenlark_obs_set_min_level(1);
    const uint64_t start = lastSeq();
    quenlark_obs_record_event(0, "s", "debug", -1, nullptr); // below the minimum level
    quenlark_obs_record_event(3, "s", "", 5, nullptr);       // empty name: nothing
    quenlark_obs_record_event(3, "s", nullptr, 5, nullptr);
    EXPECT_EQ(lastSeq(), start);

    quenlark_obs_record_event(7, nullptr, "high", -1, "");
    quenlark_obs_record_event(-2, "s", "low", 0, R"({"n":1})"); // level 0: below the minimum
    quenlark_obs_set_min_level(0);
    quenlark_obs_record_event(-2, "s", "low", -9, nullptr);
    quenlark_obs_set_min_level(1);
    quenlark_obs_record_event(3, "s", "zero", 0, nullptr);

    const json drained = drainAfter(start);
    ASSERT_EQ(drained.size(), 3u);
    EXPECT_EQ(drained[0]["seq"], start + 1);
    EXPECT_EQ(drained[0]["level"], 4);
    EXPECT_EQ(drained[0]["subsystem"], "");
    EXPECT_FALSE(drained[0].contains("duration_ms"));
    EXPECT_FALSE(drained[0].contains("fields")); // empty fields: none
    EXPECT_EQ(drained[1]["level"], 0);
    EXPECT_FALSE(drained[1].contains("duration_ms")); // any negative duration: none
    EXPECT_EQ(drained[2]["duration_ms"], 0);
    EXPECT_EQ(drainAfter(start + 3).size(), 0u);
}

TEST(ObsEvents, MinLevelIsClamped) {
    for (auto [given, stored] : {std::pair{9, 4}, {-3, 0}, {2, 2}, {1, 1}}) {
        quenlark_obs_set_min_level(given);
        EXPECT_EQ(parse(takeText(quenlark_obs_metrics_json()))["min_level"], stored);
    }
}

TEST(ObsEvents, DrainTextIsExact) {
    Registry registry;
    registry.record(3, "core", "tick", 12, std::string_view(R"({"n":1})"));
    registry.record(2, "a\tb\x01", "n\"x", 0, std::nullopt);
    const json drained = parse(registry.drainJson(0));
    ASSERT_EQ(drained.size(), 2u);
    const std::string ts = std::to_string(drained[0]["ts_ms"].get<int64_t>());
    const std::string ts2 = std::to_string(drained[1]["ts_ms"].get<int64_t>());
    EXPECT_EQ(registry.drainJson(0),
              R"([{"seq":1,"ts_ms":)" + ts +
                  R"(,"level":3,"subsystem":"core","name":"tick","duration_ms":12,"fields":{"n":1}},)"
                  R"({"seq":2,"ts_ms":)" +
                  ts2 + R"(,"level":2,"subsystem":"a\tb\u0001","name":"n\"x","duration_ms":0}])");
    EXPECT_EQ(registry.drainJson(2), "[]");
}

TEST(ObsEvents, InvalidFieldsAreKeptAsAJsonString) {
    Registry registry;
    for (std::string_view fields : {std::string_view("not json"), std::string_view("{\"a\":"),
                                    std::string_view("\"bad \xff utf8\""), std::string_view("[1,2]")})
        registry.record(3, "s", "n", std::nullopt, fields);
    const json drained = parse(registry.drainJson(0)); // the whole document parses
    ASSERT_EQ(drained.size(), 4u);
    EXPECT_EQ(drained[0]["fields"], "not json");
    EXPECT_EQ(drained[1]["fields"], "{\"a\":");
    EXPECT_EQ(drained[2]["fields"], "\"bad \xEF\xBF\xBD utf8\"");
    EXPECT_EQ(drained[3]["fields"], json::array({1, 2}));
}

TEST(ObsEvents, RingWrapsByStartingOver) {
    Registry registry;
    for (int i = 0; i < 2048; ++i)
        registry.record(1, "s", numbered("e", i), std::nullopt, std::nullopt);
    json drained = parse(registry.drainJson(0));
    ASSERT_EQ(drained.size(), 2048u);
    EXPECT_EQ(drained.front()["seq"], 1);
    EXPECT_EQ(drained.back()["seq"], 2048);
    registry.record(1, "s", "wrap", std::nullopt, std::nullopt);
    drained = parse(registry.drainJson(0));
    ASSERT_EQ(drained.size(), 1u);
    EXPECT_EQ(drained[0]["seq"], 2049);
    EXPECT_EQ(drained[0]["name"], "wrap");
    EXPECT_EQ(registry.dropped(), 0u);
    // The arena is reused after the reset: texts stay intact across many wraps.
    for (int i = 0; i < 5000; ++i)
        registry.record(1, std::string(50, 'x'), numbered("n", i), std::nullopt, std::nullopt);
    drained = parse(registry.drainJson(0));
    EXPECT_EQ(drained.back()["name"], "n4999");
    EXPECT_EQ(drained.back()["subsystem"], std::string(50, 'x'));
}

struct SinkCall {
    uint64_t seq;
    uint8_t level;
    std::string subsystem, name;
    int64_t duration;
    std::optional<std::string> fields;
};

TEST(ObsSink, SeesKeptEventsAndMayRecordFromInside) {
    struct State {
        std::vector<SinkCall> calls;
        bool reentered = false;
    } state;
    quenlark_obs_set_min_level(1);
    quenlark_obs_set_sink(
        [](void *user, uint64_t seq, int64_t, uint8_t level, const char *subsystem, const char *name, int64_t duration,
           const char *fields) {
            auto *s = static_cast<State *>(user);
            s->calls.push_back(
                {seq, level, subsystem, name, duration, fields ? std::optional<std::string>(fields) : std::nullopt});
            if (!s->reentered) {
                s->reentered = true;
                quenlark_obs_record_event(2, "sink", "inner", -1, nullptr);
                quenlark_core_buffer_free(quenlark_obs_drain_json(0).data, 0); // draining inside works too
            }
        },
        &state);
    quenlark_obs_record_event(3, "core", "outer", 4, R"({"k":true})");
    quenlark_obs_record_event(0, "core", "dropped", -1, nullptr);
    quenlark_obs_record_event(3, "core", std::string(300, 'n').c_str(), -1, nullptr); // kept, not sunk
    quenlark_obs_set_sink(nullptr, nullptr);
    quenlark_obs_record_event(3, "core", "after", -1, nullptr);

    ASSERT_EQ(state.calls.size(), 2u);
    EXPECT_EQ(state.calls[0].name, "outer");
    EXPECT_EQ(state.calls[0].duration, 4);
    EXPECT_EQ(state.calls[0].fields, R"({"k":true})");
    EXPECT_EQ(state.calls[1].name, "inner");
    EXPECT_EQ(state.calls[1].seq, state.calls[0].seq + 1);
    EXPECT_EQ(state.calls[1].duration, -1);
    EXPECT_EQ(state.calls[1].fields, std::nullopt);
    const json drained = drainAfter(state.calls[1].seq);
    ASSERT_EQ(drained.size(), 2u);
    EXPECT_EQ(drained[0]["name"].get<std::string>().size(), 300u);
}

TEST(ObsMetrics, CountersAndMethods) {
    Registry registry;
    EXPECT_EQ(parse(registry.metricsJson())["counters"], json::object());
    EXPECT_EQ(parse(registry.metricsJson())["methods"], json::object());
    registry.counterAdd("x", 5);
    registry.counterAdd("x", 7);
    registry.counterAdd("tab\there", 1);
    registry.recordMethod("load", 3, false);
    registry.recordMethod("load", 7, true);
    registry.recordMethod("load", 3, false);
    const std::string text = registry.metricsJson();
    EXPECT_NE(text.find(R"("load":{"count":3,"errors":1,"max_ms":7,"last_ms":3,"avg_ms":4.33,)"
                        R"("buckets":[0,0,2,1,0,0,0,0,0,0,0,0,0],)"
                        R"("bucket_upper_ms":[1,2,5,10,25,50,100,250,500,1000,5000,60000,-1]})"),
              std::string::npos)
        << text;
    const json metrics = parse(text);
    EXPECT_EQ(metrics["counters"]["x"], 12);
    EXPECT_EQ(metrics["counters"]["tab\there"], 1);
    EXPECT_EQ(metrics["events_capacity"], 2048);
    EXPECT_EQ(metrics["events_seq"], 0);
    EXPECT_EQ(metrics["min_level"], 1);
    EXPECT_LE(metrics["started_at_ms"].get<int64_t>(), metrics["now_ms"].get<int64_t>());
}

TEST(ObsMetrics, BucketsAndAverages) {
    Registry registry;
    const std::pair<int64_t, int> cases[] = {{1, 0}, {2, 1}, {3, 2}, {60000, 11}, {60001, 12}, {-4, 0}, {0, 0}};
    for (auto [duration, bucket] : cases) {
        const std::string name = numbered("m", duration);
        registry.recordMethod(name, duration, false);
        const json stats = parse(registry.metricsJson())["methods"][name];
        for (int i = 0; i < 13; ++i)
            EXPECT_EQ(stats["buckets"][i], i == bucket ? 1 : 0) << duration;
    }
    registry.recordMethod("neg", 10, false);
    registry.recordMethod("neg", -4, false); // lowers the total, not the max
    const std::string text = registry.metricsJson();
    EXPECT_NE(text.find(R"("neg":{"count":2,"errors":0,"max_ms":10,"last_ms":-4,"avg_ms":3.00,)"), std::string::npos);
    EXPECT_NE(text.find(R"("m-4":{"count":1,"errors":0,"max_ms":0,"last_ms":-4,"avg_ms":-4.00,)"), std::string::npos);
    registry.recordMethod("half", 12, false);
    registry.recordMethod("half", 13, false);
    EXPECT_NE(registry.metricsJson().find(R"("half":{"count":2,"errors":0,"max_ms":13,"last_ms":13,"avg_ms":12.50,)"),
              std::string::npos);
}

TEST(ObsApi, EmptyNamesAreIgnored) {
    quenlark_obs_counter_add("", 3);
    quenlark_obs_counter_add(nullptr, 3);
    quenlark_obs_record_method("", 3, true);
    const json metrics = parse(takeText(quenlark_obs_metrics_json()));
    EXPECT_FALSE(metrics["counters"].contains(""));
    EXPECT_FALSE(metrics["methods"].contains(""));
}

TEST(ObsConcurrency, EightThreadsRecording) {
    quenlark_obs_set_min_level(1);
    std::atomic<uint64_t> sunk{0};
    quenlark_obs_set_sink([](void *user, uint64_t, int64_t, uint8_t, const char *, const char *, int64_t,
                             const char *) { static_cast<std::atomic<uint64_t> *>(user)->fetch_add(1); },
                          &sunk);
    const uint64_t start = lastSeq();
    constexpr int threads = 8, perThread = 200;
    std::vector<std::thread> workers;
    for (int t = 0; t < threads; ++t) {
        workers.emplace_back([t] {
            for (int i = 0; i < perThread; ++i) {
                quenlark_obs_record_event(2, "thread", numbered("t", t).c_str(), i, R"({"i":1})");
                quenlark_obs_counter_add("concurrent", 1);
                quenlark_obs_record_method("concurrent", i, false);
                if (i % 50 == 0)
                    quenlark_core_buffer_free(quenlark_obs_drain_json(0).data, 0);
            }
        });
    }
    for (auto &w : workers)
        w.join();
    quenlark_obs_set_sink(nullptr, nullptr);
    EXPECT_EQ(sunk.load(), uint64_t{threads * perThread});
    const json drained = drainAfter(start);
    std::set<uint64_t> seqs;
    for (const auto &e : drained)
        seqs.insert(e["seq"].get<uint64_t>());
    EXPECT_EQ(seqs.size(), drained.size()); // no seq given twice
    EXPECT_EQ(lastSeq(), start + threads * perThread);
    const json metrics = parse(takeText(quenlark_obs_metrics_json()));
    EXPECT_GE(metrics["counters"]["concurrent"].get<uint64_t>(), uint64_t{threads * perThread});
}

} // namespace
