// The shape client against the stand-in speaking the protocol as the service
// does: updates of some columns, a cache in front of the service, refusals,
// messages of kinds the client does not know, the first up-to-date, and two
// subscriptions of one table.
#include "NetTestSupport.h"

#include "quenlark_core.h"
#include "transport/CancelToken.h"
#include "transport/ShapePoller.h"
#include "transport/StreamKey.h"

#include <ctime>
#include <mutex>

using nlohmann::json;
using quenlark::test::ChildProcess;
using quenlark::test::CloudProcess;
using quenlark::test::JsonEvents;
using quenlark::test::waitUntil;
using namespace quenlark::transport;

namespace {

// A core session on a stand-in started with `args`, reached directly or
// through `url` (a proxy in front of it).
class ProtocolSession : public ::testing::Test {
protected:
    void connect(const CloudProcess &cloud, std::string url = {}) {
        ASSERT_NE(cloud.port(), 0);
        core = quenlark_core_new(&quenlark::test::testToken, nullptr, nullptr);
        ASSERT_NE(core, nullptr);
        if (url.empty())
            url = cloud.baseUrl();
        quenlark_core_config config{"default", url.c_str(), nullptr, nullptr, nullptr, 512};
        quenlark_core_error err{};
        session = quenlark_core_connect(core, &config, &err);
        ASSERT_NE(session, nullptr) << (err.message ? err.message : "");
        quenlark_core_set_event_callback(session, &JsonEvents::callback, &events);
    }
    void TearDown() override {
        if (session)
            quenlark_core_disconnect(session);
        if (core)
            quenlark_core_free(core);
    }
    uint64_t subscribe(const char *shape, const std::string &params = "{}") {
        quenlark_core_error err{};
        const uint64_t handle = quenlark_core_subscribe(session, shape, params.c_str(), &err);
        quenlark_core_error_free(err);
        return handle;
    }
    // The cached rows of a table by primary key.
    std::map<std::string, json> rows(const char *table, const char *pkField) {
        quenlark_core_error err{};
        quenlark_core_buffer buffer = quenlark_core_cache_query(session, table, nullptr, 0, 0, &err);
        const json list = json::parse(std::string(buffer.data ? buffer.data : "", buffer.len), nullptr, false);
        quenlark_core_buffer_free(buffer.data, buffer.len);
        quenlark_core_error_free(err);
        std::map<std::string, json> out;
        if (list.is_array())
            for (const auto &row : list)
                out[row.value(pkField, std::string())] = row;
        return out;
    }
    std::map<std::string, json> runs() { return rows("workflow_runs", "run_id"); }

    JsonEvents events;
    quenlark_core *core = nullptr;
    quenlark_core_session *session = nullptr;
};

// The caching proxy of caching_proxy.py in front of a stand-in.
class CachingProxy {
public:
    explicit CachingProxy(uint16_t upstream) {
        if (!m_child.start({"/usr/bin/python3", QUENLARK_CACHING_PROXY, std::to_string(upstream)}))
            return;
        if (auto line = m_child.readLine(); line && line->rfind(' ') != std::string::npos)
            m_port = static_cast<uint16_t>(std::stoi(line->substr(line->rfind(' ') + 1)));
    }
    uint16_t port() const { return m_port; }
    std::string baseUrl() const { return "http://127.0.0.1:" + std::to_string(m_port); }
    json stats() const {
        GetRequest request{"/__proxy/stats", std::nullopt, std::nullopt};
        auto response = httpGet(quenlark::core::Endpoint{"127.0.0.1", m_port, false}, request, {}, nullptr);
        return response ? json::parse(response->body, nullptr, false) : json();
    }

private:
    ChildProcess m_child;
    uint16_t m_port = 0;
};

size_t liveRequestsAt(const CloudProcess &cloud, const std::string &where) {
    size_t n = 0;
    for (const auto &r : cloud.shapeRequests())
        n += r["query"].value("live", "") == "true" && r["query"].value("where", "") == where;
    return n;
}

} // namespace

// An update carries the key and the changed columns: they are merged into the
// stored row, and a column the update gives as null becomes null.
TEST_F(ProtocolSession, PartialUpdatesMergeIntoTheStoredRow) {
    CloudProcess cloud;
    connect(cloud);
    ASSERT_NE(subscribe("workflow_runs"), 0u);
    ASSERT_TRUE(waitUntil([&] { return runs().size() == 4; }));
    const json before = runs()["run-2"];
    ASSERT_TRUE(before.contains("workspace_id"));

    json changed = before;
    changed["status"] = "archived";
    cloud.admin(HttpMethod::Post, "/__admin/rows/workflow_runs", changed.dump());
    ASSERT_TRUE(waitUntil([&] { return runs()["run-2"].value("status", "") == "archived"; }));
    EXPECT_EQ(runs()["run-2"], changed);

    json cleared = changed;
    cleared.erase("started_at");
    cloud.admin(HttpMethod::Post, "/__admin/rows/workflow_runs", cleared.dump());
    ASSERT_TRUE(waitUntil([&] { return runs()["run-2"]["started_at"].is_null(); }));
    json expected = changed;
    expected["started_at"] = nullptr;
    EXPECT_EQ(runs()["run-2"], expected);
}

// A shared cache in front of the service: long polls that time out and a
// must-refetch keep the requests within a small bound, and the rows end as the
// service holds them.
TEST_F(ProtocolSession, ACachingProxyInFrontNeitherSpinsNorKeepsStaleRows) {
    CloudProcess cloud({"--live-timeout-ms", "300"});
    CachingProxy proxy(cloud.port());
    ASSERT_NE(proxy.port(), 0) << "the caching proxy did not start";
    connect(cloud, proxy.baseUrl());
    ASSERT_NE(subscribe("workflow_runs"), 0u);
    ASSERT_TRUE(waitUntil([&] { return runs().size() == 4; }));
    // Ten long polls time out at the service.
    ASSERT_TRUE(waitUntil([&] { return liveRequestsAt(cloud, "{}") >= 10; }));
    const auto start = std::chrono::steady_clock::now();
    cloud.admin(HttpMethod::Post, "/__admin/rows/workflow_runs", R"({"run_id":"run-9","status":"queued"})");
    ASSERT_TRUE(waitUntil([&] { return runs().contains("run-9"); }));
    EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::milliseconds(2000));

    // The service starts the shape again without run-3: the client must not take the cached old shape.
    cloud.admin(HttpMethod::Delete, "/__admin/rows/workflow_runs/run-3");
    ASSERT_TRUE(waitUntil([&] { return !runs().contains("run-3"); }));
    cloud.admin(HttpMethod::Post, "/__admin/rows/workflow_runs", R"({"run_id":"run-1","status":"done"})");
    cloud.admin(HttpMethod::Post, "/__admin/refetch/workflow_runs?mode=409");
    const size_t refetches = liveRequestsAt(cloud, "{}");
    ASSERT_TRUE(waitUntil([&] { return liveRequestsAt(cloud, "{}") >= refetches + 5; }));
    const auto final = runs();
    EXPECT_EQ(final.size(), 4u); // run-1, run-2, run-4, run-9
    EXPECT_FALSE(final.contains("run-3"));
    EXPECT_EQ(final.at("run-1").value("status", ""), "done");
    const json stats = proxy.stats();
    EXPECT_LT(stats["requests"].get<int>(), 80) << stats.dump();
    std::printf("shape requests through the caching proxy: %s\n", stats.dump().c_str());
}

// A refusal that asking again does not change raises the shape's failure
// event with its status and the service's message, and no more requests go
// out for that shape.
TEST_F(ProtocolSession, APermanentRefusalRaisesTheFailureEventAndStopsTheShape) {
    CloudProcess cloud({"--live-timeout-ms", "300"});
    connect(cloud);
    const std::string bad = R"({"where":"status LIKE 'x%'"})";
    ASSERT_NE(subscribe("workflow_runs", bad), 0u);
    ASSERT_TRUE(waitUntil([&] { return events.count(QUENLARK_EVENT_SHAPE_FAILED) == 1; }));
    for (const auto &[kind, body] : events.snapshot()) {
        if (kind == QUENLARK_EVENT_SHAPE_FAILED) {
            EXPECT_EQ(body, (json{{"shape", "workflow_runs"},
                                  {"status", 400},
                                  {"message", "unsupported where clause: status LIKE 'x%'"}}));
        }
    }
    const auto refusedRequests = [&] {
        size_t n = 0;
        for (const auto &r : cloud.shapeRequests())
            n += r["query"].value("where", "") == bad;
        return n;
    };
    const size_t tries = refusedRequests();
    EXPECT_EQ(tries, static_cast<size_t>(shapePermanentFailuresBeforeGivingUp));
    // Another shape goes on polling meanwhile; the refused one stays quiet.
    ASSERT_NE(subscribe("approvals"), 0u);
    ASSERT_TRUE(waitUntil([&] {
        size_t n = 0;
        for (const auto &r : cloud.shapeRequests())
            n += r["query"]["table"] == "approvals" && r["query"].value("live", "") == "true";
        return n >= 4;
    }));
    EXPECT_EQ(refusedRequests(), tries);
    EXPECT_EQ(events.count(QUENLARK_EVENT_SHAPE_FAILED), 1u);
}

// The first up-to-date comes from a catch-up request, not a long poll: a
// first answer that is not up to date is followed by another catch-up
// request, answered at once.
TEST_F(ProtocolSession, FirstUpToDateWithoutALongPollWait) {
    CloudProcess cloud({"--live-timeout-ms", "20000"});
    connect(cloud);
    const auto start = std::chrono::steady_clock::now();
    ASSERT_NE(subscribe("workflow_runs"), 0u);
    ASSERT_TRUE(waitUntil(
        [&] {
            for (const auto &r : cloud.shapeRequests())
                if (r["query"].value("live", "") == "true")
                    return true;
            return false;
        },
        std::chrono::milliseconds(5000)));
    EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::milliseconds(3000));
    const auto requests = cloud.shapeRequests();
    ASSERT_GE(requests.size(), 3u);
    EXPECT_EQ(requests[0]["query"]["offset"], "-1");
    EXPECT_FALSE(requests[1]["query"].contains("live")) << "live before the first up-to-date";
    // The live request can go out before the session's next pass stores the rows.
    EXPECT_TRUE(waitUntil([&] { return runs().size() == 4; })) << runs().size() << " runs";
}

// Two subscriptions of one table: a row that leaves one shape stays while the
// other still holds it, and goes once neither does.
TEST_F(ProtocolSession, ARowStaysWhileAnotherSubscriptionHoldsIt) {
    CloudProcess cloud({"--live-timeout-ms", "300"});
    connect(cloud);
    const std::string byStatus = R"w({"where":"status IN ('running', 'finished')"})w";
    const std::string byWorkspace = R"({"where":"workspace_id = 'ws-demo'"})";
    ASSERT_NE(subscribe("workflow_runs", byStatus), 0u);
    ASSERT_NE(subscribe("workflow_runs", byWorkspace), 0u);
    ASSERT_TRUE(waitUntil([&] { return runs().size() == 4; }));
    for (int round = 0; round < 3; ++round) {
        SCOPED_TRACE(round);
        // run-1 leaves the status shape (a delete there) and stays in the workspace shape.
        cloud.admin(HttpMethod::Post, "/__admin/rows/workflow_runs",
                    json{{"run_id", "run-1"}, {"workspace_id", "ws-demo"}, {"status", "queued"}}.dump());
        const size_t a = liveRequestsAt(cloud, byStatus), b = liveRequestsAt(cloud, byWorkspace);
        // Both shapes have answered since (the stand-in may take more than one live request to
        // hand a busy client its change), and the workspace shape's update has arrived.
        ASSERT_TRUE(waitUntil([&] {
            return liveRequestsAt(cloud, byStatus) >= a + 2 && liveRequestsAt(cloud, byWorkspace) >= b + 2 &&
                   runs().contains("run-1") && runs()["run-1"].value("status", "") == "queued";
        })) << "live requests "
            << liveRequestsAt(cloud, byStatus) - a << " and " << liveRequestsAt(cloud, byWorkspace) - b
            << " since; run-1 " << (runs().contains("run-1") ? runs()["run-1"].dump() : std::string("gone"));
        ASSERT_TRUE(runs().contains("run-1"));
        cloud.admin(HttpMethod::Post, "/__admin/rows/workflow_runs",
                    json{{"run_id", "run-1"}, {"workspace_id", "ws-demo"}, {"status", "running"}}.dump());
        ASSERT_TRUE(waitUntil([&] { return runs()["run-1"].value("status", "") == "running"; }));
    }
    // Out of both shapes: gone.
    cloud.admin(HttpMethod::Post, "/__admin/rows/workflow_runs",
                json{{"run_id", "run-1"}, {"workspace_id", "ws-other"}, {"status", "queued"}}.dump());
    ASSERT_TRUE(waitUntil([&] { return !runs().contains("run-1"); }));
}

namespace {

// A poller on the stand-in, messages collected.
class ProtocolPoller : public ::testing::Test {
protected:
    std::unique_ptr<ShapePoller> makePoller() { return makePoller(stop, cancel); }
    std::unique_ptr<ShapePoller> makePoller(const std::atomic<bool> &halt, CancelToken &token) {
        PollerConfig config{"workflow_runs", "{}", streamKey("workflow_runs", "{}"), cloud.endpoint(),
                            PollerTimeouts{2000, 5000, 8000}};
        auto poller = std::make_unique<ShapePoller>(
            config, [] { return quenlark::core::CoreResult<std::string>("test-token"); },
            ShapeSink(7,
                      [this](Message m) {
                          std::lock_guard lock(mutex);
                          messages.push_back(std::move(m));
                      }),
            cursors, halt, token);
        poller->setBearer("test-token");
        return poller;
    }
    std::vector<std::string> upsertKeys() {
        std::lock_guard lock(mutex);
        std::vector<std::string> keys;
        for (const auto &m : messages)
            if (auto *u = std::get_if<RowUpsert>(&m))
                keys.push_back(u->pk);
        return keys;
    }

    CloudProcess cloud{{"--live-timeout-ms", "300"}};
    NullCursorStore cursors;
    std::atomic<bool> stop{false};
    CancelToken cancel;
    std::mutex mutex;
    std::vector<Message> messages;
};

json ruleStatusFault(int status, json headers, std::string body, int times = 1) {
    return json::array({{{"path", "/v1/shape"},
                         {"action", "status"},
                         {"status", status},
                         {"headers", headers},
                         {"body", body},
                         {"times", times}}});
}

} // namespace

// 429 and 503 wait at least as long as their retry-after asks.
TEST_F(ProtocolPoller, RetryAfterIsHonoured) {
    for (const int status : {429, 503}) {
        SCOPED_TRACE(status);
        {
            std::lock_guard lock(mutex);
            messages.clear();
        }
        std::atomic<bool> halt{false};
        CancelToken token;
        auto poller = makePoller(halt, token);
        cloud.faults(ruleStatusFault(status, {{"retry-after", "2"}}, R"({"message":"slow down"})"));
        const auto start = std::chrono::steady_clock::now();
        std::thread thread([&] { poller->run(); });
        EXPECT_TRUE(waitUntil([&] { return upsertKeys().size() >= 4; }));
        EXPECT_GE(std::chrono::steady_clock::now() - start, std::chrono::milliseconds(2000));
        EXPECT_EQ(poller->lastRetryAfterMs(), 0u) << "kept after the answer that set it";
        halt.store(true);
        token.cancel();
        thread.join();
    }
}

// Controls, operations and events the client does not know are skipped, and
// the rows around them applied.
TEST_F(ProtocolPoller, UnknownControlsAndEventsAreSkippedAndTheRowsApplied) {
    auto poller = makePoller();
    cloud.faults(ruleStatusFault(200,
                                 {{"electric-handle", "h-1"}, {"electric-offset", "3_0"}, {"electric-up-to-date", ""}},
                                 R"([{"headers":{"control":"subset-end"}},
            {"headers":{"operation":"insert"},"key":"\"public\".\"workflow_runs\"/\"a\"","value":{"run_id":"a"}},
            {"headers":{"event":"move-out","patterns":[{"pos":0,"value":"x"}]}},
            {"headers":{"operation":"insert"},"key":"\"public\".\"workflow_runs\"/\"b\"","value":{"run_id":"b"}},
            {"headers":{"control":"up-to-date"}}])"));
    auto result = poller->poll();
    ASSERT_TRUE(result) << netErrorName(result.error());
    EXPECT_EQ(result->rows, 2u);
    EXPECT_TRUE(result->upToDate);
    EXPECT_EQ(upsertKeys(), (std::vector<std::string>{"a", "b"}));
    EXPECT_EQ(poller->offset(), "3_0");
}

// A compressed body nobody asked for is refused by name, not as bad JSON.
TEST_F(ProtocolPoller, AContentCodingIsRefusedWithAClearError) {
    auto poller = makePoller();
    cloud.faults(ruleStatusFault(
        200, {{"electric-handle", "h-1"}, {"electric-offset", "3_0"}, {"content-encoding", "gzip"}}, "not json"));
    auto result = poller->poll();
    ASSERT_FALSE(result);
    EXPECT_EQ(result.error(), NetError::UnsupportedEncoding);
    const auto request = cloud.shapeRequests().back();
    EXPECT_EQ(request["query"]["offset"], "-1");
}

// The stand-in's protocol answers as a client reads them.
TEST_F(ProtocolPoller, TheStandInAnswersAsTheProtocolsService) {
    // live at offset -1: refused.
    GetRequest live{"/v1/shape?table=workflow_runs&offset=-1&live=true", "test-token", std::nullopt};
    auto refused = httpGet(cloud.endpoint(), live, {}, nullptr);
    ASSERT_TRUE(refused);
    EXPECT_EQ(refused->status, 400);
    // offset now: no rows, up to date at the end of the log.
    GetRequest now{"/v1/shape?table=workflow_runs&offset=now", "test-token", std::nullopt};
    auto atNow = httpGet(cloud.endpoint(), now, {}, nullptr);
    ASSERT_TRUE(atNow);
    EXPECT_EQ(atNow->status, 200);
    EXPECT_EQ(json::parse(atNow->body), json::parse(R"([{"headers":{"control":"up-to-date"}}])"));
    EXPECT_EQ(findHeader(*atNow, "electric-offset"), "4_0");
    // The first answer: rows, no up-to-date, a schema and the cache's lifetime.
    GetRequest first{"/v1/shape?table=approvals&offset=-1", "test-token", std::nullopt};
    auto snapshot = httpGet(cloud.endpoint(), first, {}, nullptr);
    ASSERT_TRUE(snapshot);
    EXPECT_EQ(json::parse(snapshot->body).size(), 1u);
    EXPECT_FALSE(findHeader(*snapshot, "electric-up-to-date"));
    EXPECT_EQ(json::parse(std::string(*findHeader(*snapshot, "electric-schema")))["run_id"]["type"], "text");
    EXPECT_NE(findHeader(*snapshot, "cache-control")->find("max-age="), std::string_view::npos);
    // An empty shape's snapshot ends at 0_inf, which reads back.
    GetRequest empty{"/v1/shape?table=agent_parts&offset=-1", "test-token", std::nullopt};
    auto none = httpGet(cloud.endpoint(), empty, {}, nullptr);
    ASSERT_TRUE(none);
    EXPECT_EQ(findHeader(*none, "electric-offset"), "0_inf");
    const std::string handle(*findHeader(*none, "electric-handle"));
    const std::string target = "/v1/shape?table=agent_parts&offset=0_inf&handle=" + handle;
    GetRequest next{target, "test-token", std::nullopt};
    auto after = httpGet(cloud.endpoint(), next, {}, nullptr);
    ASSERT_TRUE(after);
    EXPECT_EQ(after->status, 200);
    EXPECT_TRUE(findHeader(*after, "electric-up-to-date"));
}

namespace {

// Where a poller resumes from: one stored cursor, as a store that kept it would give.
class OneCursorStore final : public CursorStore {
public:
    std::optional<StoredCursor> stored;
    std::optional<StoredCursor> load(std::string_view) override { return stored; }
    bool save(std::string_view, const std::optional<std::string> &, std::string_view) override { return true; }
    bool clear(std::string_view) override {
        stored.reset();
        return true;
    }
};

// A queued message as a line to compare.
std::string describeQueued(const Message &m) {
    if (const auto *u = std::get_if<RowUpsert>(&m))
        return "upsert " + u->pk;
    if (const auto *d = std::get_if<RowDelete>(&m))
        return "delete " + d->pk;
    if (std::holds_alternative<Cursor>(m))
        return "cursor";
    if (const auto *r = std::get_if<MustRefetch>(&m))
        return "must-refetch " + std::to_string(r->resets);
    if (const auto *f = std::get_if<ShapeFailed>(&m))
        return "failed " + std::to_string(f->status) + " " + f->message;
    if (std::holds_alternative<ShapeSynced>(m))
        return "synced";
    return "other";
}

// An HTTP date `seconds` from now (IMF-fixdate).
std::string httpDateFromNow(int seconds) {
    const std::time_t at = std::time(nullptr) + seconds;
    std::tm parts{};
    gmtime_r(&at, &parts);
    char text[64];
    std::strftime(text, sizeof text, "%a, %d %b %Y %H:%M:%S GMT", &parts);
    return text;
}

} // namespace

// The protocol's edge cases, each a row: what the stand-in answers (scripted
// as a proxy or a service would answer) and what the poller queues, and when
// it waits, until the shape is in step or refused. The poller's waits are
// counted instead of slept.
TEST_F(ProtocolPoller, EdgeCasesOfTheProtocolReplayed) {
    const std::string port = std::to_string(cloud.port());
    const std::string first = "/v1/shape?table=workflow_runs&where=%7B%7D&offset=-1";
    const std::vector<std::string> snapshot = {"upsert run-1", "upsert run-2", "upsert run-3", "upsert run-4",
                                               "cursor"};
    auto with = [](std::vector<std::string> head, const std::vector<std::string> &tail) {
        head.insert(head.end(), tail.begin(), tail.end());
        return head;
    };
    const json upToDateHeaders = {
        {"electric-handle", "h-empty"}, {"electric-offset", "0_inf"}, {"electric-up-to-date", ""}};
    struct Case {
        const char *name;
        json faults;
        std::vector<std::string> queued; // the first messages queued and waits ("wait"), in order
        bool resumeBeyondTheLog = false; // the poller starts from an offset the service no longer has
        uint32_t firstWaitAtLeastMs = 0;
        std::function<void(const std::vector<json> &requests)> check = {};
    };
    const Case cases[] = {
        {"a start over into a shape that holds no row",
         json::array({{{"path", "/v1/shape"},
                       {"action", "status"},
                       {"status", 409},
                       {"headers", {{"electric-handle", "h-empty"}}}},
                      {{"path", "/v1/shape"},
                       {"action", "status"},
                       {"status", 200},
                       {"headers", upToDateHeaders},
                       {"body", R"([{"headers":{"control":"up-to-date"}}])"}}}),
         {"must-refetch 1", "cursor"}},
        {"307 to a path of the same endpoint",
         json::array({{{"path", "/v1/shape"},
                       {"action", "status"},
                       {"status", 307},
                       {"headers", {{"location", first}}},
                       {"body", ""}}}),
         snapshot},
        {"308 to the same host by another loopback name",
         json::array({{{"path", "/v1/shape"},
                       {"action", "status"},
                       {"status", 308},
                       {"headers", {{"location", "http://localhost:" + port + first}}}}}),
         snapshot, false, 0,
         [&](const std::vector<json> &requests) {
             ASSERT_GE(requests.size(), 2u);
             EXPECT_EQ(requests[1]["host"], "localhost:" + port);
             EXPECT_EQ(requests[1]["authorization"], "Bearer test-token");
         }},
        {"307 to another host: refused, the bearer kept from it",
         json::array({{{"path", "/v1/shape"},
                       {"action", "status"},
                       {"status", 307},
                       {"headers", {{"location", "http://192.0.2.1" + first}}},
                       {"times", -1}}}),
         {"wait", "wait",
          "failed 307 a redirect to http://192.0.2.1" + first + " (another scheme or host) not followed"},
         false,
         0,
         [](const std::vector<json> &requests) { EXPECT_EQ(requests.size(), 3u); }},
        {"https asked for from plain http: refused",
         json::array({{{"path", "/v1/shape"},
                       {"action", "status"},
                       {"status", 308},
                       {"headers", {{"location", "https://127.0.0.1:" + port + first}}},
                       {"times", -1}}}),
         {"wait", "wait",
          "failed 308 a redirect to https://127.0.0.1:" + port + first + " (another scheme or host) not followed"}},
        {"redirects without end",
         json::array({{{"path", "/v1/shape"},
                       {"action", "status"},
                       {"status", 307},
                       {"headers", {{"location", first}}},
                       {"times", -1}}}),
         {"wait", "wait", "failed 307 more than 3 redirects in a row, the last to " + first},
         false,
         0,
         [](const std::vector<json> &requests) { EXPECT_EQ(requests.size(), 3u * 4); }},
        {"103 Early Hints before the answer",
         json::array({{{"path", "/v1/shape"},
                       {"action", "interim"},
                       {"status", 103},
                       {"headers", {{"link", "</style.css>; rel=preload"}}}},
                      {{"path", "/v1/shape"}, {"action", "interim"}, {"status", 100}}}),
         snapshot},
        {"an offset the service no longer has", json::array(), with({"must-refetch 1"}, snapshot), true, 0,
         [](const std::vector<json> &requests) {
             ASSERT_GE(requests.size(), 2u);
             EXPECT_EQ(requests[0]["query"]["offset"], "99_0");
             EXPECT_EQ(requests[1]["query"]["offset"], "-1");
             EXPECT_FALSE(requests[1]["query"].contains("handle"));
         }},
        {"retry-after as an HTTP date",
         json::array({{{"path", "/v1/shape"},
                       {"action", "status"},
                       {"status", 503},
                       {"headers", {{"retry-after", httpDateFromNow(120)}}},
                       {"body", "{}"}}}),
         with({"wait"}, snapshot), false, 110000},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        cloud.admin(HttpMethod::Delete, "/__admin/faults");
        cloud.admin(HttpMethod::Delete, "/__admin/requests");
        OneCursorStore store;
        if (c.resumeBeyondTheLog) {
            GetRequest ask{first, "test-token", std::nullopt};
            auto answer = httpGet(cloud.endpoint(), ask, {}, nullptr);
            ASSERT_TRUE(answer && findHeader(*answer, "electric-handle"));
            store.stored = StoredCursor{std::string(*findHeader(*answer, "electric-handle")), "99_0"};
            cloud.admin(HttpMethod::Delete, "/__admin/requests");
        }
        cloud.faults(c.faults);
        std::atomic<bool> halt{false};
        CancelToken token;
        PollerConfig config{"workflow_runs", "{}", streamKey("workflow_runs", "{}"), cloud.endpoint(),
                            PollerTimeouts{2000, 5000, 8000}};
        std::vector<std::string> timeline; // guarded by `mutex`
        std::vector<uint32_t> waits;       // the same
        ShapePoller poller(
            config, [] { return quenlark::core::CoreResult<std::string>("test-token"); },
            ShapeSink(7,
                      [&](Message m) {
                          std::lock_guard lock(mutex);
                          timeline.push_back(describeQueued(m));
                      }),
            store, halt, token);
        poller.setPause([&](uint32_t ms) {
            std::lock_guard lock(mutex);
            if (waits.size() < 100) {
                timeline.push_back("wait");
                waits.push_back(ms);
            }
        });
        std::thread thread([&] { poller.run(); });
        std::vector<std::string> queued;
        const bool done = waitUntil([&] {
            std::lock_guard lock(mutex);
            queued = timeline;
            return queued.size() >= c.queued.size();
        });
        halt.store(true);
        token.cancel();
        thread.join();
        ASSERT_TRUE(done) << testing::PrintToString(queued);
        queued.resize(c.queued.size());
        EXPECT_EQ(queued, c.queued);
        if (c.firstWaitAtLeastMs != 0) {
            ASSERT_FALSE(waits.empty());
            EXPECT_GE(waits[0], c.firstWaitAtLeastMs);
            EXPECT_LE(waits[0], 120000u);
        }
        if (c.check)
            c.check(cloud.shapeRequests());
    }
}

// A service that starts the shape over three times in a row: the session
// raises a reset event for each (the application re-reads the table and, from
// the second on, says the shape keeps being reset), then one that the shape
// is in step again once its rows are back.
TEST_F(ProtocolSession, RepeatedResetsAreReportedAndTheirEndToo) {
    CloudProcess cloud({"--live-timeout-ms", "300"});
    connect(cloud);
    cloud.faults(json::array({{{"path", "/v1/shape"}, {"action", "status"}, {"status", 409}, {"times", 3}}}));
    ASSERT_NE(subscribe("workflow_runs"), 0u);
    ASSERT_TRUE(waitUntil([&] { return events.count(QUENLARK_EVENT_SHAPE_SYNCED) == 1; }));
    EXPECT_EQ(runs().size(), 4u);
    std::vector<json> resets;
    for (const auto &[kind, body] : events.snapshot()) {
        if (kind == QUENLARK_EVENT_SHAPE_RESET)
            resets.push_back(body);
        if (kind == QUENLARK_EVENT_SHAPE_SYNCED) {
            EXPECT_EQ(body, (json{{"shape", "workflow_runs"}}));
            break;
        }
    }
    EXPECT_EQ(resets, (std::vector<json>{{{"shape", "workflow_runs"}, {"resets", 1}},
                                         {{"shape", "workflow_runs"}, {"resets", 2}},
                                         {{"shape", "workflow_runs"}, {"resets", 3}}}));
    EXPECT_EQ(events.count(QUENLARK_EVENT_SHAPE_FAILED), 0u);
}
