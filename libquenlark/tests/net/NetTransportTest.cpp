// The network transport's operations: identifiers, the queue, and a shutdown
// that never waits on the service.
#include "NetTestSupport.h"

#include "transport/NetTransport.h"

namespace nettransporttest {

using namespace quenlark::transport;
using nlohmann::json;
using quenlark::core::WritePayload;
using quenlark::test::CloudProcess;
using quenlark::test::waitUntil;

namespace {
quenlark::core::Endpoints endpointsOf(const CloudProcess &cloud) {
    return quenlark::core::Endpoints{cloud.endpoint(), cloud.endpoint(), cloud.endpoint(), cloud.baseUrl()};
}
BearerHook token() {
    return [] { return quenlark::core::CoreResult<std::string>("test-token"); };
}
} // namespace

TEST(NetTransport, IdentifiersCountFromOneIndependentlyAndMessagesDrainInOrder) {
    CloudProcess cloud;
    ASSERT_NE(cloud.port(), 0);
    NetTransport transport(endpointsOf(cloud), token());
    std::vector<Message> out;
    ASSERT_TRUE(transport.drain(out));
    EXPECT_TRUE(out.empty());

    EXPECT_EQ(transport.subscribe("workflow_runs", "{}"), 1u);
    EXPECT_EQ(transport.write("workflow_run.cancel",
                              WritePayload::parse(R"({"repo_owner":"a","repo_name":"b","run_id":"run-1"})")),
              1u);
    EXPECT_EQ(transport.subscribe("workflow_runs", "{}"), 2u);
    EXPECT_EQ(transport.write("nope", WritePayload::parse("{}")), 2u);
    EXPECT_TRUE(transport.unsubscribe(99));
    EXPECT_TRUE(transport.unsubscribe(1));
    EXPECT_TRUE(transport.unsubscribe(1));
    EXPECT_EQ(transport.attachPty("remote"), 1u); // terminals count on their own

    // Both acks arrive, and stream 2 delivers its rows tagged with its handle.
    std::vector<Message> all;
    ASSERT_TRUE(waitUntil([&] {
        transport.drain(all);
        size_t acks = 0, rows = 0;
        for (const auto &m : all) {
            acks += std::holds_alternative<WriteAck>(m);
            if (auto *u = std::get_if<RowUpsert>(&m))
                rows += u->stream == 2;
        }
        return acks == 2 && rows >= 4;
    }));
    std::map<uint64_t, uint16_t> statuses;
    for (const auto &m : all)
        if (auto *ack = std::get_if<WriteAck>(&m))
            statuses[ack->futureId] = ack->status;
    EXPECT_EQ(statuses, (std::map<uint64_t, uint16_t>{{1, 200}, {2, 400}}));

    transport.pushMessage(RowDelete{"a", "1"});
    transport.pushMessage(RowDelete{"a", "2"});
    transport.pushMessage(AuthExpired{});
    out.clear();
    ASSERT_TRUE(transport.drain(out));
    std::vector<std::string> tail;
    for (const auto &m : out)
        if (auto *d = std::get_if<RowDelete>(&m); d && d->shape == "a")
            tail.push_back(d->pk);
    EXPECT_EQ(tail, (std::vector<std::string>{"1", "2"}));
    EXPECT_TRUE(std::holds_alternative<AuthExpired>(out.back()));
}

TEST(NetTransport, ShutdownInterruptsHeldRequestsAndFreesQueuedMessages) {
    CloudProcess cloud;
    ASSERT_NE(cloud.port(), 0);
    cloud.faults(json::array({{{"action", "hold"}, {"times", -1}}}));
    auto transport = std::make_unique<NetTransport>(endpointsOf(cloud), token());
    ASSERT_TRUE(transport->subscribe("approvals", "{}"));
    ASSERT_TRUE(transport->write("workflow_run.cancel",
                                 WritePayload::parse(R"({"repo_owner":"a","repo_name":"b","run_id":"run-1"})")));
    transport->pushMessage(RowUpsert{1, "approvals", "x", "{}"});
    ASSERT_TRUE(waitUntil([&] { return cloud.adminGet("/__admin/requests").size() == 2; }));
    const auto start = std::chrono::steady_clock::now();
    transport.reset();
    EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::milliseconds(500));
}

// Writes run on writers that outlive one write: a write is never queued behind
// a busy writer (held requests do not delay the next write), and an idle
// writer takes the next one.
TEST(NetTransport, WritesHeldByTheServiceDoNotHoldUpLaterWrites) {
    CloudProcess cloud;
    ASSERT_NE(cloud.port(), 0);
    cloud.faults(json::array({{{"action", "hold"}, {"path", "/api/"}, {"times", 3}}}));
    NetTransport transport(endpointsOf(cloud), token());
    const auto payload = R"({"repo_owner":"a","repo_name":"b","run_id":"run-1"})";
    for (uint64_t id = 1; id <= 3; ++id)
        ASSERT_EQ(transport.write("workflow_run.cancel", WritePayload::parse(payload)), id);
    ASSERT_TRUE(waitUntil([&] { return cloud.adminGet("/__admin/requests").size() == 3; }));

    std::vector<uint64_t> answered;
    std::vector<Message> out;
    auto acksUntil = [&](size_t count) {
        return waitUntil([&] {
            out.clear();
            transport.drain(out);
            for (const auto &m : out)
                if (auto *ack = std::get_if<WriteAck>(&m)) {
                    EXPECT_EQ(ack->status, 200);
                    answered.push_back(ack->futureId);
                }
            return answered.size() >= count;
        });
    };
    // One after another: each is answered while the first three are still held.
    for (uint64_t id = 4; id <= 6; ++id) {
        ASSERT_EQ(transport.write("workflow_run.cancel", WritePayload::parse(payload)), id);
        ASSERT_TRUE(acksUntil(id - 3));
    }
    EXPECT_EQ(answered, (std::vector<uint64_t>{4, 5, 6}));
}

} // namespace nettransporttest
