// Write routes: the route table, every route failure (with no request made),
// and write jobs against the cloud stand-in.
#include "NetTestSupport.h"

#include "transport/WriteJob.h"
#include "transport/WriteRoutes.h"

#include <arpa/inet.h>
#include <mutex>
#include <netinet/in.h>
#include <sys/socket.h>

namespace writeroutestest {

using namespace quenlark::transport;
using nlohmann::json;
using quenlark::core::JsonMembers;
using quenlark::core::WritePayload;
using quenlark::test::CloudProcess;

TEST(WriteRoutes, EveryKindResolvesToItsPath) {
    const std::string payload =
        R"({"repo_owner":"acme","repo_name":"app","workspace_id":"w1","snapshot_id":"s1","run_id":"r1","approval_id":"a1","session_id":"x1"})";
    const std::vector<std::tuple<std::string, std::string, std::string>> expected = {
        {"workspace.create", "POST", "/api/repos/acme/app/workspaces"},
        {"workspace.delete", "DELETE", "/api/repos/acme/app/workspaces/w1"},
        {"workspace.suspend", "POST", "/api/repos/acme/app/workspaces/w1/suspend"},
        {"workspace.resume", "POST", "/api/repos/acme/app/workspaces/w1/resume"},
        {"workspace.fork", "POST", "/api/repos/acme/app/workspaces/w1/fork"},
        {"workspace_snapshot.create", "POST", "/api/repos/acme/app/workspaces/w1/snapshot"},
        {"workspace_snapshot.delete", "DELETE", "/api/repos/acme/app/workspace-snapshots/s1"},
        {"workflow_run.cancel", "POST", "/api/repos/acme/app/runs/r1/cancel"},
        {"workflow_run.rerun", "POST", "/api/repos/acme/app/runs/r1/rerun"},
        {"workflow_run.resume", "POST", "/api/repos/acme/app/runs/r1/resume"},
        {"approval.decide", "POST", "/api/repos/acme/app/approvals/a1/decide"},
        {"agent_session.create", "POST", "/api/repos/acme/app/agent/sessions"},
        {"agent_session.delete", "DELETE", "/api/repos/acme/app/agent/sessions/x1"},
        {"agent_session.append_message", "POST", "/api/repos/acme/app/agent/sessions/x1/messages"},
    };
    for (const auto &[kind, method, path] : expected) {
        auto route = resolveRoute(kind, JsonMembers::parse(payload));
        ASSERT_TRUE(route) << kind;
        EXPECT_EQ(methodName(route->method), method) << kind;
        EXPECT_EQ(route->path, path) << kind;
    }
}

TEST(WriteRoutes, ValuesAreEncodedAsOnePathSegment) {
    struct Case {
        const char *payload;
        const char *path;
    };
    const Case cases[] = {
        {R"({"repo_owner":"acme","repo_name":"app","run_id":42})", "/api/repos/acme/app/runs/42/cancel"},
        {R"({"repo_owner":"acme","repo_name":"app","run_id":-7})", "/api/repos/acme/app/runs/-7/cancel"},
        {R"({"repo_owner":"acme","repo_name":"app","run_id":"a/b"})", "/api/repos/acme/app/runs/a%2Fb/cancel"},
        {R"({"repo_owner":"a c","repo_name":"é?#","run_id":"..x"})", "/api/repos/a%20c/%C3%A9%3F%23/runs/..x/cancel"},
        // Beyond int64 is still an integer; a repeated member counts with its last value.
        {R"({"repo_owner":"a","repo_name":"b","run_id":18446744073709551615})",
         "/api/repos/a/b/runs/18446744073709551615/cancel"},
        {R"({"repo_owner":"a","repo_name":"b","run_id":"first","run_id":"last"})", "/api/repos/a/b/runs/last/cancel"},
        {R"({"repo_owner":"a","repo_name":"b","nested":{"run_id":"no"},"run_id":"top"})",
         "/api/repos/a/b/runs/top/cancel"},
    };
    for (const auto &c : cases) {
        auto route = resolveRoute("workflow_run.cancel", JsonMembers::parse(c.payload));
        ASSERT_TRUE(route) << c.payload;
        EXPECT_EQ(route->path, c.path);
    }
}

namespace {
// A listening socket nobody accepts on: any connection attempt shows up as pending.
class SilentListener {
public:
    SilentListener() {
        m_fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
        sockaddr_in address{};
        address.sin_family = AF_INET;
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        ::bind(m_fd, reinterpret_cast<sockaddr *>(&address), sizeof address);
        ::listen(m_fd, 4);
        socklen_t length = sizeof address;
        ::getsockname(m_fd, reinterpret_cast<sockaddr *>(&address), &length);
        m_port = ntohs(address.sin_port);
    }
    ~SilentListener() { ::close(m_fd); }
    uint16_t port() const { return m_port; }
    bool connectionPending() const {
        pollfd p{m_fd, POLLIN, 0};
        return ::poll(&p, 1, 0) > 0;
    }

private:
    int m_fd;
    uint16_t m_port = 0;
};

struct Collector {
    std::mutex mutex;
    std::vector<Message> messages;
    std::function<void(Message)> push() {
        return [this](Message m) {
            std::lock_guard lock(mutex);
            messages.push_back(std::move(m));
        };
    }
};
} // namespace

TEST(WriteRoutes, RouteFailuresAckWith400AndSendNothing) {
    struct Case {
        const char *kind;
        const char *payload;
        const char *body;
    };
    const Case cases[] = {
        {"workspace.purge", R"({"repo_owner":"a","repo_name":"b"})", R"({"error":"unknown_action_kind"})"},
        {"Workflow_run.cancel", R"({})", R"({"error":"unknown_action_kind"})"},
        {"workflow_run.cancel", R"([1,2])", R"({"error":"invalid_payload"})"},
        {"workflow_run.cancel", "not json", R"({"error":"invalid_payload"})"},
        {"workflow_run.cancel", "", R"({"error":"invalid_payload"})"},
        {"workflow_run.cancel", R"({"repo_name":"b","run_id":"r"})", R"({"error":"missing_field"})"},
        {"workflow_run.cancel", R"({"repo_owner":"a","repo_name":"b"})", R"({"error":"missing_field"})"},
        {"workflow_run.cancel", R"({"repo_owner":null,"repo_name":"b","run_id":"r"})",
         R"({"error":"invalid_payload"})"},
        {"workflow_run.cancel", R"({"repo_owner":"a","repo_name":true,"run_id":"r"})",
         R"({"error":"invalid_payload"})"},
        {"workflow_run.cancel", R"({"repo_owner":"a","repo_name":"b","run_id":1.5})", R"({"error":"invalid_payload"})"},
        {"workflow_run.cancel", R"({"repo_owner":"a","repo_name":"b","run_id":[]})", R"({"error":"invalid_payload"})"},
        {"workflow_run.cancel", R"({"repo_owner":"a","repo_name":"b","run_id":{"x":1}})",
         R"({"error":"invalid_payload"})"},
        {"workflow_run.cancel", R"({"repo_owner":"a","repo_name":"b","run_id":"r"} trailing)",
         R"({"error":"invalid_payload"})"},
        {"workflow_run.cancel", R"({"repo_owner":"a","repo_name":"b","run_id":".."})",
         R"({"error":"invalid_payload"})"},
        {"workspace.create", R"({"repo_owner":".","repo_name":"b"})", R"({"error":"invalid_payload"})"},
    };
    SilentListener listener;
    for (const auto &c : cases) {
        SCOPED_TRACE(std::string(c.kind) + " " + c.payload);
        Collector collector;
        WriteContext context{{"127.0.0.1", listener.port(), false},
                             [] { return quenlark::core::CoreResult<std::string>("t"); },
                             collector.push(),
                             {},
                             nullptr};
        runWriteJob(WriteJob{5, c.kind, WritePayload::parse(c.payload)}, context);
        ASSERT_EQ(collector.messages.size(), 1u);
        const auto &ack = std::get<WriteAck>(collector.messages[0]);
        EXPECT_EQ(ack.futureId, 5u);
        EXPECT_EQ(ack.status, 400);
        EXPECT_FALSE(ack.ok);
        EXPECT_EQ(ack.body, c.body);
        EXPECT_FALSE(listener.connectionPending());
    }
}

namespace {
class WriteFixture : public ::testing::Test {
protected:
    void SetUp() override { ASSERT_NE(cloud.port(), 0); }

    std::vector<Message> run(const std::string &kind, const std::string &payload,
                             std::function<quenlark::core::CoreResult<std::string>()> hook = {},
                             std::optional<quenlark::core::Endpoint> endpoint = std::nullopt) {
        if (!hook)
            hook = [] { return quenlark::core::CoreResult<std::string>("test-token"); };
        Collector collector;
        WriteContext context{endpoint.value_or(cloud.endpoint()), hook, collector.push(), {2000, 5000}, nullptr};
        runWriteJob(WriteJob{9, kind, WritePayload::parse(payload)}, context);
        return std::move(collector.messages);
    }

    CloudProcess cloud;
};
} // namespace

TEST_F(WriteFixture, CancelIsPostedAndAcknowledged) {
    const std::string payload = R"({"repo_owner":"acme","repo_name":"app","run_id":"run-1"})";
    auto messages = run("workflow_run.cancel", payload);
    ASSERT_EQ(messages.size(), 1u);
    const auto &ack = std::get<WriteAck>(messages[0]);
    EXPECT_EQ(ack.futureId, 9u);
    EXPECT_EQ(ack.status, 200);
    EXPECT_TRUE(ack.ok);
    EXPECT_EQ(json::parse(ack.body)["status"], "cancelled");
    auto requests = cloud.adminGet("/__admin/requests");
    ASSERT_EQ(requests.size(), 1u);
    EXPECT_EQ(requests[0]["method"], "POST");
    EXPECT_EQ(requests[0]["target"], "/api/repos/acme/app/runs/run-1/cancel");
    EXPECT_EQ(requests[0]["body"], payload);
    EXPECT_EQ(requests[0]["authorization"], "Bearer test-token");
}

TEST_F(WriteFixture, DeleteCarriesItsPayloadAsBody) {
    const std::string payload = R"({"repo_owner":"acme","repo_name":"app","workspace_id":"ws-demo"})";
    auto messages = run("workspace.delete", payload);
    ASSERT_EQ(messages.size(), 1u);
    EXPECT_EQ(std::get<WriteAck>(messages[0]).status, 200);
    auto requests = cloud.adminGet("/__admin/requests");
    EXPECT_EQ(requests.back()["method"], "DELETE");
    EXPECT_EQ(requests.back()["body"], payload);
}

TEST_F(WriteFixture, ServiceStatusesPassThroughUnchanged) {
    auto notFound = run("workflow_run.cancel", R"({"repo_owner":"a","repo_name":"b","run_id":"nope"})");
    ASSERT_EQ(notFound.size(), 1u);
    EXPECT_EQ(std::get<WriteAck>(notFound[0]).status, 404);
    EXPECT_EQ(std::get<WriteAck>(notFound[0]).body, R"({"error":"run_not_found"})");
    cloud.faults(json::array({{{"path", "/api/"}, {"action", "status"}, {"status", 503}, {"body", "busy"}}}));
    auto busy = run("workflow_run.cancel", R"({"repo_owner":"a","repo_name":"b","run_id":"run-1"})");
    ASSERT_EQ(busy.size(), 1u);
    EXPECT_EQ(std::get<WriteAck>(busy[0]).status, 503);
    EXPECT_EQ(std::get<WriteAck>(busy[0]).body, "busy");
}

TEST_F(WriteFixture, UnauthorizedIsRetriedOnceWithAFreshBearer) {
    const std::string payload = R"({"repo_owner":"a","repo_name":"b","run_id":"run-2"})";
    cloud.admin(HttpMethod::Post, "/__admin/tokens", R"({"tokens":["fresh"]})");
    int calls = 0;
    auto retried = run("workflow_run.rerun", payload,
                       [&] { return quenlark::core::CoreResult<std::string>(calls++ == 0 ? "stale" : "fresh"); });
    ASSERT_EQ(retried.size(), 1u);
    EXPECT_EQ(std::get<WriteAck>(retried[0]).status, 200);
    EXPECT_EQ(calls, 2);

    // Refused twice: the service's 401, then auth expired.
    int twice = 0;
    auto refused = run("workflow_run.rerun", payload,
                       [&] { return quenlark::core::CoreResult<std::string>(twice++ == 0 ? "stale" : "also-stale"); });
    ASSERT_EQ(refused.size(), 2u);
    EXPECT_EQ(std::get<WriteAck>(refused[0]).status, 401);
    EXPECT_EQ(std::get<WriteAck>(refused[0]).body, R"({"error":"unauthorized"})");
    EXPECT_TRUE(std::holds_alternative<AuthExpired>(refused[1]));

    // The same bearer again is not sent again.
    cloud.admin(HttpMethod::Delete, "/__admin/requests");
    auto same = run("workflow_run.rerun", payload, [] { return quenlark::core::CoreResult<std::string>("stale"); });
    ASSERT_EQ(same.size(), 2u);
    EXPECT_EQ(std::get<WriteAck>(same[0]).status, 401);
    EXPECT_TRUE(std::holds_alternative<AuthExpired>(same[1]));
    EXPECT_EQ(cloud.adminGet("/__admin/requests").size(), 1u);

    // Credentials gone at the refetch.
    int gone = 0;
    auto expired = run("workflow_run.rerun", payload, [&]() -> quenlark::core::CoreResult<std::string> {
        if (gone++ == 0)
            return std::string("stale");
        return std::unexpected(quenlark::core::CoreError::AuthExpired);
    });
    ASSERT_EQ(expired.size(), 2u);
    EXPECT_EQ(std::get<WriteAck>(expired[0]).status, 401);
    EXPECT_EQ(std::get<WriteAck>(expired[0]).body, R"({"error":"auth_expired"})");
    EXPECT_TRUE(std::holds_alternative<AuthExpired>(expired[1]));
}

TEST_F(WriteFixture, NoCredentialsAndFailedExchanges) {
    const std::string payload = R"({"repo_owner":"a","repo_name":"b","run_id":"run-2"})";
    auto none = run("workflow_run.cancel", payload, [] {
        return quenlark::core::CoreResult<std::string>(std::unexpected(quenlark::core::CoreError::AuthExpired));
    });
    ASSERT_EQ(none.size(), 2u);
    EXPECT_EQ(std::get<WriteAck>(none[0]).status, 401);
    EXPECT_EQ(std::get<WriteAck>(none[0]).body, R"({"error":"auth_expired"})");
    EXPECT_TRUE(std::holds_alternative<AuthExpired>(none[1]));

    auto badBearer = run("workflow_run.cancel", payload,
                         [] { return quenlark::core::CoreResult<std::string>("a\r\nX-Injected: 1"); });
    ASSERT_EQ(badBearer.size(), 2u);
    EXPECT_EQ(std::get<WriteAck>(badBearer[0]).status, 401);

    for (const char *action : {"drop", "truncate"}) {
        cloud.faults(json::array({{{"path", "/api/"}, {"action", action}}}));
        auto failed = run("workflow_run.cancel", payload);
        ASSERT_EQ(failed.size(), 1u) << action;
        const auto &ack = std::get<WriteAck>(failed[0]);
        EXPECT_EQ(ack.status, 0) << action;
        EXPECT_FALSE(ack.ok);
        EXPECT_EQ(ack.body, R"({"error":"io_error"})");
    }

    cloud.stop();
    auto refused = run("workflow_run.cancel", payload);
    ASSERT_EQ(refused.size(), 1u);
    EXPECT_EQ(std::get<WriteAck>(refused[0]).status, 0);
    EXPECT_EQ(std::get<WriteAck>(refused[0]).body, R"({"error":"io_error"})");
}

} // namespace writeroutestest
