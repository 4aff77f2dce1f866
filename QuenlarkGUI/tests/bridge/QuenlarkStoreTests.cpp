// The store hub over a scripted session: events refresh the right stores,
// writes resume on their acknowledgement and, when asked, on their echo in
// every arrival order, and no write waits for ever.
#include "BridgeTestSupport.h"
#include "bridge/ActionRequestFactory.h"
#include "bridge/QuenlarkStore.h"
#include "bridge/SerialQueue.h"

#include <QSignalSpy>

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

using namespace Quenlark;

namespace {

// The body travels as a JSON string, not as a nested object: the default puts the two characters
// {} into the text.
std::string ack(std::uint64_t id, bool ok, int status = 200, const std::string &body = "{}") {
    return nlohmann::json{{"future_id", id}, {"ok", ok}, {"status", status}, {"body", body}}.dump();
}

// The future_id ties a delta to the write that caused it. Without one the key is left out, and the
// delta is an ordinary change.
std::string delta(const std::string &shape, const std::string &pk,
                  std::optional<std::uint64_t> futureId = std::nullopt) {
    nlohmann::json json = {{"shape", shape}, {"pk", pk}, {"op", "upsert"}};
    if (futureId)
        json["future_id"] = *futureId;
    return json.dump();
}

// The tests share this one approval decision; what tells their writes apart is the future id that
// the session hands out.
ActionRequest decide() {
    return ActionRequestFactory::decideApproval("o", "r", "a1", "run1", "n1", std::nullopt,
                                                ApprovalDecisionToken::approved, std::nullopt, std::nullopt);
}

// A store over a fresh scripted session. The session is declared first because the constructor
// passes it to the store.
struct Hub {
    std::shared_ptr<FakeStoreSession> session = std::make_shared<FakeStoreSession>();
    std::unique_ptr<QuenlarkStore> store;
    explicit Hub(std::chrono::milliseconds echoTimeout = QuenlarkStore::defaultEchoTimeout) {
        // Set before any write, so that a hub's first write gets id 100 and its second 101; the
        // tests write these ids into their acknowledgements.
        session->setNextFutureId(100);
        store = std::make_unique<QuenlarkStore>(session, echoTimeout);
    }
};

// Settles briefly: long enough for the event queue and main thread to run.
void settle() {
    // The condition is false on purpose, so the wait lasts its full 50 ms. A plain sleep would
    // keep the main thread from running its queued work meanwhile.
    waitUntil([] { return false; }, std::chrono::milliseconds(50));
}

// A write that should have resumed is waited for; one that should not is
// given a moment to (wrongly) resume first.
bool resumedAsExpected(const WriteProbe &probe, bool expected) {
    if (expected)
        return waitUntil([&] { return probe.done(); });
    settle();
    return !probe.done();
}

} // namespace

// The exact list pins down the order, the handles and the pins: of the four baseline shapes,
// approvals and workspaces are pinned, each right after its own subscription.
TEST(QuenlarkStore, BaselineSubscriptionsInOrderWithPins) {
    Hub hub;
    const auto calls = hub.session->calls();
    // Agent sessions subscribe during construction (handles 1 to 3), then the baseline.
    const std::vector<std::string> expected = {"subscribe agent_sessions {} -> 1",
                                               "subscribe agent_messages {} -> 2",
                                               "subscribe agent_parts {} -> 3",
                                               "subscribe approvals {} -> 4",
                                               "pin 4",
                                               "subscribe workflow_runs {} -> 5",
                                               "subscribe workspaces {} -> 6",
                                               "pin 6",
                                               "subscribe workspace_sessions {} -> 7"};
    EXPECT_EQ(calls, expected);
    // The handles in the call list must also be the ones that the stores keep.
    EXPECT_EQ(hub.store->approvals()->subscriptionHandle.load(), 4u);
    EXPECT_EQ(hub.store->workspaces()->sessionsSubscriptionHandle.load(), 7u);
}

TEST(QuenlarkStore, BaselineStopsAtTheFirstFailure) {
    SystemLogCapture log;
    // The failure has to be scripted before the store is constructed, so this test cannot use Hub,
    // which creates its store at once.
    auto session = std::make_shared<FakeStoreSession>();
    session->failSubscribe("workflow_runs", QuenlarkRuntimeError{1, "quenlark_core_subscribe: Closed"});
    QuenlarkStore store(session);
    // The subscription made before the failure keeps its handle and is not rolled back; the failed
    // one and the two after it stay at 0.
    EXPECT_NE(store.approvals()->subscriptionHandle.load(), 0u);
    EXPECT_EQ(store.runs()->subscriptionHandle.load(), 0u);
    EXPECT_EQ(store.workspaces()->subscriptionHandle.load(), 0u);
    EXPECT_EQ(store.workspaces()->sessionsSubscriptionHandle.load(), 0u);
    EXPECT_EQ(log.lines(), std::vector<std::string>{"[QuenlarkStore] baseline subscribe failed: "
                                                    "QuenlarkRuntimeError(code=1): quenlark_core_subscribe: Closed"});
}

TEST(QuenlarkStore, ShapeDeltasRefreshTheStoreOfTheirShape) {
    Hub hub;
    struct Case {
        const char *shape;
        const char *table;
    };
    // The second column is the table whose query count reveals the refresh. WorkspacesStore and
    // AgentSessionsStore read their tables together, so a delta for workspace_sessions shows up as
    // a query of workspaces, and one for agent_parts as a query of agent_sessions.
    const Case cases[] = {{"workflow_runs", "workflow_runs"},
                          {"approvals", "approvals"},
                          {"workspace_sessions", "workspaces"},
                          {"agent_parts", "agent_sessions"},
                          {"devtools_snapshots", "devtools_snapshots"}};
    for (const auto &c : cases) {
        // The stores may have read their tables already, so the count is compared with its value
        // just before the event.
        const int before = hub.session->queryCount(c.table);
        hub.session->raise(3, delta(c.shape, "k"));
        EXPECT_TRUE(waitUntil([&] { return hub.session->queryCount(c.table) == before + 1; })) << c.shape;
    }
    const std::uint64_t refreshes = hub.store->eventRefreshCount();
    // An unknown shape, text that is not JSON, a shape of the wrong type and a null payload must
    // all pass without a refresh. Nothing signals that an event was ignored, hence the short wait
    // before the count is compared.
    hub.session->raise(3, delta("unknown_shape", "k"));
    hub.session->raise(3, "not json");
    hub.session->raise(3, R"({"shape":7})");
    hub.session->raise(3, nullptr);
    settle();
    EXPECT_EQ(hub.store->eventRefreshCount(), refreshes);

    // Follows one delta all the way: the event leads to a read, and the row it finds is published.
    hub.session->setTable("workflow_runs", R"([{"run_id":"r1","status":"running"}])");
    hub.session->raise(3, delta("workflow_runs", "r1"));
    EXPECT_TRUE(waitUntil([&] { return hub.store->runs()->rows().size() == 1; }));
}

// The service started a shape over: its rows left the cache without a delta
// each, so the store reads the table again (a row the new shape no longer
// holds goes). Starts over in a row are announced as a failing sync from the
// second on, and the shape being in step again is announced too.
TEST(QuenlarkStore, AResetReReadsTheShapesStoreAndRepeatedOnesAreAnnounced) {
    Hub hub;
    QSignalSpy failed(hub.store.get(), &QuenlarkStore::syncFailed);
    QSignalSpy recovered(hub.store.get(), &QuenlarkStore::syncRecovered);
    hub.session->setTable("workflow_runs", R"([{"run_id":"r1","status":"running"}])");
    hub.session->raise(3, delta("workflow_runs", "r1"));
    ASSERT_TRUE(waitUntil([&] { return hub.store->runs()->rows().size() == 1; }));

    // The table is emptied without a delta for r1, so the row can disappear only if the reset
    // makes the store read again.
    hub.session->setTable("workflow_runs", "[]");
    hub.session->raise(8, R"({"shape":"workflow_runs","resets":1})");
    EXPECT_TRUE(waitUntil([&] { return hub.store->runs()->rows().empty(); })) << "the gone row is still shown";
    // Gives a signal raised by mistake the time to arrive; checking for zero at once could miss
    // it.
    settle();
    EXPECT_EQ(failed.count(), 0) << "one start over is the protocol's ordinary course";

    hub.session->raise(8, R"({"shape":"workflow_runs","resets":2})");
    ASSERT_TRUE(waitUntil([&] { return failed.count() == 1; }));
    // The signal carries the shape first and then a readable reason that includes the number of
    // resets.
    EXPECT_EQ(failed.at(0).at(0).toString(), u"workflow_runs"_qs);
    EXPECT_EQ(failed.at(0).at(1).toString(),
              u"workflow_runs: the service keeps starting it over (2 times in a row)"_qs);
    hub.session->raise(9, R"({"shape":"workflow_runs"})");
    ASSERT_TRUE(waitUntil([&] { return recovered.count() == 1; }));
    EXPECT_EQ(recovered.at(0).at(0).toString(), u"workflow_runs"_qs);
}

TEST(QuenlarkStore, ReconnectAnnouncesThenRefreshesAllFiveAndAuthExpiredIsAnnounced) {
    Hub hub;
    QSignalSpy reconnected(hub.store.get(), &QuenlarkStore::reconnected);
    QSignalSpy expired(hub.store.get(), &QuenlarkStore::authExpired);
    const int runs = hub.session->queryCount("workflow_runs");
    const int devtools = hub.session->queryCount("devtools_snapshots");
    hub.session->raise(2, nullptr);
    hub.session->raise(1, nullptr);
    EXPECT_TRUE(waitUntil([&] { return reconnected.count() == 1 && expired.count() == 1; }));
    // The wait is on devtools_snapshots, and the runs count is then checked without waiting, so
    // this relies on the runs being refreshed before the snapshots.
    EXPECT_TRUE(waitUntil([&] { return hub.session->queryCount("devtools_snapshots") == devtools + 1; }));
    EXPECT_EQ(hub.session->queryCount("workflow_runs"), runs + 1);
}

TEST(QuenlarkStore, StateChangedIsLoggedPlainly) {
    SystemLogCapture log;
    Hub hub;
    hub.session->raise(99, nullptr);
    hub.session->raise(0, "hello");
    EXPECT_TRUE(waitUntil([&] { return log.lines().size() == 2; }));
    // An event without a payload is logged as "?", and one with a payload as its text; the log
    // lines keep the order of the events.
    EXPECT_EQ(log.lines(), (std::vector<std::string>{"[QuenlarkStore] state: ?", "[QuenlarkStore] state: hello"}));
}

TEST(QuenlarkStore, WriteResolutionInEveryArrivalOrder) {
    // The early steps raise the same events as Ack and Echo. The name says that they arrive before
    // the write is registered, so the store has to keep them until then.
    enum Step { EarlyAck, EarlyEcho, Register, Ack, Echo, OtherEcho };
    struct Case {
        const char *name;
        std::vector<Step> steps;
        std::optional<std::string> table;
        bool ackOk;
        // After which step (index) the caller must have resumed; -1: never.
        int resumedAfter;
    };
    // Without a table the acknowledgement is enough. With one, an accepted write needs its
    // acknowledgement and an echo from that table, in either order. A refused write resumes on the
    // acknowledgement alone, and an echo from another table does not count even with the right id.
    const Case cases[] = {
        {"ack only", {Register, Ack}, std::nullopt, true, 1},
        {"ack then echo", {Register, Ack, Echo}, "approvals", true, 2},
        {"echo then ack", {Register, Echo, Ack}, "approvals", true, 2},
        {"early ack, no table", {EarlyAck, Register}, std::nullopt, true, 1},
        {"early ack, then echo", {EarlyAck, Register, Echo}, "approvals", true, 2},
        {"early echo, then ack", {EarlyEcho, Register, Ack}, "approvals", true, 2},
        {"early echo and ack", {EarlyEcho, EarlyAck, Register}, "approvals", true, 2},
        {"refused ack skips the echo", {Register, Ack}, "approvals", false, 1},
        {"early refused ack", {EarlyAck, Register}, "approvals", false, 1},
        {"echo of another table", {Register, Ack, OtherEcho}, "approvals", true, -1},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        Hub hub;
        // The id that Hub's session will give to the first write. Early events have to name it
        // before the write exists.
        const std::uint64_t id = 100;
        std::shared_ptr<WriteProbe> probe;
        const int otherBefore = hub.session->queryCount("workflow_runs");
        for (std::size_t i = 0; i < c.steps.size(); ++i) {
            switch (c.steps[i]) {
            case EarlyAck:
            case Ack: hub.session->raise(4, ack(id, c.ackOk, c.ackOk ? 200 : 409, "nope")); break;
            case EarlyEcho:
            case Echo: hub.session->raise(3, delta("approvals", "a1", id)); break;
            case OtherEcho: hub.session->raise(3, delta("workflow_runs", "a1", id)); break;
            case Register: probe = startWrite(*hub.store, decide(), c.table); break;
            }
            // Before registration there is no caller to check. Settling lets the early event be
            // handled first, so that it does not race with the Register step.
            if (!probe) {
                settle();
                continue;
            }
            // In "echo then ack" the value is 2, so the caller must still wait after steps 0 and 1
            // and be done after step 2. With -1 it must still wait after every step.
            const bool shouldBeDone = c.resumedAfter >= 0 && static_cast<int>(i) >= c.resumedAfter;
            EXPECT_TRUE(resumedAsExpected(*probe, shouldBeDone)) << "after step " << i;
        }
        ASSERT_TRUE(probe);
        // This write is still waiting and has no result to read, so the check is on the store of
        // the echoed table instead.
        if (c.resumedAfter < 0) {
            EXPECT_EQ(hub.session->queryCount("workflow_runs"), otherBefore + 1)
                << "the other table's store still refreshes";
            continue;
        }
        ASSERT_TRUE(probe->result->has_value());
        const auto resumedWith = nlohmann::json::parse(**probe->result);
        // The caller resumes with the content of the acknowledgement, even when the echo came
        // last.
        EXPECT_EQ(resumedWith["future_id"], id);
        EXPECT_EQ(resumedWith["ok"], c.ackOk);
        EXPECT_EQ(hub.store->pendingWriteCount(), 0u);
    }
}

// Each write asks for an echo that is not sent, which makes the reading of "ok" visible: read as
// true the caller keeps waiting, read as false it resumes at once.
TEST(QuenlarkStore, AcknowledgementFieldsAreReadLeniently) {
    struct Case {
        const char *name;
        std::string ackText;
        bool waitsForEcho; // ok read as true
        bool matches;
    };
    // For "ok", true and the number 1 count as true, while a missing value or the text "true"
    // counts as false. A future id may be text, so "+100" matches 100, but a negative or empty one
    // matches no write.
    const Case cases[] = {
        {"ok true", R"({"future_id":100,"ok":true,"status":200,"body":""})", true, true},
        {"ok missing", R"({"future_id":100,"status":200,"body":""})", false, true},
        {"ok as text", R"({"future_id":100,"ok":"true","status":200,"body":""})", false, true},
        {"ok as number", R"({"future_id":100,"ok":1,"status":200,"body":""})", true, true},
        {"future id as text", R"({"future_id":"+100","ok":true})", true, true},
        {"negative future id", R"({"future_id":-100,"ok":true})", false, false},
        {"empty future id", R"({"future_id":"","ok":true})", false, false},
        {"not utf-8 body", "{\"future_id\":100,\"ok\":false,\"status\":500,\"body\":\"bad \xff\"}", false, true},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        Hub hub;
        auto probe = startWrite(*hub.store, decide(), std::string("approvals"));
        hub.session->raise(4, c.ackText);
        // A caller that still waits can mean two things, an id that matched nothing or an accepted
        // write waiting for its echo; the table tells which is expected.
        EXPECT_TRUE(resumedAsExpected(*probe, c.matches && !c.waitsForEcho));
        if (probe->done()) {
            ASSERT_TRUE(probe->result->has_value());
            // The \xff byte is not valid UTF-8, and accept() rejects such text, so the result must
            // have been made valid before it reached the caller.
            EXPECT_TRUE(nlohmann::json::accept(**probe->result));
        }
    }
}

TEST(QuenlarkStore, EchoWaitIsBoundedAndSkippedWithoutALiveSubscription) {
    // Long enough for the 50 ms check below to find the write still waiting, and short enough for
    // the bound to run out within the test.
    Hub hub(std::chrono::milliseconds(500));
    auto probe = startWrite(*hub.store, decide(), std::string("approvals"));
    hub.session->raise(4, ack(100, true));
    EXPECT_TRUE(resumedAsExpected(*probe, false));
    EXPECT_TRUE(waitUntil([&] { return probe->done(); }, std::chrono::seconds(3)))
        << "resumes with the acknowledgement after the bound";
    // Running out of time for the echo is not an error, because the service has already
    // acknowledged the write.
    EXPECT_TRUE(probe->result->has_value());

    // devtools_snapshots has no scope followed: nothing will echo, so no wait
    // (well within this hub's 10 s bound).
    Hub patient;
    auto unfollowed = startWrite(*patient.store, decide(), std::string("devtools_snapshots"));
    patient.session->raise(4, ack(100, true));
    EXPECT_TRUE(waitUntil([&] { return unfollowed->done(); }, std::chrono::seconds(5)));
}

TEST(QuenlarkStore, TeardownAndWipeFailPendingWrites) {
    {
        Hub hub;
        auto probe = startWrite(*hub.store, decide(), std::string("approvals"));
        hub.session->raise(4, ack(100, true));
        // Lets the acknowledgement be handled, so that the store is destroyed while the write
        // waits for its echo alone.
        settle();
        ASSERT_FALSE(probe->done());
        hub.store.reset();
        ASSERT_TRUE(waitUntil([&] { return probe->done(); }));
        // Even an acknowledged write ends in an error when the store goes before its echo arrives.
        ASSERT_FALSE(probe->result->has_value());
        EXPECT_EQ(probe->result->error().description(), "remote session closed");
        EXPECT_FALSE(hub.session->hasPrimaryHandler());
        hub.session->raise(4, ack(100, true)); // late events reach nothing
    }
    {
        SystemLogCapture log;
        Hub hub;
        hub.session->setTable("workflow_runs", R"([{"run_id":"r1","status":"running"}])");
        // A refresh on the main thread publishes before it returns, so the row is checked without
        // waiting.
        hub.store->runs()->refresh();
        ASSERT_EQ(hub.store->runs()->rows().size(), 1u);
        // This write has neither an acknowledgement nor a table, so the wipe is what ends it.
        auto probe = startWrite(*hub.store, decide(), std::nullopt);
        hub.session->failWipe(QuenlarkRuntimeError{1, "cache_wipe: Busy"});
        hub.store->wipeCache();
        EXPECT_TRUE(hub.store->runs()->rows().empty()) << "stores empty even when the core's wipe fails";
        EXPECT_EQ(log.lines(),
                  std::vector<std::string>{
                      "[QuenlarkStore] cache wipe failed: QuenlarkRuntimeError(code=1): cache_wipe: Busy"});
        ASSERT_TRUE(waitUntil([&] { return probe->done(); }));
        // A wipe ends the waiting write with the same kind of error as a closed session, although
        // the store itself lives on.
        EXPECT_EQ(probe->result->error().kind(), StoreWriteError::Kind::sessionClosed);
        EXPECT_EQ(hub.store->pendingWriteCount(), 0u);
    }
}

TEST(QuenlarkStore, CheckedDispatchFailsRefusedAndUnsubmittedWrites) {
    Hub hub;
    std::optional<QuenlarkStore::CheckedWriteResult> refused;
    // The coroutine starts at once and runs until it has to wait; out stays empty until the result
    // is there. The captures live in the lambda object, not in the coroutine, so run must stay a
    // named variable that outlives the writes.
    auto run = [&](std::optional<QuenlarkStore::CheckedWriteResult> &out) -> QCoro::Task<> {
        out = co_await hub.store->dispatchChecked(decide(), std::nullopt);
    };
    run(refused);
    // The checked dispatch turns a refusal into an error that keeps the status and the body,
    // whereas the writes above get the refused acknowledgement back as a value.
    hub.session->raise(4, ack(100, false, 403, "forbidden"));
    ASSERT_TRUE(waitUntil([&] { return refused.has_value(); }));
    ASSERT_FALSE(refused->has_value());
    EXPECT_EQ(refused->error().kind(), StoreWriteError::Kind::refused);
    EXPECT_EQ(refused->error().status(), 403);
    EXPECT_EQ(refused->error().description(), "remote write refused (status 403): forbidden");

    std::optional<QuenlarkStore::CheckedWriteResult> accepted;
    run(accepted);
    // The second write of this hub has id 101. Its status and body reach the caller unchanged.
    hub.session->raise(4, ack(101, true, 201, "{\"id\":1}"));
    ASSERT_TRUE(waitUntil([&] { return accepted.has_value(); }));
    ASSERT_TRUE(accepted->has_value());
    EXPECT_EQ((*accepted)->status, 201);
    EXPECT_EQ((*accepted)->body, "{\"id\":1}");

    // The write fails on submission, so no acknowledgement is raised for it and the caller gets
    // the session's own error.
    hub.session->failWrite(QuenlarkRuntimeError{1, "write failed"});
    std::optional<QuenlarkStore::CheckedWriteResult> unsubmitted;
    run(unsubmitted);
    ASSERT_TRUE(waitUntil([&] { return unsubmitted.has_value(); }));
    EXPECT_EQ(unsubmitted->error().kind(), StoreWriteError::Kind::submitFailed);
    EXPECT_EQ(unsubmitted->error().description(), "QuenlarkRuntimeError(code=1): write failed");
    // None of the three endings, refused, accepted or not submitted, may leave an entry behind.
    EXPECT_EQ(hub.store->pendingWriteCount(), 0u);
}

TEST(QuenlarkStore, DeltasArrivingDuringARefreshAreCoalesced) {
    Hub hub;
    hub.session->setTable("workflow_runs", R"([{"run_id":"r1","status":"running"}])");
    const std::uint64_t before = hub.store->eventRefreshCount();
    // Holds the first refresh inside its query, so that the later deltas arrive while it is busy.
    hub.session->holdQueries();
    hub.session->raise(3, delta("workflow_runs", "r0"));
    // Without this wait the later deltas could arrive before the first refresh has begun, and the
    // count below would depend on timing.
    ASSERT_TRUE(waitUntil([&] { return hub.session->waitingQueries() == 1; }));
    // 199 more deltas queue up while the first refresh is busy.
    for (int i = 1; i < 200; ++i)
        hub.session->raise(3, delta("workflow_runs", numbered("r", i)));
    hub.session->releaseQueries();
    // 200 deltas lead to 2 refreshes: the one that was held and a single one for the other 199.
    // The second is needed because the first had begun before those changes arrived.
    ASSERT_TRUE(waitUntil([&] { return hub.store->eventRefreshCount() - before == 2; }));
    // A third refresh would show up during this pause, which the wait above could not notice.
    settle();
    EXPECT_EQ(hub.store->eventRefreshCount() - before, 2u);
    EXPECT_EQ(hub.store->runs()->rows().size(), 1u);
}

TEST(SerialQueue, RunsInOrderHonoursDelaysAndStopsWithDelayedWorkPending) {
    std::mutex lock;
    std::vector<std::string> ran;
    auto record = [&](std::string name) {
        // The name is copied because the entry runs after record() has returned; the mutex and the
        // list are captured by reference and are declared outside the block, so they outlive the
        // queue.
        return [&, name] {
            std::lock_guard guard(lock);
            ran.push_back(name);
        };
    };
    {
        SerialQueue queue("quenlark.store.events");
        // Posted first but due after 30 ms, so the three entries posted without a delay run before
        // it.
        queue.postAfter(std::chrono::milliseconds(30), record("late"));
        queue.postAfter(std::chrono::hours(1), record("never"));
        for (int i = 0; i < 3; ++i)
            queue.post(record(numbered("n", i)));
        ASSERT_TRUE(waitUntil([&] {
            std::lock_guard guard(lock);
            // The four entries are n0, n1, n2 and "late".
            return ran.size() == 4;
        }));
        queue.stop(); // while waiting for the hour-long entry
        // A stopped queue reports by its return value that it did not take the entry, and the list
        // below confirms that the entry did not run.
        EXPECT_FALSE(queue.post(record("after stop")));
    }
    // The queue is gone by now, so the list is read without the lock.
    EXPECT_EQ(ran, (std::vector<std::string>{"n0", "n1", "n2", "late"}));
}
