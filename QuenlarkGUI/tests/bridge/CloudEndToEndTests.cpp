// The hub over the core's network transport against the cloud stand-in on
// loopback: rows reach the stores through the shape feed, a decided approval
// resumes its caller on the echo with the decided row published, a refused
// write fails, and teardown fails a write the service never answers.
#include "BridgeTestSupport.h"
#include "bridge/ActionRequestFactory.h"
#include "bridge/QuenlarkRuntime.h"
#include "bridge/RuntimeSession.h"

#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QProcess>

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

using namespace Quenlark;

namespace {

// quenlark-cloud on a free loopback port, stopped with the object.
class CloudService {
public:
    // Port 0 lets the system choose a free port, which is then read from the service's first
    // output line: one that contains "listening" and ends in ":40123" gives 40123. If the start
    // fails or the line looks different, m_port stays 0, and the test checks for that.
    CloudService() {
        m_process.setProgram(QString::fromUtf8(QUENLARK_CLOUD_BIN));
        m_process.setArguments({"--port", "0", "--live-timeout-ms", "1000", "--token", "test-token"});
        m_process.start();
        if (!m_process.waitForStarted(5000))
            return;
        // Also ends when the process is no longer running, so a service that exits at once does
        // not cost the full ten seconds.
        waitUntil([&] { return m_process.canReadLine() || m_process.state() != QProcess::Running; },
                  std::chrono::seconds(10));
        const QString line = QString::fromUtf8(m_process.readLine()).trimmed();
        const int colon = line.lastIndexOf(':');
        if (line.contains("listening") && colon > 0)
            m_port = line.mid(colon + 1).toUShort();
    }
    ~CloudService() {
        m_process.kill();
        // Waits for the killed process to end, since a QProcess should not be destroyed while its
        // process still runs.
        m_process.waitForFinished(5000);
    }
    quint16 port() const { return m_port; }
    std::string baseUrl() const { return "http://127.0.0.1:" + std::to_string(m_port); }

    // An admin request; true on a 2xx answer.
    bool admin(const QByteArray &method, const QString &path, const nlohmann::json &body) {
        QNetworkRequest request(QUrl(QString::fromStdString(baseUrl()) + path));
        request.setHeader(QNetworkRequest::ContentTypeHeader, "application/json");
        QNetworkReply *reply = m_network.sendCustomRequest(request, method, QByteArray::fromStdString(body.dump()));
        // The reply finishes through the event loop, which waitUntil keeps running; a plain
        // blocking wait here would never see it finish.
        waitUntil([&] { return reply->isFinished(); }, std::chrono::seconds(10));
        // Without an HTTP answer the attribute is empty and converts to 0, so a failed or
        // timed-out request returns false.
        const int status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
        reply->deleteLater();
        return status >= 200 && status < 300;
    }

private:
    QProcess m_process;
    QNetworkAccessManager m_network;
    quint16 m_port = 0;
};

// Builds runtime, session and store on top of each other. If a step fails the constructor returns
// early and `store` stays null, so a test must check it before use.
struct NetworkStack {
    std::shared_ptr<QuenlarkRuntime> runtime;
    std::shared_ptr<RuntimeSession> session;
    std::unique_ptr<QuenlarkStore> store;

    explicit NetworkStack(const std::string &baseUrl) {
        // The bearer is the same token the service was started with.
        auto created = QuenlarkRuntime::create([] {
            return std::optional<QuenlarkCredentials>(QuenlarkCredentials{"test-token", {}, {}});
        });
        if (!created)
            return;
        runtime = *created;
        auto connected = RuntimeSession::connect(
            *runtime, EngineConfig{"default", baseUrl, std::nullopt, std::nullopt, std::nullopt, 64});
        if (!connected)
            return;
        session = *connected;
        store = std::make_unique<QuenlarkStore>(session, std::chrono::seconds(10));
    }
    // Takes the layers down from the top: the store uses the session, and the session was
    // connected on the runtime. A store the test has already reset is simply null here.
    ~NetworkStack() {
        store.reset();
        session.reset();
        runtime.reset();
    }
};

// Run r1 and node n1 match the approval row put into the service at the start of the test; only
// the approval id varies.
ActionRequest decide(const std::string &approvalId) {
    return ActionRequestFactory::decideApproval("acme", "widgets", approvalId, "r1", "n1", std::nullopt,
                                                ApprovalDecisionToken::approved, std::nullopt, std::nullopt);
}

} // namespace

TEST(CloudEndToEnd, RowsEchoesRefusalsAndTeardown) {
    CloudService cloud;
    ASSERT_NE(cloud.port(), 0);
    ASSERT_TRUE(cloud.admin(
        "POST", "/__admin/rows/approvals",
        {{"approval_id", "a1"}, {"run_id", "r1"}, {"node_id", "n1"}, {"status", "pending"}, {"created_at", 1000}}));
    ASSERT_TRUE(cloud.admin("POST", "/__admin/rows/workflow_runs",
                            nlohmann::json::array({{{"run_id", "r1"}, {"status", "running"}, {"updated_at", 1}},
                                                   {{"run_id", "r2"}, {"status", "running"}, {"updated_at", 2}}})));

    NetworkStack stack(cloud.baseUrl());
    ASSERT_TRUE(stack.store);
    ASSERT_TRUE(waitUntil(
        [&] { return stack.store->approvals()->pending().size() == 1 && stack.store->runs()->rows().size() == 2; },
        std::chrono::seconds(20)));
    // Newest first: r2 has updated_at 2 and r1 has 1, the reverse of the order in which they were
    // sent.
    EXPECT_EQ(stack.store->runs()->rows().front().runId, "r2");

    // A decision resumes its caller on the echo; the decided row is published by then.
    std::optional<QuenlarkStore::CheckedWriteResult> decided;
    // Filled in by the coroutine right after its co_await, so it shows the store as the caller
    // finds it on resuming. Reading the store after the wait below could hide a row published too
    // late.
    bool pendingEmptyOnResume = false;
    // The lambda is kept in a named variable because a coroutine lambda reads its captures from
    // the lambda object, which has to live until the coroutine ends.
    auto run = [&]() -> QCoro::Task<> {
        decided = co_await stack.store->dispatchChecked(decide("a1"), std::string("approvals"));
        pendingEmptyOnResume = stack.store->approvals()->pending().empty();
    };
    run();
    ASSERT_TRUE(waitUntil([&] { return decided.has_value(); }, std::chrono::seconds(20)));
    // Two layers: the outer optional says that the caller resumed, the inner result whether the
    // write succeeded.
    ASSERT_TRUE(decided->has_value()) << decided->error().description();
    EXPECT_TRUE((*decided)->ok);
    EXPECT_TRUE(pendingEmptyOnResume);
    ASSERT_EQ(stack.store->approvals()->recentDecisions().size(), 1u);
    EXPECT_EQ(stack.store->approvals()->recentDecisions().front().status, "approved");

    // The service refuses a decision on an approval it does not know.
    std::optional<QuenlarkStore::CheckedWriteResult> refused;
    auto refuse = [&]() -> QCoro::Task<> {
        refused = co_await stack.store->dispatchChecked(decide("missing"), std::string("approvals"));
    };
    refuse();
    ASSERT_TRUE(waitUntil([&] { return refused.has_value(); }, std::chrono::seconds(20)));
    // A refusal ends the wait although an echo table was named; no echo would ever come for an
    // unknown approval.
    ASSERT_FALSE(refused->has_value());
    EXPECT_EQ(refused->error().status(), 404);

    // A write the service never answers fails when the hub goes.
    ASSERT_TRUE(cloud.admin("POST", "/__admin/faults",
                            nlohmann::json::array({{{"path", "/api/"}, {"method", "POST"}, {"action", "hold"}}})));
    // The fault set above holds POST requests under /api/, so this write gets neither an
    // acknowledgement nor an echo.
    auto held = startWrite(*stack.store, decide("a1"), std::string("approvals"));
    // A condition that never holds just runs the event loop for 200 ms, giving a write that ends
    // too early the chance to show it.
    waitUntil([] { return false; }, std::chrono::milliseconds(200));
    EXPECT_FALSE(held->done());
    // Only the store goes; the session and the runtime stay until the stack is destroyed. The
    // probe is shared with the coroutine, so the result can still be read afterwards.
    stack.store.reset();
    ASSERT_TRUE(waitUntil([&] { return held->done(); }));
    ASSERT_FALSE(held->result->has_value());
    EXPECT_EQ(held->result->error().description(), "remote session closed");
}
