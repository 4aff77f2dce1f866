// The hub and its stores over the real core library on its memory transport:
// pushed rows reach the stores in order, writes resume on the core's
// acknowledgement and echo, refused writes fail, teardown fails a pending
// write; and the session lifecycle's start and credentials.
#include "BridgeTestSupport.h"
#include "bridge/ActionRequestFactory.h"
#include "bridge/QuenlarkRuntime.h"
#include "bridge/QuenlarkSessionLifecycle.h"
#include "bridge/RuntimeSession.h"

#include <quenlark_core.h>
#include <quenlark_core_testing.h>

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <cstdlib>

using namespace Quenlark;

namespace {

// The real runtime, session and store, with the core's testing functions in place of a server: a
// test pushes rows and acknowledgements itself and reads back the writes the core has recorded.
struct CoreStack {
    std::shared_ptr<QuenlarkRuntime> runtime;
    std::shared_ptr<RuntimeSession> session;
    std::unique_ptr<QuenlarkStore> store;

    explicit CoreStack(std::chrono::milliseconds echoTimeout = QuenlarkStore::defaultEchoTimeout) {
        runtime = *QuenlarkRuntime::create([] { return std::optional<QuenlarkCredentials>{}; });
        // Has to come before the connect below, so that the session is opened on the memory
        // transport and nothing needs to listen at the configured address.
        quenlark_core_use_memory_transport(runtime->handle());
        EngineConfig config{"default", "http://127.0.0.1:9", std::nullopt, std::nullopt, std::nullopt, 64};
        session = *RuntimeSession::connect(*runtime, config);
        store = std::make_unique<QuenlarkStore>(session, echoTimeout);
    }
    // The store goes first, while its session still exists. The teardown test depends on this
    // destructor to fail its pending write.
    ~CoreStack() {
        store.reset();
        session.reset();
        runtime.reset();
    }
    quenlark_core_session *raw() const { return session->raw(); }
    void upsert(const char *shape, const std::string &pk, const nlohmann::json &row) {
        // An ASSERT leaves only this helper, not the calling test, which then goes on and usually
        // fails at its next wait.
        ASSERT_EQ(quenlark_core_testing_push_upsert(raw(), 0, shape, pk.c_str(), row.dump().c_str()).code, 0);
    }
    void writeAck(std::uint64_t futureId, std::uint16_t status, const char *body) {
        // Answers one particular write: `futureId` is the id the core gave it, taken from
        // recordedFutureId.
        ASSERT_EQ(quenlark_core_testing_push_write_ack(raw(), futureId, status, body).code, 0);
    }
    // The future id of the n-th recorded write (n from 0), once the transport has it.
    std::optional<std::uint64_t> recordedFutureId(std::size_t n) {
        quenlark_core_error error{0, nullptr};
        quenlark_core_buffer buffer = quenlark_core_testing_recorded_json(raw(), &error);
        // The text is copied out before the buffer is freed. A null buffer becomes an empty object
        // and so ends as "not recorded yet".
        std::string text = buffer.data ? std::string(buffer.data, buffer.len) : "{}";
        quenlark_core_buffer_free(buffer.data, buffer.len);
        quenlark_core_error_free(error);
        // Parsing without exceptions turns bad text into a discarded value, which is not an object
        // and gives nullopt below.
        const auto json = nlohmann::json::parse(text, nullptr, false);
        // With one write recorded, n = 0 finds it and n = 1 gives nullopt, so callers can poll
        // until the write they want has arrived.
        if (!json.is_object() || !json.contains("writes") || json["writes"].size() <= n)
            return std::nullopt;
        return json["writes"][n]["future_id"].get<std::uint64_t>();
    }
};

ActionRequest approvalDecision(const std::string &approvalId) {
    return ActionRequestFactory::decideApproval("o", "r", approvalId, "run1", "n1", std::nullopt,
                                                ApprovalDecisionToken::approved, std::nullopt, std::nullopt);
}

// A token source whose answers the test changes between reads by setting the two fields; both
// start out absent.
class FixedTokenSource final : public StoreTokenSource {
public:
    std::optional<std::string> bearer;
    std::optional<std::chrono::system_clock::time_point> expiry;
    std::optional<std::string> currentBearer() override { return bearer; }
    std::optional<std::chrono::system_clock::time_point> currentExpiry() override { return expiry; }
};

} // namespace

TEST(CoreIntegration, PushedRowsReachEachStoreInOrder) {
    CoreStack stack;
    for (int i = 1; i <= 3; ++i)
        stack.upsert("workflow_runs", "r" + std::to_string(i),
                     {{"run_id", "r" + std::to_string(i)}, {"status", "running"}, {"updated_at", i * 1000}});
    stack.upsert("approvals", "a1", {{"approval_id", "a1"}, {"run_id", "r1"}, {"node_id", "n"}, {"status", "pending"}});
    stack.upsert("workspaces", "w1", {{"workspace_id", "w1"}, {"name", "dev"}, {"status", "ready"}});
    stack.upsert("agent_sessions", "s1", {{"session_id", "s1"}});
    // Waits for the four stores together, so the test does not rely on which table is published
    // first.
    ASSERT_TRUE(waitUntil([&] {
        return stack.store->runs()->rows().size() == 3 && stack.store->approvals()->pending().size() == 1 &&
               stack.store->workspaces()->workspaces().size() == 1 &&
               stack.store->agentSessions()->sessions().size() == 1;
    }));
    const auto &runs = stack.store->runs()->rows();
    // The runs were pushed with updated_at 1000, 2000 and 3000, so r3 leads and r1 is last.
    EXPECT_EQ(runs[0].runId, "r3");
    EXPECT_EQ(runs[2].runId, "r1");

    // An update moves the run to the top; a delete takes it out.
    stack.upsert("workflow_runs", "r1", {{"run_id", "r1"}, {"status", "finished"}, {"updated_at", 9000}});
    // 9000 is above r3's 3000, so the same key moves from last to first instead of adding a fourth
    // row.
    ASSERT_TRUE(waitUntil([&] { return stack.store->runs()->rows().front().runId == "r1"; }));
    EXPECT_EQ(stack.store->runs()->rows().front().status, "finished");
    ASSERT_EQ(quenlark_core_testing_push_delete(stack.raw(), "workflow_runs", "r2").code, 0);
    ASSERT_TRUE(waitUntil([&] { return stack.store->runs()->rows().size() == 2; }));
}

// Two ways for a write to finish: without an echo table the acknowledgement is enough, with one
// the caller also waits for a row of that table.
TEST(CoreIntegration, WriteResumesOnAcknowledgementAndOnEcho) {
    CoreStack stack;
    stack.upsert("approvals", "a1", {{"approval_id", "a1"}, {"run_id", "r1"}, {"node_id", "n"}, {"status", "pending"}});
    ASSERT_TRUE(waitUntil([&] { return stack.store->approvals()->pending().size() == 1; }));

    // Acknowledgement only.
    auto plain =
        startWrite(*stack.store, ActionRequestFactory::createWorkspaceSnapshot("o", "r", "w1", "snap"), std::nullopt);
    std::optional<std::uint64_t> first;
    // The assignment inside the condition repeats the lookup on each poll and leaves the id that
    // was found in `first`.
    ASSERT_TRUE(waitUntil([&] { return (first = stack.recordedFutureId(0)).has_value(); }));
    stack.writeAck(*first, 200, "{}");
    ASSERT_TRUE(waitUntil([&] { return plain->done(); }));
    ASSERT_TRUE(plain->result->has_value());
    // The first star opens the optional, the second the successful result. The text carries the
    // write's future id although the acknowledgement body was an empty object.
    EXPECT_EQ(nlohmann::json::parse(**plain->result)["future_id"], *first);

    // Acknowledgement then echo: the caller resumes only with the echo, and
    // the decided row is already published when it does.
    auto echoed = startWrite(*stack.store, approvalDecision("a1"), std::string("approvals"));
    std::optional<std::uint64_t> second;
    // Index 1, because the recorded list still holds the snapshot write at index 0.
    ASSERT_TRUE(waitUntil([&] { return (second = stack.recordedFutureId(1)).has_value(); }));
    stack.writeAck(*second, 200, "{}");
    // Runs events for 100 ms after the acknowledgement, so that a caller resumed without its echo
    // would be noticed by the next check.
    waitUntil([] { return false; }, std::chrono::milliseconds(100));
    EXPECT_FALSE(echoed->done());
    // The echo is an ordinary row update under the same key; its new status also takes a1 out of
    // pending and into the recent decisions.
    stack.upsert(
        "approvals", "a1",
        {{"approval_id", "a1"}, {"run_id", "r1"}, {"node_id", "n"}, {"status", "approved"}, {"decided_at", 5}});
    ASSERT_TRUE(waitUntil([&] { return echoed->done(); }));
    ASSERT_TRUE(echoed->result->has_value());
    // Checked without another wait, since the row has to be published by the time the caller
    // resumes.
    EXPECT_TRUE(stack.store->approvals()->pending().empty());
    EXPECT_EQ(stack.store->approvals()->recentDecisions().size(), 1u);
}

TEST(CoreIntegration, RefusedWriteFailsAndTeardownFailsAPendingWrite) {
    // Held by pointer so that the test can destroy the whole stack while a write is still pending.
    auto stack = std::make_unique<CoreStack>();
    std::optional<QuenlarkStore::CheckedWriteResult> refused;
    auto run = [&]() -> QCoro::Task<> {
        refused = co_await stack->store->dispatchChecked(approvalDecision("a9"), std::string("approvals"));
    };
    run();
    std::optional<std::uint64_t> id;
    ASSERT_TRUE(waitUntil([&] { return (id = stack->recordedFutureId(0)).has_value(); }));
    // The refusal alone ends the write: no row is pushed, although the caller named an echo table.
    // Status and body reach the error unchanged.
    stack->writeAck(*id, 409, "conflict");
    ASSERT_TRUE(waitUntil([&] { return refused.has_value(); }));
    ASSERT_FALSE(refused->has_value());
    EXPECT_EQ(refused->error().status(), 409);
    EXPECT_EQ(refused->error().body(), "conflict");

    auto pending = startWrite(*stack->store, approvalDecision("a9"), std::string("approvals"));
    // Waits until the transport has the second write, so that the teardown meets one that is
    // really under way. It is never acknowledged.
    ASSERT_TRUE(waitUntil([&] { return stack->recordedFutureId(1).has_value(); }));
    stack.reset();
    // The probe does not belong to the stack, so it can be read after the reset; the pending
    // caller must resume with an error and not be left suspended.
    ASSERT_TRUE(waitUntil([&] { return pending->done(); }));
    ASSERT_FALSE(pending->result->has_value());
    EXPECT_EQ(pending->result->error().description(), "remote session closed");
}

TEST(QuenlarkSessionLifecycle, StartFailsWithTheCoreErrorWhenRemoteModeIsOff) {
    auto source = std::make_shared<FixedTokenSource>();
    setenv("QUENLARK_REMOTE_SANDBOX_ENABLED", "0", 1);
    auto lifecycle =
        QuenlarkSessionLifecycle::start(source, EngineConfig{"default", "http://127.0.0.1:9", {}, {}, {}, 512});
    // Switched back before the assertions, because the variable belongs to the whole process and a
    // failing ASSERT would otherwise leave remote mode off for later tests.
    setenv("QUENLARK_REMOTE_SANDBOX_ENABLED", "1", 1);
    ASSERT_FALSE(lifecycle.has_value());
    EXPECT_EQ(lifecycle.error().code, 3);
}

// Goes through the source's states in turn: no bearer, an empty one, a bearer with an expiry, and
// a source that no longer exists. Only the third gives credentials.
TEST(QuenlarkSessionLifecycle, CredentialsComeFromTheSourceWithoutRefreshToken) {
    auto source = std::make_shared<FixedTokenSource>();
    std::weak_ptr<StoreTokenSource> weak = source;
    EXPECT_FALSE(QuenlarkSessionLifecycle::readCredentials(weak).has_value());
    source->bearer = "";
    EXPECT_FALSE(QuenlarkSessionLifecycle::readCredentials(weak).has_value());
    source->bearer = "tok";
    source->expiry = std::chrono::system_clock::time_point(std::chrono::seconds(42));
    auto credentials = QuenlarkSessionLifecycle::readCredentials(weak);
    ASSERT_TRUE(credentials.has_value());
    EXPECT_EQ(credentials->bearer, "tok");
    // The expiry is passed on as it is, here 42 seconds after the epoch; a time long past does not
    // make the read fail.
    EXPECT_EQ(credentials->expiresAt, source->expiry);
    EXPECT_FALSE(credentials->refreshToken.has_value());
    // Drops the only owner, so the weak pointer can no longer be locked and the read gives no
    // credentials.
    source.reset();
    EXPECT_FALSE(QuenlarkSessionLifecycle::readCredentials(weak).has_value());
}
