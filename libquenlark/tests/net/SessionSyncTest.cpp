// The core's C interface on the network transport, against the cloud
// stand-in: rows arrive, changes show as deltas, must-refetch rebuilds the
// cache, a write is acknowledged once and echoed, and disconnect never hangs.
#include "NetTestSupport.h"

#include "quenlark_core.h"

#include <mutex>

using nlohmann::json;
using quenlark::test::CloudProcess;
using quenlark::test::CloudSessionTest;
using quenlark::test::JsonEvents;
using quenlark::test::waitUntil;
using quenlark::transport::HttpMethod;

namespace {

// The fixture gives the tests two views of one session: the cache, queried afresh through the C
// interface, and the recorded events. Both change while the test runs, so the tests poll with
// waitUntil before they check exact values.
class SessionSync : public CloudSessionTest<JsonEvents> {
protected:
    // The text is copied out before the buffer is freed, and both the buffer and the error are
    // released whatever the query returned. A null buffer becomes an empty string, and text that
    // does not parse yields a discarded value instead of an exception.
    json cached(const char *table) {
        quenlark_core_error err{};
        quenlark_core_buffer buffer = quenlark_core_cache_query(session, table, nullptr, 0, 0, &err);
        std::string text(buffer.data ? buffer.data : "", buffer.len);
        quenlark_core_buffer_free(buffer.data, buffer.len);
        quenlark_core_error_free(err);
        return json::parse(text, nullptr, false);
    }
    // Keyed by run_id, so the size counts distinct runs. Each call returns a new map, and indexing
    // it with an absent run gives an empty string, which simply fails the comparison.
    std::map<std::string, std::string> runStatuses() {
        std::map<std::string, std::string> out;
        for (const auto &row : cached("workflow_runs"))
            out[row["run_id"]] = row["status"];
        return out;
    }
    // The error is freed unread, so failure has to be judged from the returned handle.
    uint64_t subscribe(const char *shape) {
        quenlark_core_error err{};
        uint64_t handle = quenlark_core_subscribe(session, shape, "{}", &err);
        quenlark_core_error_free(err);
        return handle;
    }
};

// The event must carry "op", since indexing a const json object by an absent key is undefined.
// "pk" is read only for upserts.
bool upsertOf(const json &e, const std::string &pk) { return e["op"] == "upsert" && e["pk"] == pk; }

} // namespace

TEST_F(SessionSync, RowsArriveAndChangesShowAsDeltas) {
    ASSERT_EQ(subscribe("workflow_runs"), 1u);
    ASSERT_TRUE(waitUntil([&] { return runStatuses().size() == 4; }));
    EXPECT_EQ(runStatuses()["run-2"], "finished");
    // A row is in the cache before its delta is handed out, so the last delta may still be on its way.
    const auto runDeltas = [&] {
        return events.count(QUENLARK_EVENT_SHAPE_DELTA, [](const json &e) { return e["shape"] == "workflow_runs"; });
    };
    // Waiting for at least four lets the poll end even if too many deltas came; the equality check
    // after it then reports the surplus.
    ASSERT_TRUE(waitUntil([&] { return runDeltas() >= 4u; }));
    EXPECT_EQ(runDeltas(), 4u);

    cloud.admin(HttpMethod::Post, "/__admin/rows/workflow_runs", R"({"run_id":"run-2","status":"archived"})");
    ASSERT_TRUE(waitUntil([&] { return runStatuses()["run-2"] == "archived"; }));
    // Two upserts are due for run-2: one from the first load and one for the change to "archived".
    ASSERT_TRUE(waitUntil([&] {
        return events.count(QUENLARK_EVENT_SHAPE_DELTA, [](const json &e) { return upsertOf(e, "run-2"); }) >= 2u;
    }));
    EXPECT_EQ(events.count(QUENLARK_EVENT_SHAPE_DELTA, [](const json &e) { return upsertOf(e, "run-2"); }), 2u);

    cloud.admin(HttpMethod::Delete, "/__admin/rows/workflow_runs/run-3");
    ASSERT_TRUE(waitUntil([&] { return runStatuses().size() == 3; }));
    const auto deletesOfRun3 = [&] {
        return events.count(QUENLARK_EVENT_SHAPE_DELTA,
                            [](const json &e) { return e["op"] == "delete" && e["pk"] == "run-3"; });
    };
    ASSERT_TRUE(waitUntil([&] { return deletesOfRun3() >= 1u; }));
    EXPECT_EQ(deletesOfRun3(), 1u);
}

TEST_F(SessionSync, MustRefetchRebuildsTheCacheBothWays) {
    ASSERT_EQ(subscribe("workflow_runs"), 1u);
    ASSERT_TRUE(waitUntil([&] { return runStatuses().size() == 4; }));
    for (const char *mode : {"409", "control"}) {
        SCOPED_TRACE(mode);
        // Events pile up over both modes, so the count is taken anew each time: 1 before the first
        // refetch and 2 before the second, with 2 and 3 expected afterwards.
        const size_t before =
            events.count(QUENLARK_EVENT_SHAPE_DELTA, [](const json &e) { return upsertOf(e, "run-1"); });
        cloud.admin(HttpMethod::Post, std::string("/__admin/refetch/workflow_runs?mode=") + mode);
        // Every row comes again from the new handle, and the cache holds exactly the service's rows.
        ASSERT_TRUE(waitUntil([&] {
            // The wait is on run-4 but the baseline is run-1's, which works because each row is
            // delivered once per load. The check on run-1 follows without a wait, so it relies on
            // that delta having come no later than run-4's.
            return events.count(QUENLARK_EVENT_SHAPE_DELTA, [](const json &e) { return upsertOf(e, "run-4"); }) ==
                   before + 1;
        }));
        EXPECT_EQ(events.count(QUENLARK_EVENT_SHAPE_DELTA, [](const json &e) { return upsertOf(e, "run-1"); }),
                  before + 1);
        EXPECT_EQ(runStatuses().size(), 4u);
    }
    auto requests = cloud.shapeRequests();
    size_t restarts = 0;
    for (const auto &r : requests)
        restarts += r["query"]["offset"] == "-1";
    // One read from offset -1 for the subscription and one for each of the two refetch modes: 1 +
    // 2 = 3.
    EXPECT_EQ(restarts, 3u);
}

TEST_F(SessionSync, CancelIsAcknowledgedOnceAndEchoedWithItsFutureId) {
    ASSERT_EQ(subscribe("workflow_runs"), 1u);
    ASSERT_TRUE(waitUntil([&] { return runStatuses().size() == 4; }));
    quenlark_core_error err{};
    const uint64_t future = quenlark_core_write(session, "workflow_run.cancel",
                                                R"({"repo_owner":"acme","repo_name":"app","run_id":"run-1"})", &err);
    ASSERT_EQ(err.code, 0);
    ASSERT_NE(future, 0u);
    ASSERT_TRUE(waitUntil([&] {
        // Deltas without a future_id count as 0, which cannot match because the future was checked
        // to be nonzero above.
        return events.count(QUENLARK_EVENT_SHAPE_DELTA,
                            [&](const json &e) { return e.value("future_id", uint64_t{0}) == future; }) == 1;
    }));
    // The echo and the acknowledgement are awaited separately, so the test does not depend on
    // which comes first.
    ASSERT_TRUE(waitUntil([&] { return events.count(QUENLARK_EVENT_WRITE_ACK) == 1; }));
    auto acks = events.snapshot();
    for (const auto &[kind, body] : acks) {
        if (kind != QUENLARK_EVENT_WRITE_ACK)
            continue;
        EXPECT_EQ(body["future_id"], future);
        EXPECT_EQ(body["ok"], true);
        EXPECT_EQ(body["status"], 200);
    }
    EXPECT_EQ(runStatuses()["run-1"], "cancelled");
    // Later writes of the same kind that fail never touch the row.
    const uint64_t failing = quenlark_core_write(session, "workflow_run.cancel", R"({"repo_owner":"a"})", nullptr);
    // The count includes the earlier success, so the second acknowledgement belongs to the failing
    // write, which is then matched by both its id and status 400.
    ASSERT_TRUE(waitUntil([&] { return events.count(QUENLARK_EVENT_WRITE_ACK) == 2; }));
    EXPECT_EQ(events.count(QUENLARK_EVENT_WRITE_ACK,
                           [&](const json &e) { return e["future_id"] == failing && e["status"] == 400; }),
              1u);
}

TEST_F(SessionSync, MissingCredentialsRaiseAuthExpired) {
    // The session is closed before the core it was made from is freed, and both members are then
    // replaced by ones whose credentials callback always returns false.
    quenlark_core_disconnect(session);
    session = nullptr;
    quenlark_core_free(core);
    core = quenlark_core_new([](void *, quenlark_core_credentials *) { return false; }, nullptr, nullptr);
    const std::string url = cloud.baseUrl();
    quenlark_core_config config{"default", url.c_str(), nullptr, nullptr, nullptr, 0};
    session = quenlark_core_connect(core, &config, nullptr);
    ASSERT_NE(session, nullptr);
    // The callback is set before subscribing, so an event raised by the first request is not
    // missed.
    quenlark_core_set_event_callback(session, &JsonEvents::callback, &events);
    subscribe("approvals");
    ASSERT_TRUE(waitUntil([&] { return events.count(QUENLARK_EVENT_AUTH_EXPIRED) == 1; }));
}

TEST_F(SessionSync, DisconnectNeverHangs) {
    struct Case {
        const char *name;
        json faults;
        bool killService;
    };
    const std::vector<Case> cases = {
        {"live request in flight, service stopped", json::array(), true},
        {"every request held for ever", json::array({{{"action", "hold"}, {"times", -1}}}), false},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        // Each case gets its own service, because one stops it and the other makes it hold
        // requests; the fixture's service stays unaffected. The session still comes from the
        // shared core.
        CloudProcess local;
        ASSERT_NE(local.port(), 0);
        local.faults(c.faults);
        const std::string url = local.baseUrl();
        quenlark_core_config config{"default", url.c_str(), nullptr, nullptr, nullptr, 0};
        quenlark_core_session *s = quenlark_core_connect(core, &config, nullptr);
        ASSERT_NE(s, nullptr);
        ASSERT_NE(quenlark_core_subscribe(s, "workflow_runs", "{}", nullptr), 0u);
        ASSERT_NE(quenlark_core_write(s, "workflow_run.cancel",
                                      R"({"repo_owner":"a","repo_name":"b","run_id":"run-1"})", nullptr),
                  0u);
        // With a working service, a second shape request shows the session has gone on past its
        // first read. When every request is held the first is never answered, so one is all the
        // test can wait for.
        ASSERT_TRUE(waitUntil([&] { return local.shapeRequests().size() >= (c.killService ? 2u : 1u); }));
        if (c.killService)
            local.stop();
        // The clock starts after the service has stopped, so the one-second limit covers the
        // disconnect alone.
        const auto start = std::chrono::steady_clock::now();
        quenlark_core_disconnect(s);
        EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::milliseconds(1000));
    }
}
