// Subscriptions, pins, cache queries, wipe and pseudo-terminal calls through
// the C interface.
#include "CoreTestSupport.h"

#include "cache/Cache.h"
#include "core/ErrorRecord.h"
#include "core/Session.h"
#include "core/SessionHandle.h"

using namespace quenlark::test;

namespace {

class SubscriptionApiTest : public MemorySessionTest {
protected:
    size_t subscriptionRows() {
        auto rows = session->session->cache().selectForTesting("SELECT id FROM core_subscriptions");
        return rows ? rows->size() : 0;
    }
};

TEST_F(SubscriptionApiTest, UnknownShapeIsRefusedBeforeAnySql) {
    for (const char *shape : {"Approvals", "approvals;--", "", "core_subscriptions"}) {
        quenlark_core_error err{};
        EXPECT_EQ(quenlark_core_subscribe(session, shape, "{}", &err), 0u);
        EXPECT_EQ(take(err), invalid("quenlark_core_subscribe: error.UnknownShape"));
        EXPECT_EQ(takeText(quenlark_core_cache_query(session, shape, nullptr, 0, 0, &err)), "");
        EXPECT_EQ(take(err), invalid("quenlark_core_cache_query: error.UnknownShape"));
    }
    EXPECT_EQ(subscriptionRows(), 0u);
}

TEST_F(SubscriptionApiTest, HandlesCountUpAndAreNeverReused) {
    EXPECT_EQ(subscribe("workspaces"), 1u);
    EXPECT_EQ(subscribe("workspaces"), 2u); // same shape twice: two subscriptions
    EXPECT_EQ(subscriptionRows(), 2u);
    quenlark_core_unsubscribe(session, 1);
    EXPECT_EQ(subscribe("approvals"), 3u);
    EXPECT_EQ(subscriptionRows(), 2u);
}

TEST_F(SubscriptionApiTest, UnknownHandlesWarn) {
    subscribe("workspaces");
    quenlark_core_unsubscribe(session, 1);
    testing::internal::CaptureStderr();
    quenlark_core_unsubscribe(session, 1);
    quenlark_core_pin(session, 5);
    quenlark_core_unpin(session, 6);
    EXPECT_EQ(testing::internal::GetCapturedStderr(),
              "warning: quenlark_core_unsubscribe failed for handle 1: error.InvalidArgument\n"
              "warning: quenlark_core_pin failed for handle 5: error.InvalidArgument\n"
              "warning: quenlark_core_unpin failed for handle 6: error.InvalidArgument\n");
}

TEST_F(SubscriptionApiTest, QueryResults) {
    quenlark_core_error err{};
    const quenlark_core_buffer empty = quenlark_core_cache_query(session, "approvals", nullptr, 0, 0, &err);
    ASSERT_NE(empty.data, nullptr);
    EXPECT_EQ(empty.len, 2u);
    EXPECT_EQ(std::string(empty.data, empty.len + 1), std::string("[]\0", 3));
    quenlark_core_buffer_free(empty.data, empty.len);
    EXPECT_EQ(take(err), ok());

    subscribe("approvals");
    pushUpsert(1, "approvals", "a", R"({"approval_id":"a"})");
    apply();
    // The filter text is accepted and never applied.
    EXPECT_EQ(
        takeText(quenlark_core_cache_query(session, "approvals", "status = 'x'; DROP TABLE approvals", 0, 0, &err)),
        R"([{"approval_id":"a"}])");
    EXPECT_EQ(take(err), ok());
}

TEST_F(SubscriptionApiTest, NewestRowsComeBackOldestFirstCutToTheLimit) {
    subscribe("approvals");
    for (const char *pk : {"a", "b", "c", "d"})
        pushUpsert(1, "approvals", pk, (std::string(R"({"id":")") + pk + "\"}").c_str());
    apply();
    const struct {
        const char *table;
        int32_t limit;
        const char *rows;
        const char *error;
    } cases[] = {
        {"approvals", 0, R"([{"id":"a"},{"id":"b"},{"id":"c"},{"id":"d"}])", nullptr},
        {"approvals", -1, R"([{"id":"a"},{"id":"b"},{"id":"c"},{"id":"d"}])", nullptr},
        {"approvals", 2, R"([{"id":"c"},{"id":"d"}])", nullptr},
        {"approvals", 1, R"([{"id":"d"}])", nullptr},
        {"approvals", 10, R"([{"id":"a"},{"id":"b"},{"id":"c"},{"id":"d"}])", nullptr},
        {"workspaces", 5, "[]", nullptr},
        {"approvals; DROP TABLE approvals", 5, "", "quenlark_core_cache_query_newest: error.UnknownShape"},
        {"core_subscriptions", 5, "", "quenlark_core_cache_query_newest: error.UnknownShape"},
    };
    for (const auto &c : cases) {
        quenlark_core_error err{};
        EXPECT_EQ(takeText(quenlark_core_cache_query_newest(session, c.table, c.limit, &err)), c.rows)
            << c.table << " " << c.limit;
        EXPECT_EQ(take(err), c.error ? invalid(c.error) : ok()) << c.table << " " << c.limit;
    }
    // An update is applied after every row in the table: it becomes the newest,
    // even within the same millisecond, and both reads agree.
    pushUpsert(1, "approvals", "b", R"({"id":"b2"})");
    apply();
    const std::string all = query("approvals");
    quenlark_core_error err{};
    const std::string newest = takeText(quenlark_core_cache_query_newest(session, "approvals", 3, &err));
    EXPECT_EQ(take(err), ok());
    EXPECT_EQ(all, R"([{"id":"a"},{"id":"c"},{"id":"d"},{"id":"b2"}])");
    EXPECT_EQ(newest, R"([{"id":"c"},{"id":"d"},{"id":"b2"}])");
    EXPECT_EQ(takeText(quenlark_core_cache_query_newest(nullptr, "approvals", 1, &err)), "");
    EXPECT_EQ(take(err), invalid("null session"));
}

TEST_F(SubscriptionApiTest, QueryWhoseResultCannotBeCopiedFails) {
    subscribe("approvals");
    pushUpsert(1, "approvals", "a", "{}");
    apply();
    testing::internal::CaptureStderr();
    quenlark::core::failNextCopiesForTesting(1);
    quenlark_core_error err{};
    const quenlark_core_buffer rows = quenlark_core_cache_query(session, "approvals", nullptr, 0, 0, &err);
    EXPECT_EQ(rows.data, nullptr);
    EXPECT_EQ(rows.len, 0u);
    EXPECT_EQ(take(err), invalid("quenlark_core_cache_query: error.OutOfMemory"));
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "warning(quenlark_core_ffi): stringDup failed: OutOfMemory\n");
    const std::string events = takeText(quenlark_obs_drain_json(0));
    EXPECT_NE(events.find(R"("level":3,"subsystem":"quenlark","name":"stringDup","fields":{"error":"OutOfMemory"})"),
              std::string::npos)
        << events;
}

TEST_F(SubscriptionApiTest, WipeEmptiesTheCacheButKeepsSubscriptions) {
    const uint64_t sub = subscribe("workspaces");
    pushUpsert(1, "workspaces", "w", "{}");
    apply();
    EXPECT_EQ(take(quenlark_core_cache_wipe(session)), ok());
    EXPECT_EQ(subscriptionRows(), 0u);
    for (const char *table : {"agent_sessions", "agent_messages", "agent_parts", "workspaces", "workspace_sessions",
                              "approvals", "workflow_runs", "devtools_snapshots"})
        EXPECT_EQ(query(table), "[]") << table;
    testing::internal::CaptureStderr();
    quenlark_core_pin(session, sub); // the record stays: no warning
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "");
    pushUpsert(1, "workspaces", "w", R"({"again":1})"); // the stream keeps delivering
    apply();
    EXPECT_EQ(query("workspaces"), R"([{"again":1}])");
}

TEST_F(SubscriptionApiTest, PinsAreStored) {
    const uint64_t sub = subscribe("workspaces");
    quenlark_core_pin(session, sub);
    auto pinned = session->session->cache().selectForTesting("SELECT pinned FROM core_subscriptions");
    EXPECT_EQ((*pinned)[0][0], "1");
    quenlark_core_unpin(session, sub);
    pinned = session->session->cache().selectForTesting("SELECT pinned FROM core_subscriptions");
    EXPECT_EQ((*pinned)[0][0], "0");
}

TEST_F(SubscriptionApiTest, PtyCallsReachTheTransport) {
    quenlark_core_error err{};
    quenlark_core_pty *pty = quenlark_core_attach_pty(session, nullptr, &err); // null id: empty text
    ASSERT_NE(pty, nullptr);
    EXPECT_EQ(take(err), ok());
    EXPECT_EQ(quenlark_core_pty_handle(nullptr), 0u);
    const uint8_t bytes[] = {'l', 's', '\n'};
    EXPECT_EQ(take(quenlark_core_pty_write(pty, bytes, 0)), ok()); // zero bytes still reach the transport
    EXPECT_EQ(take(quenlark_core_pty_write(pty, bytes, 3)), ok());
    EXPECT_EQ(take(quenlark_core_pty_write(pty, nullptr, 0)), invalid("null bytes"));
    EXPECT_EQ(take(quenlark_core_pty_write(nullptr, bytes, 1)), invalid("null handle"));
    EXPECT_EQ(take(quenlark_core_pty_resize(pty, 0, 0)), ok());
    EXPECT_EQ(take(quenlark_core_pty_resize(nullptr, 1, 1)), invalid("null handle"));
    EXPECT_EQ(takeText(quenlark_core_testing_recorded_json(session, nullptr)),
              R"({"writes":[],"pty_writes":[{"handle":1,"bytes":""},{"handle":1,"bytes":"ls\n"}],)"
              R"("resizes":[{"handle":1,"cols":0,"rows":0}]})");
    quenlark_core_detach_pty(pty);
    quenlark_core_detach_pty(nullptr);
}

TEST_F(SubscriptionApiTest, TestingCallsNeedAMemoryTransport) {
    EXPECT_EQ(take(quenlark_core_testing_push_auth_expired(nullptr)), invalid("null session"));
    quenlark_core_session *other = connect();
    quenlark_core_pty *pty = quenlark_core_attach_pty(other, "r", nullptr);
    quenlark_core_disconnect(other);
    EXPECT_EQ(take(quenlark_core_testing_push_auth_expired(other)), invalid("session closed"));
    quenlark_core_detach_pty(pty);
}

} // namespace
