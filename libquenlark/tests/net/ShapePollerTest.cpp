// The shape poller: request targets, offsets, stream keys, and polls against
// the cloud stand-in with scripted faults.
#include "NetTestSupport.h"

#include "obs/Registry.h"
#include "transport/CancelToken.h"
#include "transport/Connection.h"
#include "transport/ShapePoller.h"
#include "transport/StreamKey.h"

#include <cerrno>
#include <cstring>
#include <mutex>
#include <netdb.h>
#include <sys/mman.h>

namespace shapepollertest {

using namespace quenlark::transport;
using nlohmann::json;
using quenlark::test::CloudProcess;
using quenlark::test::waitUntil;

TEST(ShapeUrl, FirstRequestHasNeitherHandleNorLiveAndLaterOnesHaveBoth) {
    EXPECT_EQ(buildShapeUrl("workflow_runs", "{}", "-1", std::nullopt, false),
              "/v1/shape?table=workflow_runs&where=%7B%7D&offset=-1");
    EXPECT_EQ(buildShapeUrl("workflow_runs", "", "3_0", std::string("h 1"), true),
              "/v1/shape?table=workflow_runs&where=&offset=3_0&handle=h%201&live=true");
    EXPECT_EQ(buildShapeUrl("t", "a b&c=d\"'~._-", "-1", std::nullopt, false),
              "/v1/shape?table=t&where=a%20b%26c%3Dd%22%27~._-&offset=-1");
}

TEST(ShapeOffsets, RegressionRules) {
    struct Case {
        const char *held, *next;
        bool regressed;
    };
    const Case cases[] = {
        {"5_4", "5_3", true},
        {"5_9", "6_0", false},
        {"5_4", "5_4", false},
        {"6_0", "5_9", true},
        {"abc", "0_0", false},
        {"-1", "0_0", false},
        {"5_4", "-1", false},
        {"5_4", "x_1", false},
        {"18446744073709551615_0", "1_0", true},
        {"5_4", "18446744073709551616_0", false},
    };
    for (const auto &c : cases)
        EXPECT_EQ(offsetRegressed(c.held, c.next), c.regressed) << c.held << " -> " << c.next;
    EXPECT_EQ(parseOffset("12_3"), std::make_pair(uint64_t{12}, uint64_t{3}));
    EXPECT_EQ(parseOffset("12"), std::nullopt);
    EXPECT_EQ(parseOffset("_3"), std::nullopt);
    EXPECT_EQ(parseOffset("1_2_3"), std::nullopt);
}

TEST(ShapeStreamKey, SameShapeAndParamsGiveTheSameKey) {
    EXPECT_EQ(wyhash(0, ""), 0x409638ee2bde459ull); // reference value of the algorithm
    EXPECT_EQ(streamKey("workflow_runs", "{}"), streamKey("workflow_runs", "{}"));
    EXPECT_NE(streamKey("workflow_runs", "{}"), streamKey("workflow_runs", "{ }"));
    EXPECT_TRUE(streamKey("approvals", "x").starts_with("approvals:"));
    const std::string longParams(200, 'p');
    EXPECT_NE(wyhash(0, longParams), wyhash(0, longParams.substr(1)));
    const std::string key = streamKey("t", "abc");
    EXPECT_EQ(key.find_first_not_of("0123456789abcdef", 2), std::string::npos);
    EXPECT_NE(key[2], '0');
}

namespace {

// A poller against the stand-in, with every queued message collected.
class PollerFixture : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_NE(cloud.port(), 0) << "the stand-in did not start";
        cloud.admin(HttpMethod::Post, "/__admin/options", R"({"chunk_rows":2})");
    }

    std::unique_ptr<ShapePoller> makePoller(std::string where = "{}", BearerHook hook = {},
                                            bool waitForStoredRows = false,
                                            size_t parseAlongFromBytes = PollerConfig().parseAlongFromBytes) {
        if (!hook)
            hook = [] { return quenlark::core::CoreResult<std::string>("test-token"); };
        PollerConfig config{"workflow_runs",  std::move(where), streamKey("workflow_runs", "{}"),
                            cloud.endpoint(), timeouts,         parseAlongFromBytes};
        auto poller = std::make_unique<ShapePoller>(config, hook,
                                                    ShapeSink(
                                                        7,
                                                        [this](Message m) {
                                                            std::lock_guard lock(mutex);
                                                            messages.push_back(std::move(m));
                                                        },
                                                        {}, waitForStoredRows),
                                                    cursors, stop, cancel);
        poller->setBearer("test-token");
        return poller;
    }

    std::vector<Message> taken() {
        std::lock_guard lock(mutex);
        return std::exchange(messages, {});
    }
    size_t count() {
        std::lock_guard lock(mutex);
        return messages.size();
    }
    std::vector<std::string> keysNow() {
        std::lock_guard lock(mutex);
        return upsertKeys(messages);
    }
    static std::vector<std::string> upsertKeys(const std::vector<Message> &list) {
        std::vector<std::string> keys;
        for (const auto &m : list)
            if (auto *u = std::get_if<RowUpsert>(&m))
                keys.push_back(u->pk);
        return keys;
    }

    // Runs the poller's thread body until `done` holds, then stops it.
    void runUntil(ShapePoller &poller, const std::function<bool()> &done) {
        std::thread thread([&] { poller.run(); });
        EXPECT_TRUE(waitUntil(done));
        stop.store(true);
        cancel.cancel();
        thread.join();
    }

    CloudProcess cloud;
    PollerTimeouts timeouts{2000, 5000, 8000};
    NullCursorStore cursors;
    std::atomic<bool> stop{false};
    CancelToken cancel;
    std::mutex mutex;
    std::vector<Message> messages;
};

json statusFault(int status, json headers, std::string body) {
    return json::array(
        {{{"path", "/v1/shape"}, {"action", "status"}, {"status", status}, {"headers", headers}, {"body", body}}});
}

} // namespace

TEST_F(PollerFixture, CatchesUpInChunksThenGoesLiveAndSeesChanges) {
    const std::string where =
        R"w({"where":"status IN ('running', 'finished', 'failed', 'waiting-approval', 'queued', 'a&b=\"c')"})w";
    auto poller = makePoller(where);
    runUntil(*poller, [&] {
        if (count() < 5) // four rows and the up-to-date cursor
            return false;
        if (keysNow().size() == 4)
            cloud.admin(HttpMethod::Post, "/__admin/rows/workflow_runs", R"({"run_id":"run-9","status":"queued"})");
        return waitUntil([&] { return keysNow().size() == 5; });
    });

    auto list = taken();
    EXPECT_EQ(upsertKeys(list), (std::vector<std::string>{"run-1", "run-2", "run-3", "run-4", "run-9"}));
    const auto &first = std::get<RowUpsert>(list[0]);
    EXPECT_EQ(first.stream, 7u);
    EXPECT_EQ(first.shape, "workflow_runs");
    EXPECT_EQ(json::parse(first.rowJson.view())["status"], "running");
    std::vector<std::string> cursorOffsets;
    for (const auto &m : list)
        if (auto *c = std::get_if<Cursor>(&m)) {
            cursorOffsets.push_back(c->offset);
            EXPECT_FALSE(c->handle.empty());
        }
    EXPECT_EQ(cursorOffsets, (std::vector<std::string>{"4_0", "5_0"}));

    auto requests = cloud.shapeRequests();
    ASSERT_GE(requests.size(), 3u);
    EXPECT_EQ(requests[0]["query"]["offset"], "-1");
    EXPECT_FALSE(requests[0]["query"].contains("handle"));
    EXPECT_FALSE(requests[0]["query"].contains("live"));
    EXPECT_FALSE(requests[0].contains("electric_handle"));
    // Live only once up to date: the rest of the catch-up first.
    EXPECT_EQ(requests[1]["query"]["offset"], "2_0");
    EXPECT_FALSE(requests[1]["query"].contains("live"));
    EXPECT_TRUE(requests[1]["query"].contains("handle"));
    EXPECT_EQ(requests[1]["electric_handle"], requests[1]["query"]["handle"]);
    EXPECT_EQ(requests[2]["query"]["offset"], "4_0");
    EXPECT_EQ(requests[2]["query"]["live"], "true");
    for (const auto &request : requests) {
        EXPECT_EQ(request["query"]["where"], where);
        const auto &query = request["query"];
        EXPECT_EQ(query.size(), 3u + query.contains("handle") + query.contains("live") + query.contains("cursor"));
        EXPECT_EQ(request["authorization"], "Bearer test-token");
        EXPECT_EQ(request["host"], "127.0.0.1:" + std::to_string(cloud.port()));
    }
}

// With a consumer that lets rows go once stored, the next request is sent as
// soon as a response's headers are taken, and the next response is read and
// queued while the rows before it are still held; the rows arrive whole and in
// order, and a stop ends a poller that waits for them to be let go.
TEST_F(PollerFixture, ReadsTheNextResponseWhileTheRowsBeforeAreStored) {
    auto poller = makePoller("{}", {}, true);
    std::thread thread([&] { poller->run(); });
    // Both catch-up responses queued with none of their rows let go; the
    // request after them (live) is out already.
    ASSERT_TRUE(waitUntil([&] { return keysNow().size() == 4 && cloud.shapeRequests().size() == 3; }));
    EXPECT_EQ(keysNow(), (std::vector<std::string>{"run-1", "run-2", "run-3", "run-4"}));
    const auto requests = cloud.shapeRequests();
    EXPECT_EQ(requests[1]["query"]["offset"], "2_0");
    EXPECT_NE(requests[2]["query"]["offset"], requests[1]["query"]["offset"]);
    EXPECT_EQ(requests[2]["query"]["live"], "true");
    stop.store(true);
    thread.join(); // rows still held: the stop alone ends the wait
    cancel.cancel();
}

// A body counts until the last of its rows lets it go, and a wait for fewer
// bodies returns then. A body adopted while more of the catch-up follows
// leaves its memory (the same pages, emptied) for the next response, once;
// any other body's pages go back to the system at once.
TEST(ShapeBodies, ABodyCountsUntilItsLastRowGoesAndOnlyOneWithMoreToComeLeavesItsMemory) {
    for (const bool moreToCome : {true, false}) {
        SCOPED_TRACE(moreToCome ? "more to come" : "the last body");
        auto bodies = std::make_shared<ShapePoller::BodiesInUse>();
        std::atomic<bool> stop{false};
        ResponseBuffer buffer;
        buffer.resize(3 << 20);
        std::memset(buffer.data(), 'x', buffer.size());
        char *const pages = buffer.data();
        auto body = bodies->adopt(std::move(buffer), moreToCome);
        EXPECT_EQ(buffer.data(), nullptr);
        EXPECT_EQ(body->buffer.data(), pages);
        RowText first(body, std::string_view(pages, 10));
        RowText last(body, std::string_view(pages + 10, 10));
        body.reset();
        EXPECT_EQ(bodies->count(), 1u);
        first.reset();
        EXPECT_EQ(bodies->count(), 1u);
        EXPECT_EQ(bodies->takeSpare().data(), nullptr) << "the body is still in use";

        std::atomic<bool> waited{false};
        std::thread waiter([&] {
            bodies->waitUntilAtMost(0, stop);
            waited.store(true);
        });
        last.reset(); // on another thread than the waiter's, as the apply pass lets rows go
        waiter.join();
        EXPECT_TRUE(waited.load());
        EXPECT_EQ(bodies->count(), 0u);
        ResponseBuffer spare = bodies->takeSpare();
        if (moreToCome) {
            EXPECT_EQ(spare.data(), pages);
            EXPECT_TRUE(spare.empty());
            EXPECT_GE(spare.capacity(), size_t(3) << 20);
            EXPECT_EQ(bodies->takeSpare().data(), nullptr) << "the spare is given once";
        } else {
            EXPECT_EQ(spare.data(), nullptr);
            unsigned char resident = 0;
            EXPECT_EQ(::mincore(pages, 4096, &resident), -1) << "the body's pages are still mapped";
            EXPECT_EQ(errno, ENOMEM);
        }
        bodies->waitUntilAtMost(0, stop); // none left: returns at once
    }
}

TEST_F(PollerFixture, ResponsesWithMissingOrRegressingHeaders) {
    auto poller = makePoller();
    ASSERT_TRUE(poller->poll()); // offset 2_0 with a handle
    const auto handle = poller->handle();
    ASSERT_TRUE(handle);
    taken();

    // 204 with both headers and no body: the offset advances, nothing is queued.
    cloud.faults(statusFault(204, {{"electric-handle", *handle}, {"electric-offset", "2_5"}}, ""));
    ASSERT_TRUE(poller->poll());
    EXPECT_EQ(poller->offset(), "2_5");
    EXPECT_TRUE(taken().empty());

    // No electric-handle while one is held: the old one stays and the body is applied.
    cloud.faults(statusFault(
        200, {{"electric-offset", "2_6"}},
        R"([{"headers":{"operation":"insert"},"key":"\"public\".\"workflow_runs\"/\"z\"","value":{"run_id":"z"}}])"));
    ASSERT_TRUE(poller->poll());
    EXPECT_EQ(poller->handle(), handle);
    EXPECT_EQ(upsertKeys(taken()), std::vector<std::string>{"z"});

    // No electric-offset: nothing is queued and the offset stays.
    cloud.faults(statusFault(200, {{"electric-handle", *handle}},
                             R"([{"headers":{"operation":"insert"},"key":"a","value":{}}])"));
    auto missing = poller->poll();
    ASSERT_FALSE(missing);
    EXPECT_EQ(missing.error(), NetError::MissingElectricHeader);
    EXPECT_EQ(poller->offset(), "2_6");
    EXPECT_TRUE(taken().empty());

    // An offset before the held one.
    cloud.faults(statusFault(200, {{"electric-handle", *handle}, {"electric-offset", "2_5"}}, "[]"));
    auto regressed = poller->poll();
    ASSERT_FALSE(regressed);
    EXPECT_EQ(regressed.error(), NetError::OffsetRegression);
    EXPECT_EQ(poller->offset(), "2_6");
}

TEST_F(PollerFixture, FirstResponseWithoutAHandleFails) {
    auto poller = makePoller();
    cloud.faults(statusFault(200, {{"electric-offset", "1_0"}}, "[]"));
    auto result = poller->poll();
    ASSERT_FALSE(result);
    EXPECT_EQ(result.error(), NetError::MissingElectricHeader);
    EXPECT_EQ(poller->offset(), "-1");
}

TEST_F(PollerFixture, MustRefetchInTheMiddleOfAResponseDropsTheRestAndResetsTheCursor) {
    auto poller = makePoller();
    ASSERT_TRUE(poller->poll());
    poller->setLive(true);
    taken();
    cloud.faults(statusFault(200, {{"electric-handle", "h-new"}, {"electric-offset", "9_0"}},
                             R"([{"headers":{"operation":"insert"},"key":"a","value":{"n":1}},
                                 {"headers":{"control":"must-refetch"}},
                                 {"headers":{"operation":"insert"},"key":"b","value":{"n":2}}])"));
    auto result = poller->poll();
    ASSERT_TRUE(result);
    EXPECT_TRUE(result->refetched);
    auto list = taken();
    ASSERT_EQ(list.size(), 2u);
    EXPECT_EQ(std::get<RowUpsert>(list[0]).pk, "a");
    EXPECT_EQ(std::get<MustRefetch>(list[1]).shape, "workflow_runs");
    // The new shape is the one the answer names, asked for past any cached answer of the old one.
    EXPECT_EQ(poller->offset(), "-1");
    EXPECT_EQ(poller->handle(), "h-new");
    EXPECT_NE(poller->extras().expiredHandle, std::nullopt);
    EXPECT_NE(poller->extras().cacheBuster, std::nullopt);
    EXPECT_FALSE(poller->live());
}

TEST_F(PollerFixture, Status409IsMustRefetch) {
    auto poller = makePoller();
    ASSERT_TRUE(poller->poll());
    taken();
    const auto old = poller->handle();
    const auto rotated = cloud.admin(HttpMethod::Post, "/__admin/refetch/workflow_runs");
    auto result = poller->poll();
    ASSERT_TRUE(result);
    EXPECT_TRUE(result->refetched);
    auto list = taken();
    ASSERT_EQ(list.size(), 1u);
    EXPECT_TRUE(std::holds_alternative<MustRefetch>(list[0]));
    EXPECT_EQ(poller->offset(), "-1");
    EXPECT_EQ(poller->handle(), rotated["handle"].get<std::string>());
    EXPECT_EQ(poller->extras().expiredHandle, old);
    // The next request names both, with a buster: no cache has its answer.
    ASSERT_TRUE(poller->poll());
    const auto request = cloud.shapeRequests().back()["query"];
    EXPECT_EQ(request["offset"], "-1");
    EXPECT_EQ(request["handle"], rotated["handle"]);
    EXPECT_EQ(request["expired_handle"], *old);
    EXPECT_FALSE(request["cache-buster"].get<std::string>().empty());
}

TEST_F(PollerFixture, RowsWithoutKeyOrValueAreSkipped) {
    auto poller = makePoller();
    cloud.faults(statusFault(200, {{"electric-handle", "h"}, {"electric-offset", "1_0"}},
                             R"([{"headers":{"operation":"insert"},"value":{"n":1}},
                                 {"headers":{"operation":"update"},"key":"k","value":null},
                                 {"headers":{"operation":"delete"},"key":"\"public\".\"t\"/\"d\""},
                                 {"headers":{"operation":"insert"},"key":"ok","value":{"n":2}}])"));
    ASSERT_TRUE(poller->poll());
    auto list = taken();
    ASSERT_EQ(list.size(), 2u);
    EXPECT_EQ(std::get<RowDelete>(list[0]).pk, "d");
    EXPECT_EQ(std::get<RowUpsert>(list[1]).pk, "ok");
}

TEST_F(PollerFixture, BodyFramingFaults) {
    struct Case {
        const char *action;
        std::optional<NetError> error;
    };
    const Case cases[] = {
        {"chunked", std::nullopt},
        {"truncate", NetError::ShortRead},
        {"drop", NetError::HttpMalformed},
        {"oversize", NetError::BodyTooLarge},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.action);
        auto poller = makePoller();
        cloud.faults(json::array({{{"path", "/v1/shape"}, {"action", c.action}}}));
        auto result = poller->poll();
        if (c.error) {
            ASSERT_FALSE(result);
            EXPECT_EQ(netErrorName(result.error()), netErrorName(*c.error));
            EXPECT_TRUE(taken().empty());
        } else {
            ASSERT_TRUE(result) << netErrorName(result.error());
            EXPECT_EQ(upsertKeys(taken()), (std::vector<std::string>{"run-1", "run-2"}));
        }
    }
}

namespace {

// Queued messages as comparable lines, row texts included.
std::vector<std::string> describe(const std::vector<Message> &list) {
    std::vector<std::string> lines;
    for (const Message &m : list) {
        if (const auto *u = std::get_if<RowUpsert>(&m))
            lines.push_back("upsert " + u->pk + " " + std::string(u->rowJson.view()));
        else if (const auto *d = std::get_if<RowDelete>(&m))
            lines.push_back("delete " + d->pk);
        else if (const auto *c = std::get_if<Cursor>(&m))
            lines.push_back("cursor " + c->handle + " " + c->offset);
        else if (std::holds_alternative<MustRefetch>(m))
            lines.push_back("must-refetch");
        else
            lines.push_back("other");
    }
    return lines;
}

// A body of `count` inserts of about 1 KB each, `at` one element put in place of row `index`.
std::string largeBody(size_t count, size_t index = SIZE_MAX, const std::string &at = {}) {
    std::string body = "[";
    for (size_t i = 0; i < count; ++i) {
        if (i != 0)
            body += ",\n";
        if (i == index) {
            body += at;
            continue;
        }
        const std::string id = std::to_string(i);
        body.append(R"({"headers":{"operation":"insert"},"key":"\"public\".\"workflow_runs\"/\"r)").append(id);
        body.append(R"(\"","value":{"run_id":"r)").append(id);
        body.append(R"(", "note":"a \"quoted\" [1,2], \u00e9", "padding":")").append(900 + i % 13, 'x').append("\"}}");
    }
    return body + "]";
}

} // namespace

// A large body parsed as it arrives (on the poller's parse thread) queues just
// what the same body parsed once whole queues, and a response refused at its
// end queues nothing: a catch-up in large chunks (also chunked), a must-refetch in the middle
// of a body, a syntax error or an unknown operation (skipped) near the end, a body cut
// short. Each case runs with a poller that follows every body and with one
// that follows none.
TEST_F(PollerFixture, LargeBodiesParsedAsTheyArriveQueueWhatWholeBodiesQueue) {
    cloud.admin(HttpMethod::Post, "/__admin/options", R"({"chunk_rows":250})");
    ASSERT_EQ(cloud.admin(HttpMethod::Post, "/__admin/generate/workflow_runs?count=600&bytes=1000")["generated"], 600);
    const json headers = {{"electric-handle", "h-large"}, {"electric-offset", "9_0"}};
    struct Case {
        const char *name;
        json faults;                   // before the first poll
        std::optional<NetError> error; // of the first poll
        bool chunked = false;          // the stand-in sends its bodies chunked
    };
    const Case cases[] = {
        {"a catch-up in large chunks", json::array(), std::nullopt},
        {"a chunked catch-up in large chunks", json::array(), std::nullopt, true},
        {"a must-refetch in the middle",
         statusFault(200, headers, largeBody(300, 150, R"({"headers":{"control":"must-refetch"}})")), std::nullopt},
        {"a syntax error near the end",
         statusFault(200, headers, largeBody(300, 290, R"({"headers":{"operation":"insert"},"key":"k","value":[1,}})")),
         NetError::JsonMalformed},
        {"an unknown operation near the end (skipped, the rest applied)",
         statusFault(200, headers, largeBody(300, 280, R"({"headers":{"operation":"upsert"},"key":"k"})")),
         std::nullopt},
        {"a body cut short", json::array({{{"path", "/v1/shape"}, {"action", "truncate"}}}), NetError::ShortRead},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        cloud.admin(HttpMethod::Post, "/__admin/options", json{{"chunked", c.chunked}}.dump());
        std::vector<std::string> queued[2];
        for (const bool along : {false, true}) {
            SCOPED_TRACE(along ? "parsed as it arrives" : "parsed once whole");
            auto poller = makePoller("{}", {}, false, along ? 1 : 0);
            if (!c.faults.empty())
                cloud.faults(c.faults);
            auto first = poller->poll();
            if (c.error) {
                ASSERT_FALSE(first);
                EXPECT_EQ(netErrorName(first.error()), netErrorName(*c.error));
                EXPECT_TRUE(taken().empty());
                continue;
            }
            ASSERT_TRUE(first) << netErrorName(first.error());
            // The rest of a catch-up, up to its cursor.
            for (int polls = 1; !first->refetched && polls < 10; ++polls) {
                const auto list = describe(messages);
                if (!list.empty() && list.back().starts_with("cursor "))
                    break;
                ASSERT_TRUE(poller->poll());
            }
            queued[along] = describe(taken());
        }
        EXPECT_EQ(queued[true], queued[false]);
        if (!c.error) {
            EXPECT_GE(queued[true].size(), 150u);
        }
    }
}

TEST_F(PollerFixture, UnauthorizedWithoutNewCredentialsQueuesOneAuthExpiredAndEnds) {
    cloud.admin(HttpMethod::Post, "/__admin/tokens", R"({"tokens":["other"]})");
    struct Case {
        const char *name;
        std::function<quenlark::core::CoreResult<std::string>(int call)> hook;
        int expectedCalls;
    };
    const Case cases[] = {
        {"credentials gone",
         [](int call) -> quenlark::core::CoreResult<std::string> {
             if (call == 0)
                 return std::string("test-token");
             return std::unexpected(quenlark::core::CoreError::AuthExpired);
         },
         2},
        {"same bearer again", [](int) { return quenlark::core::CoreResult<std::string>("test-token"); }, 2},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        std::atomic<int> calls{0};
        auto poller = makePoller("{}", [&] { return c.hook(calls++); });
        std::thread thread([&] { poller->run(); });
        thread.join(); // ends by itself
        auto list = taken();
        ASSERT_EQ(list.size(), 1u);
        EXPECT_TRUE(std::holds_alternative<AuthExpired>(list[0]));
        EXPECT_EQ(calls.load(), c.expectedCalls);
    }
}

TEST_F(PollerFixture, UnauthorizedWithAFreshBearerRetriesAtOnce) {
    cloud.admin(HttpMethod::Post, "/__admin/tokens", R"({"tokens":["fresh"]})");
    std::atomic<int> calls{0};
    auto poller =
        makePoller("{}", [&] { return quenlark::core::CoreResult<std::string>(calls++ == 0 ? "stale" : "fresh"); });
    runUntil(*poller, [&] { return keysNow().size() >= 2; });
    EXPECT_EQ(calls.load(), 2);
    for (const auto &m : taken())
        EXPECT_FALSE(std::holds_alternative<AuthExpired>(m));
}

TEST_F(PollerFixture, ServerErrorsAreRetriedWithTheSameCursorAfterABackOff) {
    auto poller = makePoller();
    cloud.faults(json::array({{{"path", "/v1/shape"}, {"action", "status"}, {"status", 500}},
                              {{"path", "/v1/shape"}, {"action", "status"}, {"status", 403}}}));
    const auto start = std::chrono::steady_clock::now();
    runUntil(*poller, [&] { return keysNow().size() >= 2; });
    // Two back-offs, each at least the shortest its jitter allows.
    EXPECT_GE(std::chrono::steady_clock::now() - start,
              std::chrono::milliseconds(shapeRetryDelayMs(1, 0.0) + shapeRetryDelayMs(2, 0.0)));
    auto requests = cloud.shapeRequests();
    ASSERT_GE(requests.size(), 3u);
    for (int i = 0; i < 3; ++i)
        EXPECT_EQ(requests[i]["query"]["offset"], "-1");
}

TEST_F(PollerFixture, StoppingDuringABackOffOrAHeldRequestEndsPromptly) {
    for (const char *action : {"status", "hold"}) {
        SCOPED_TRACE(action);
        cloud.admin(HttpMethod::Delete, "/__admin/faults");
        cloud.admin(HttpMethod::Delete, "/__admin/requests");
        cloud.faults(json::array({{{"path", "/v1/shape"}, {"action", action}, {"status", 500}, {"times", -1}}}));
        stop.store(false);
        CancelToken localCancel;
        PollerConfig config{"workflow_runs", "{}", "k", cloud.endpoint(), timeouts};
        ShapePoller poller(
            config, [] { return quenlark::core::CoreResult<std::string>("test-token"); }, ShapeSink(1, [](Message) {}),
            cursors, stop, localCancel);
        std::thread thread([&] { poller.run(); });
        EXPECT_TRUE(waitUntil([&] { return !cloud.shapeRequests().empty(); }));
        const auto start = std::chrono::steady_clock::now();
        stop.store(true);
        localCancel.cancel();
        thread.join();
        EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::milliseconds(300));
    }
}

TEST_F(PollerFixture, AHeldRequestTimesOut) {
    timeouts.catchUpIoTimeoutMs = 300;
    auto poller = makePoller();
    cloud.faults(json::array({{{"path", "/v1/shape"}, {"action", "hold"}}}));
    const auto start = std::chrono::steady_clock::now();
    auto result = poller->poll();
    ASSERT_FALSE(result);
    EXPECT_EQ(result.error(), NetError::IoError);
    const auto elapsed = std::chrono::steady_clock::now() - start;
    EXPECT_GE(elapsed, std::chrono::milliseconds(250));
    EXPECT_LT(elapsed, std::chrono::milliseconds(2000));
}

// A refused response changes neither the handle nor the offset: the next
// request asks again from where the last accepted one ended.
TEST_F(PollerFixture, ARefusedResponseCommitsNeitherHandleNorOffset) {
    auto poller = makePoller();
    ASSERT_TRUE(poller->poll());
    const auto handle = poller->handle();
    const auto offset = poller->offset();
    ASSERT_TRUE(handle);
    taken();
    const std::string refused[] = {"[{", R"([{"headers":{"control":7}}])"};
    for (const auto &body : refused) {
        SCOPED_TRACE(body);
        cloud.faults(statusFault(200, {{"electric-handle", "other-handle"}, {"electric-offset", "9_0"}}, body));
        ASSERT_FALSE(poller->poll());
        EXPECT_EQ(poller->handle(), handle);
        EXPECT_EQ(poller->offset(), offset);
    }
    // A response that is taken brings its handle along.
    cloud.faults(statusFault(200, {{"electric-handle", "other-handle"}, {"electric-offset", "9_0"}},
                             "[{\"headers\":{\"operation\":\"insert\"},\"key\":\"k\",\"value\":{\"t\":\"a\"}},"
                             "{\"headers\":{\"control\":\"up-to-date\"}}]"));
    ASSERT_TRUE(poller->poll());
    EXPECT_EQ(poller->handle(), "other-handle");
    EXPECT_EQ(poller->offset(), "9_0");
    auto list = taken();
    ASSERT_EQ(list.size(), 2u);
    EXPECT_EQ(std::get<RowUpsert>(list[0]).rowJson.view(), "{\"t\":\"a\"}");
    EXPECT_EQ(std::get<Cursor>(list[1]).handle, "other-handle");
}

TEST(ShapeRetry, DelaysDoubleUpToTheLongestWithJitter) {
    struct Case {
        uint32_t failures;
        double jitter;
        uint32_t delayMs;
    };
    const Case cases[] = {
        {1, 0.0, 250},   {1, 1.0, 500},   {2, 1.0, 1000},     {3, 0.5, 1500}, {6, 1.0, 16000},
        {7, 1.0, 30000}, {7, 0.0, 15000}, {1000, 1.0, 30000}, {0, 1.0, 500},  {2, 7.0, 1000},
    };
    for (const auto &c : cases)
        EXPECT_EQ(shapeRetryDelayMs(c.failures, c.jitter), c.delayMs) << c.failures << " " << c.jitter;
}

// retry-after in both forms (RFC 9110 10.2.3), the date in each of its three forms (5.6.7).
TEST(ShapeRetry, RetryAfterSecondsOrAnHttpDate) {
    // Sun, 06 Nov 1994 08:49:37 GMT
    const auto now = std::chrono::system_clock::time_point(std::chrono::seconds(784111777));
    struct Case {
        const char *value;
        std::optional<uint32_t> ms;
    };
    const Case cases[] = {
        {"120", 120000},
        {" 7\t", 7000},
        {"99999", 3600000},
        {"Sun, 06 Nov 1994 08:51:37 GMT", 120000},
        {"Sunday, 06-Nov-94 08:50:37 GMT", 60000},
        {"Sun Nov  6 08:49:47 1994", 10000},
        {"Mon, 07 Nov 1994 08:49:37 GMT", 3600000}, // a day ahead: an hour at most
        {"Sun, 06 Nov 1994 08:49:36 GMT", 0},       // passed: at once
        {"Sun, 06 Nov 1994 08:49:37 UTC", std::nullopt},
        {"Sun, 32 Nov 1994 08:49:37 GMT", std::nullopt},
        {"Sun, 06 Nov 1994 8:49:37 GMT", std::nullopt},
        {"soon", std::nullopt},
        {"-5", std::nullopt},
        {"", std::nullopt},
    };
    for (const Case &c : cases)
        EXPECT_EQ(retryAfterMs(c.value, now), c.ms) << c.value;
    EXPECT_EQ(parseHttpDate("Thu, 01 Jan 1970 00:00:00 GMT"), 0);
    EXPECT_EQ(parseHttpDate("Tue, 29 Feb 2028 23:59:59 GMT"), 1835481599);
    EXPECT_EQ(parseHttpDate("Tuesday, 01-Jan-69 00:00:00 GMT"), 3124224000); // two digits: 2069
}

// Which redirects the poller follows: the same scheme and the same host (the
// bearer goes along), loopback names counting as one.
TEST(ShapeRedirects, OnlyToTheSameSchemeAndHost) {
    const quenlark::core::Endpoint plain{"127.0.0.1", 3000, false};
    const quenlark::core::Endpoint secure{"sync.example.com", 443, true};
    struct Case {
        const quenlark::core::Endpoint &from;
        const char *location;
        std::optional<std::string> host;
        uint16_t port = 0;
        std::string target = {};
    };
    const Case cases[] = {
        {plain, "/v1/shape?offset=-1", "127.0.0.1", 3000, "/v1/shape?offset=-1"},
        {plain, "http://localhost:3001/v1/shape?x=1#top", "localhost", 3001, "/v1/shape?x=1"},
        {plain, "http://127.1.2.3:80?x", "127.1.2.3", 80, "/?x"},
        {plain, "http://[::1]:3000/v1/shape", std::nullopt}, // IPv6 literals are not endpoints here
        {plain, "http://192.0.2.1/v1/shape", std::nullopt},
        {plain, "http://127.0.0.1.example.com/v1/shape", std::nullopt},
        {plain, "https://127.0.0.1:3000/v1/shape", std::nullopt},
        {plain, "//127.0.0.1/v1/shape", std::nullopt},
        {plain, "v1/shape", std::nullopt},
        {plain, "ftp://127.0.0.1/v1/shape", std::nullopt},
        {plain, "http://user@127.0.0.1/v1/shape", std::nullopt},
        {secure, "https://SYNC.example.com/v2/shape?a=b", "SYNC.example.com", 443, "/v2/shape?a=b"},
        {secure, "https://sync.example.com:8443/v1/shape", "sync.example.com", 8443, "/v1/shape"},
        {secure, "http://sync.example.com/v1/shape", std::nullopt},
        {secure, "https://other.example.com/v1/shape", std::nullopt},
        {secure, "https://localhost/v1/shape", std::nullopt},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.location);
        const auto redirect = followableRedirect(c.from, c.location);
        ASSERT_EQ(redirect.has_value(), c.host.has_value());
        if (!redirect)
            continue;
        EXPECT_EQ(redirect->endpoint.host, *c.host);
        EXPECT_EQ(redirect->endpoint.port, c.port);
        EXPECT_EQ(redirect->endpoint.tls, c.from.tls);
        EXPECT_EQ(redirect->target, c.target);
    }
}

// A shape that keeps failing is reported as an observability event (and a
// warning line) from its third failure in a row on.
TEST_F(PollerFixture, AShapeThatKeepsFailingIsReported) {
    auto &registry = quenlark::obs::Registry::instance();
    const std::string before = registry.drainJson(0);
    const uint64_t after = json::parse(before).empty() ? 0 : json::parse(before).back()["seq"].get<uint64_t>();
    cloud.faults(json::array({{{"path", "/v1/shape"}, {"action", "status"}, {"status", 500}, {"times", -1}}}));
    auto poller = makePoller();
    json retry;
    runUntil(*poller, [&] {
        for (const auto &event : json::parse(registry.drainJson(after)))
            if (event["name"] == "shape.retry")
                retry = event;
        return !retry.is_null();
    });
    ASSERT_FALSE(retry.is_null());
    const json &fields = retry["fields"];
    EXPECT_EQ(fields["shape"], "workflow_runs");
    EXPECT_EQ(fields["error"], "BadStatus");
    EXPECT_EQ(fields["failures"], 3);
    EXPECT_EQ(retry["level"], 3);
}

// A poller whose host does not resolve says so by name in its event.
TEST_F(PollerFixture, AnUnknownHostIsReportedByName) {
    auto &registry = quenlark::obs::Registry::instance();
    const std::string before = registry.drainJson(0);
    const uint64_t after = json::parse(before).empty() ? 0 : json::parse(before).back()["seq"].get<uint64_t>();
    Connection::setResolver([](const char *, const char *, const addrinfo *, addrinfo **result) {
        *result = nullptr;
        return EAI_NONAME;
    });
    auto poller = makePoller();
    json retry;
    runUntil(*poller, [&] {
        for (const auto &event : json::parse(registry.drainJson(after)))
            if (event["name"] == "shape.retry")
                retry = event;
        return !retry.is_null();
    });
    Connection::setResolver(nullptr);
    ASSERT_FALSE(retry.is_null());
    EXPECT_EQ(retry["fields"]["error"], "UnknownHostName");
}

// A service that starts the shape over at every request (409, or a
// must-refetch message) is asked again at once only the first few times in a
// row; then each request waits as failures do. Counted on a clock of the
// test's own (the poller's waits advance it instead of sleeping), so the
// requests of each second are what the poller would send however fast the
// service answers. A response that applies rows ends the run: the next start
// over is asked again at once.
TEST_F(PollerFixture, AServiceThatStartsTheShapeOverAtEveryRequestIsAskedLessAndLessOften) {
    struct Case {
        const char *name;
        json rule;
    };
    const Case cases[] = {
        {"409",
         {{"path", "/v1/shape"},
          {"action", "status"},
          {"status", 409},
          {"headers", {{"electric-handle", "h-next"}}},
          {"body", R"([{"headers":{"control":"must-refetch"}}])"},
          {"times", -1}}},
        {"a must-refetch message",
         {{"path", "/v1/shape"},
          {"action", "status"},
          {"status", 200},
          {"headers", {{"electric-handle", "h-next"}, {"electric-offset", "-1"}}},
          {"body", R"([{"headers":{"control":"must-refetch"}}])"},
          {"times", -1}}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        cloud.admin(HttpMethod::Delete, "/__admin/faults");
        cloud.faults(json::array({c.rule}));
        stop.store(false);
        CancelToken token;
        uint64_t clockMs = 0;           // the poller's thread only, read once it has ended
        std::vector<uint64_t> resetsAt; // the clock at each start over (one per request)
        std::vector<uint32_t> counts;   // the resets in a row each carried
        PollerConfig config{"workflow_runs", "{}", "k", cloud.endpoint(), timeouts};
        ShapePoller poller(
            config, [] { return quenlark::core::CoreResult<std::string>("test-token"); },
            ShapeSink(1,
                      [&](Message m) {
                          if (const auto *refetch = std::get_if<MustRefetch>(&m)) {
                              resetsAt.push_back(clockMs);
                              counts.push_back(refetch->resets);
                              if (resetsAt.size() >= 200) // an unbounded poller, stopped
                                  stop.store(true);
                          }
                      }),
            cursors, stop, token);
        poller.setPause([&](uint32_t ms) {
            clockMs += ms;
            if (clockMs >= 10000)
                stop.store(true);
        });
        std::thread thread([&] { poller.run(); });
        thread.join(); // ends once its clock reaches ten seconds
        const auto within = [&](uint64_t ms) {
            return std::count_if(resetsAt.begin(), resetsAt.end(), [&](uint64_t at) { return at < ms; });
        };
        // At once twice; then waits of 250-500 ms, 500-1000 ms, 1-2 s, 2-4 s, 4-8 s.
        EXPECT_LE(within(1000), 4) << resetsAt.size() << " requests in all";
        EXPECT_LE(within(10000), 7);
        EXPECT_GE(within(10000), 5) << "the poller must keep asking";
        ASSERT_GE(counts.size(), 3u);
        EXPECT_EQ(counts[0], 1u);
        EXPECT_EQ(counts[2], 3u);
        EXPECT_EQ(poller.resets(), counts.back());
    }

    // Rows end the run of starts over: the next one is asked again at once.
    cloud.admin(HttpMethod::Delete, "/__admin/faults");
    auto poller = makePoller();
    std::vector<uint32_t> pauses;
    poller->setPause([&](uint32_t ms) { pauses.push_back(ms); });
    cloud.faults(json::array({{{"path", "/v1/shape"}, {"action", "status"}, {"status", 409}, {"times", 3}}}));
    for (int i = 0; i < 3; ++i)
        ASSERT_TRUE(poller->poll());
    EXPECT_EQ(poller->resets(), 3u);
    auto rows = poller->poll();
    ASSERT_TRUE(rows);
    EXPECT_GT(rows->rows, 0u);
    EXPECT_EQ(poller->resets(), 0u);
    auto list = taken();
    EXPECT_TRUE(std::holds_alternative<ShapeSynced>(list.back())) << "the run of starts over is over";
}

} // namespace shapepollertest
