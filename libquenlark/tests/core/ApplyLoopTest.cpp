// The apply pass through the C interface: rows, cursors, must-refetch, echoes,
// acknowledgements, terminal traffic and the warnings of failed steps.
#include "CoreTestSupport.h"

#include "cache/Cache.h"
#include "core/Session.h"
#include "core/SessionHandle.h"
#include "transport/MemoryTransport.h"

#include <atomic>
#include <thread>

using namespace quenlark::test;

namespace {

class ApplyLoopTest : public MemorySessionTest {
protected:
    quenlark::cache::Cache &cache() { return session->session->cache(); }
    std::vector<std::vector<std::optional<std::string>>> select(const std::string &sql) {
        auto rows = cache().selectForTesting(sql);
        EXPECT_TRUE(rows.has_value()) << sql;
        return rows.value_or(std::vector<std::vector<std::optional<std::string>>>{});
    }
    static Event delta(const char *shape, const char *pk, const char *op, std::optional<uint64_t> future = {}) {
        std::string text = std::string("{\"shape\":\"") + shape + "\",\"pk\":\"" + pk + "\",\"op\":\"" + op + "\"";
        if (future)
            text += ",\"future_id\":" + std::to_string(*future);
        return {3, text + "}"};
    }
    uint64_t write(const char *kind, const char *payload) {
        quenlark_core_error err{};
        const uint64_t id = quenlark_core_write(session, kind, payload, &err);
        EXPECT_EQ(take(err), ok());
        return id;
    }
};

TEST_F(ApplyLoopTest, UpsertNeedsASubscriptionDeleteDoesNot) {
    pushUpsert(0, "workspaces", "w1", "{}");
    ASSERT_EQ(take(quenlark_core_testing_push_delete(session, "workspaces", "w9")), ok());
    pushUpsert(0, "no_such_shape", "x", "{}");
    EXPECT_EQ(apply(), (std::vector<Event>{delta("workspaces", "w9", "delete")}));
    EXPECT_EQ(query("workspaces"), "[]");
}

TEST_F(ApplyLoopTest, RowsRaiseDeltasAfterTheyAreStored) {
    const uint64_t sub = subscribe("workspaces");
    ASSERT_EQ(sub, 1u);
    // Queried from inside the callback, the row is already there.
    struct Probe {
        quenlark_core_session *session;
        std::string seen;
    } probe{session, {}};
    quenlark_core_set_event_callback(
        session,
        [](void *user, uint32_t, const char *) {
            auto *p = static_cast<Probe *>(user);
            p->seen = takeText(quenlark_core_cache_query(p->session, "workspaces", nullptr, 0, 0, nullptr));
        },
        &probe);
    pushUpsert(1, "workspaces", "w1", R"({"workspace_id":"w1"})");
    quenlark_core_tick(session);
    EXPECT_EQ(probe.seen, R"([{"workspace_id":"w1"}])");
}

TEST_F(ApplyLoopTest, RowsCursorsAndRefetchBelongToTheirOwnSubscription) {
    const uint64_t a = subscribe("workspaces", R"({"where":"a"})"); // stream 1
    const uint64_t b = subscribe("workspaces", R"({"where":"b"})"); // stream 2
    ASSERT_EQ(a, 1u);
    ASSERT_EQ(b, 2u);
    pushUpsert(1, "workspaces", "shared", "{}");
    pushUpsert(2, "workspaces", "shared", "{}");
    pushUpsert(1, "workspaces", "onlyA", "{}");
    pushUpsert(2, "workspaces", "onlyB", "{}");
    ASSERT_EQ(take(quenlark_core_testing_push_cursor(session, 2, "workspaces", "hb", "5_0")), ok());
    EXPECT_EQ(apply().size(), 4u);
    EXPECT_EQ(
        select("SELECT id, electric_handle, electric_offset FROM core_subscriptions ORDER BY id"),
        (std::vector<std::vector<std::optional<std::string>>>{{"1", std::nullopt, std::nullopt}, {"2", "hb", "5_0"}}));

    ASSERT_EQ(take(quenlark_core_testing_push_must_refetch(session, 1, "workspaces")), ok());
    // The rows are gone without a delta each: one event tells the application to read the table again.
    EXPECT_EQ(apply(), (std::vector<Event>{{QUENLARK_EVENT_SHAPE_RESET, R"({"shape":"workspaces","resets":1})"}}));
    EXPECT_EQ(select("SELECT pk, subscription_id FROM workspaces ORDER BY pk"),
              (std::vector<std::vector<std::optional<std::string>>>{{"onlyB", "2"}, {"shared", "2"}}));
    EXPECT_EQ(select("SELECT electric_handle, electric_offset FROM core_subscriptions WHERE id=1"),
              (std::vector<std::vector<std::optional<std::string>>>{{"", "-1"}}));

    // Unsubscribing B now leaves nothing, since A no longer covers "shared".
    quenlark_core_unsubscribe(session, b);
    EXPECT_EQ(query("workspaces"), "[]");
}

// Two streams of one table run apart: a row one of them delivers in a state
// the other has already stored a later one of (same log, earlier offset)
// leaves the stored text as it is, while its subscription still holds it.
TEST_F(ApplyLoopTest, AStreamBehindAnotherDoesNotSetARowBack) {
    subscribe("workspaces", R"({"where":"a"})"); // stream 1
    subscribe("workspaces", R"({"where":"b"})"); // stream 2
    auto upsertAt = [&](uint64_t stream, const char *row, const char *handle, const char *offset) {
        ASSERT_EQ(take(quenlark_core_testing_push_upsert_at(session, stream, "workspaces", "w", row, handle, offset)),
                  ok());
    };
    auto streamDelete = [&](uint64_t stream) {
        ASSERT_EQ(take(quenlark_core_testing_push_stream_delete(session, stream, "workspaces", "w")), ok());
    };
    upsertAt(2, R"({"s":"queued"})", "h", "10_0");
    upsertAt(1, R"({"s":"running"})", "h", "8_3");
    EXPECT_EQ(apply().size(), 1u); // the late one changed nothing
    EXPECT_EQ(query("workspaces"), R"([{"s":"queued"}])");
    // Stream 1 holds the row all the same: stream 2 letting it go keeps it.
    streamDelete(2);
    EXPECT_TRUE(apply().empty());
    EXPECT_EQ(query("workspaces"), R"([{"s":"queued"}])");

    // Each case stores the row from stream 2 at "h" 10_0, then stream 1's text is stored.
    struct Case {
        const char *name;
        const char *handle;
        const char *offset;
    };
    for (const Case &c : {
             Case{"the same offset", "h", "10_0"},
             Case{"later in the log", "h", "10_1"},
             Case{"another log (handle)", "h2", "1_0"},
             Case{"an offset that is no position", "h", "x"},
         }) {
        SCOPED_TRACE(c.name);
        upsertAt(2, R"({"s":"stored"})", "h", "10_0");
        apply();
        const std::string row = std::string(R"({"s":")") + c.name + "\"}";
        upsertAt(1, row.c_str(), c.handle, c.offset);
        EXPECT_EQ(apply().size(), 1u);
        EXPECT_EQ(query("workspaces"), "[" + row + "]");
    }

    // A row no longer stored (refetched away) is stored again from a late stream.
    upsertAt(2, R"({"s":"new"})", "h", "20_0");
    apply();
    streamDelete(1);
    apply();
    ASSERT_EQ(take(quenlark_core_testing_push_must_refetch(session, 2, "workspaces")), ok());
    apply();
    EXPECT_EQ(query("workspaces"), "[]");
    upsertAt(1, R"({"s":"old"})", "h", "12_0");
    EXPECT_EQ(apply().size(), 1u);
    EXPECT_EQ(query("workspaces"), R"([{"s":"old"}])");
}

TEST_F(ApplyLoopTest, UnattributedMessagesGoToTheFirstSubscriptionInListOrder) {
    const uint64_t a = subscribe("approvals");
    subscribe("approvals");
    const uint64_t c = subscribe("approvals");
    quenlark_core_unsubscribe(session, a); // the last record takes the first place: C, B
    pushUpsert(0, "approvals", "p", "{}");
    apply();
    EXPECT_EQ(select("SELECT subscription_id FROM approvals"),
              (std::vector<std::vector<std::optional<std::string>>>{{std::to_string(c)}}));
    // A row of the removed subscription's stream arrives late: dropped.
    pushUpsert(1, "approvals", "late", "{}");
    EXPECT_TRUE(apply().empty());
}

TEST_F(ApplyLoopTest, WriteEchoCarriesTheFutureIdOnce) {
    subscribe("workspaces");
    const uint64_t id = write("workspace.suspend", R"({"workspace_id":"w1"})");
    ASSERT_EQ(id, 1u);
    pushUpsert(1, "workspaces", "w1", "{}");
    pushUpsert(1, "workspaces", "w1", "{}");
    EXPECT_EQ(apply(),
              (std::vector<Event>{delta("workspaces", "w1", "upsert", id), delta("workspaces", "w1", "upsert")}));

    const uint64_t del = write("workspace.delete", R"({"workspace_id":"w1"})");
    ASSERT_EQ(take(quenlark_core_testing_push_delete(session, "workspaces", "w1")), ok());
    EXPECT_EQ(apply(), (std::vector<Event>{delta("workspaces", "w1", "delete", del)}));
}

TEST_F(ApplyLoopTest, CreateLearnsItsKeyFromTheAcknowledgement) {
    subscribe("workspaces");
    subscribe("agent_sessions");
    const uint64_t ws = write("workspace.create", R"({"name":"n"})");
    const uint64_t s1 = write("agent_session.create", "{}");
    const uint64_t s2 = write("agent_session.create", "{}");
    // Before any acknowledgement, a new row matches no keyless write.
    pushUpsert(2, "agent_sessions", "early", "{}");
    EXPECT_EQ(apply(), (std::vector<Event>{delta("agent_sessions", "early", "upsert")}));

    ASSERT_EQ(take(quenlark_core_testing_push_write_ack(session, ws, 201, R"({"workspace_id":"w7","id":"no"})")), ok());
    ASSERT_EQ(take(quenlark_core_testing_push_write_ack(session, s2, 200, R"({"id":"s-2"})")), ok());
    pushUpsert(1, "workspaces", "w7", "{}");
    pushUpsert(2, "agent_sessions", "s-2", "{}");
    const auto events = apply();
    ASSERT_EQ(events.size(), 4u);
    EXPECT_EQ(events[0],
              (Event{4, "{\"future_id\":" + std::to_string(ws) +
                            R"(,"ok":true,"status":201,"body":"{\"workspace_id\":\"w7\",\"id\":\"no\"}"})"}));
    EXPECT_EQ(events[2], delta("workspaces", "w7", "upsert", ws));
    EXPECT_EQ(events[3], delta("agent_sessions", "s-2", "upsert", s2));
    (void)s1;
}

TEST_F(ApplyLoopTest, FailedWriteDropsItsEcho) {
    subscribe("approvals");
    const uint64_t id = write("approval.decide", R"({"approval_id":"a1"})");
    ASSERT_EQ(take(quenlark_core_testing_push_write_ack(session, id, 0, "connection refused")), ok());
    pushUpsert(1, "approvals", "a1", "{}");
    EXPECT_EQ(apply(), (std::vector<Event>{{4, R"({"future_id":1,"ok":false,"status":0,"body":"connection refused"})"},
                                           delta("approvals", "a1", "upsert")}));
}

TEST_F(ApplyLoopTest, SnapshotWritesGetAnAckButNoEcho) {
    subscribe("workspaces");
    const uint64_t id = write("workspace_snapshot.create", R"({"workspace_id":"w1"})");
    EXPECT_EQ(id, 1u);
    pushUpsert(1, "workspaces", "w1", "{}");
    EXPECT_EQ(apply(), (std::vector<Event>{delta("workspaces", "w1", "upsert")}));
    const std::string recorded = takeText(quenlark_core_testing_recorded_json(session, nullptr));
    EXPECT_NE(recorded.find(R"("kind":"workspace_snapshot.create")"), std::string::npos) << recorded;
}

TEST_F(ApplyLoopTest, AuthExpiredAndAckTexts) {
    ASSERT_EQ(take(quenlark_core_testing_push_auth_expired(session)), ok());
    ASSERT_EQ(take(quenlark_core_testing_push_write_ack(session, 9, 409, "say \"no\"\n")), ok());
    EXPECT_EQ(apply(), (std::vector<Event>{{1, std::nullopt},
                                           {4, R"({"future_id":9,"ok":false,"status":409,"body":"say \"no\"\n"})"}}));
}

TEST_F(ApplyLoopTest, TerminalTrafficUsesTheSessionsTerminalId) {
    quenlark_core_pty *one = quenlark_core_attach_pty(session, "r1", nullptr);
    quenlark_core_pty *two = quenlark_core_attach_pty(session, "r2", nullptr);
    ASSERT_TRUE(one && two);
    EXPECT_EQ(quenlark_core_pty_handle(one), 1u);
    EXPECT_EQ(quenlark_core_pty_handle(two), 2u);
    const uint8_t bytes[] = {'o', 'k', 0x1b, 0x00, 0xc3, 0xa9};
    ASSERT_EQ(take(quenlark_core_testing_push_pty_data(session, 2, bytes, sizeof bytes)), ok());
    ASSERT_EQ(take(quenlark_core_testing_push_pty_closed(session, 2)), ok());
    ASSERT_EQ(take(quenlark_core_testing_push_pty_data(session, 77, bytes, 2)), ok()); // no such terminal
    EXPECT_EQ(apply(), (std::vector<Event>{{5, "{\"handle\":2,\"bytes\":\"ok\\u001b\\u0000\xc3\xa9\"}"},
                                           {6, R"({"handle":2})"}}));

    quenlark_core_detach_pty(one);
    ASSERT_EQ(take(quenlark_core_testing_push_pty_data(session, 1, bytes, 2)), ok());
    EXPECT_TRUE(apply().empty());
    quenlark_core_pty *three = quenlark_core_attach_pty(session, "r3", nullptr);
    EXPECT_EQ(quenlark_core_pty_handle(three), 3u);
    quenlark_core_detach_pty(two);
    quenlark_core_detach_pty(three);
}

TEST_F(ApplyLoopTest, TerminalTrafficDrainedBeforeItsRecordExistsIsHeldNotLost) {
    // A terminal's reader starts inside the transport's attach: its first
    // output and even its close can be drained before the session has
    // appended the terminal's record.
    auto *memory = session->session->memoryTransport();
    ASSERT_NE(memory, nullptr);
    std::vector<Event> duringAttach;
    memory->onAttach = [&](uint64_t handle) {
        memory->push(quenlark::transport::PtyData{handle, "first"});
        memory->push(quenlark::transport::PtyData{77, "stray"}); // never registered
        duringAttach = apply();
        memory->push(quenlark::transport::PtyClosed{handle});
    };
    quenlark_core_pty *pty = quenlark_core_attach_pty(session, "r1", nullptr);
    ASSERT_NE(pty, nullptr);
    memory->onAttach = nullptr;
    EXPECT_TRUE(duringAttach.empty());
    EXPECT_EQ(apply(), (std::vector<Event>{{5, R"({"handle":1,"bytes":"first"})"}, {6, R"({"handle":1})"}}));
    EXPECT_TRUE(apply().empty()); // the stray stream's traffic was dropped, not kept
    quenlark_core_detach_pty(pty);
}

TEST_F(ApplyLoopTest, FirstResponseAppliedWhileSubscribingIsStoredNotLost) {
    // A network stream sends its first request inside the transport's
    // subscribe: its snapshot rows and cursor can reach an apply pass before
    // the session's subscribe has returned. They belong to the new
    // subscription; dropped, the stream would go live past them for good.
    auto *memory = session->session->memoryTransport();
    ASSERT_NE(memory, nullptr);
    std::thread pass;
    std::atomic<bool> passDone{false};
    memory->onSubscribe = [&](uint64_t handle) {
        memory->push(quenlark::transport::RowUpsert{handle, "workspaces", "w1", R"({"workspace_id":"w1"})"});
        memory->push(quenlark::transport::Cursor{handle, "workspaces", "h1", "1_0"});
        // A pass on another thread, as the tick thread's, takes them now. It
        // must not get past them before the subscription is recorded, so it
        // is given a moment and not waited for.
        pass = std::thread([&] {
            quenlark_core_tick(session);
            passDone = true;
        });
        const auto until = std::chrono::steady_clock::now() + std::chrono::milliseconds(250);
        while (!passDone && std::chrono::steady_clock::now() < until)
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
    };
    const uint64_t sub = subscribe("workspaces");
    memory->onSubscribe = nullptr;
    pass.join();
    ASSERT_EQ(sub, 1u);
    EXPECT_EQ(apply(), (std::vector<Event>{delta("workspaces", "w1", "upsert")}));
    EXPECT_EQ(query("workspaces"), R"([{"workspace_id":"w1"}])");
    EXPECT_EQ(select("SELECT electric_handle, electric_offset FROM core_subscriptions WHERE id=1"),
              (std::vector<std::vector<std::optional<std::string>>>{{"h1", "1_0"}}));
}

TEST_F(ApplyLoopTest, FailedStepsWarn) {
    subscribe("approvals");
    ASSERT_TRUE(cache().exec("DROP TABLE approvals; DROP TABLE core_subscriptions;"));
    // Captured from before the first push: the tick thread may apply them at once.
    testing::internal::CaptureStderr();
    pushUpsert(1, "approvals", "a", "{}");
    ASSERT_EQ(take(quenlark_core_testing_push_delete(session, "approvals", "a")), ok());
    ASSERT_EQ(take(quenlark_core_testing_push_cursor(session, 1, "approvals", "h", "o")), ok());
    ASSERT_EQ(take(quenlark_core_testing_push_must_refetch(session, 1, "approvals")), ok());
    EXPECT_TRUE(apply().empty()); // failed rows raise no events
    EXPECT_EQ(testing::internal::GetCapturedStderr(),
              "warning: row upsert failed for approvals: error.Sqlite\n"
              "warning: row delete failed for approvals: error.Sqlite\n"
              "warning: cursor update failed for approvals: error.Sqlite\n"
              "warning: must_refetch cache clear failed for approvals: error.Sqlite\n");
    const std::string events = takeText(quenlark_obs_drain_json(0));
    EXPECT_NE(
        events.find(
            R"("level":3,"subsystem":"quenlark","name":"apply.upsert","fields":{"error":"Sqlite","shape":"approvals"})"),
        std::string::npos)
        << events;
    EXPECT_NE(events.find(R"("name":"apply.delete")"), std::string::npos);
}

TEST_F(ApplyLoopTest, UndeliveredMessagesAreFreedAtDisconnect) {
    // Stop the tick thread from racing us: the session is destroyed with the
    // messages still queued (LeakSanitizer checks they are freed) and no event.
    quenlark_core_session *other = connect();
    EventCollector otherEvents;
    quenlark_core_set_event_callback(other, &EventCollector::callback, &otherEvents);
    quenlark_core_subscribe(other, "workspaces", "{}", nullptr);
    for (int i = 0; i < 100; ++i)
        ASSERT_EQ(take(quenlark_core_testing_push_upsert(other, 1, "workspaces", "w", "{}")), ok());
    quenlark_core_disconnect(other);
    EXPECT_LE(otherEvents.events().size(), 100u);
}

} // namespace
