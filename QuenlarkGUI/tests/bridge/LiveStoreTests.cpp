// The live stores over a scripted session: ordering, limits, failures that
// keep the last good rows, publication from another thread, and the list
// models (checked by QAbstractItemModelTester).
#include "BridgeTestSupport.h"
#include "bridge/AgentSessionsStore.h"
#include "bridge/ApprovalsStore.h"
#include "bridge/CacheCalls.h"
#include "bridge/DevToolsSnapshotsStore.h"
#include "bridge/RunsStore.h"
#include "bridge/WorkspacesStore.h"

#include <QAbstractItemModelTester>
#include <QSignalSpy>

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

using namespace Quenlark;

namespace {

// Builds the query result of workflow_runs from id and time pairs and keeps their order, which the
// tests treat as cache order. A run without a time gets no updated_at key at all, rather than a
// null: {"b", nullopt} becomes {"run_id":"b","status":"running"}.
std::string runsJson(const std::vector<std::pair<std::string, std::optional<std::int64_t>>> &runs) {
    // Starting from an explicit array matters for an empty list, which then dumps as "[]"; a
    // default json value would dump as "null".
    nlohmann::json array = nlohmann::json::array();
    for (const auto &[id, updated] : runs) {
        nlohmann::json row = {{"run_id", id}, {"status", "running"}};
        if (updated)
            row["updated_at"] = *updated;
        array.push_back(row);
    }
    return array.dump();
}

// Takes any row type that has an id(), so that one comparison checks both which rows a store holds
// and their order. The ids are copied into strings and stay valid after the store replaces its
// rows.
template <typename Rows> std::vector<std::string> idsOf(const Rows &rows) {
    std::vector<std::string> ids;
    for (const auto &row : rows)
        ids.push_back(std::string(row.id()));
    return ids;
}

// Keeps the testers alive for the whole test, as each one checks its model again whenever the
// model signals a change. In Fatal mode an inconsistent model aborts the test program. Declare
// this after the store, so that the testers are destroyed before the models they watch.
struct ModelTesters {
    std::vector<std::unique_ptr<QAbstractItemModelTester>> testers;
    void watch(QAbstractItemModel *model) {
        testers.push_back(
            std::make_unique<QAbstractItemModelTester>(model, QAbstractItemModelTester::FailureReportingMode::Fatal));
    }
};

} // namespace

// No refresh() is called here: the constructor itself reads the table and publishes the rows.
TEST(RunsStore, NewestFirstWithUndatedLastAndTiesInCacheOrder) {
    auto session = std::make_shared<FakeStoreSession>();
    session->setTable("workflow_runs",
                      runsJson({{"a", 10}, {"b", std::nullopt}, {"c", 30}, {"d", 10}, {"e", std::nullopt}}));
    RunsStore store(session);
    ModelTesters testers;
    testers.watch(store.rowsModel());
    // c (30) leads, a and d tie at 10 and stay as the cache had them, and the undated b and e
    // follow, also in cache order.
    EXPECT_EQ(idsOf(store.rows()), (std::vector<std::string>{"c", "a", "d", "b", "e"}));
    EXPECT_TRUE(store.lastRefreshedAt().has_value());
    EXPECT_FALSE(store.lastError().has_value());
    EXPECT_EQ(store.run("d")->runId, "d");
    // Ids are compared case-sensitively, so "D" does not find the run "d".
    EXPECT_FALSE(store.run("D").has_value());
    // Row 0 of the model must be the first sorted row, which ties the model's order to that of
    // rows().
    EXPECT_EQ(store.rowsModel()->data(store.rowsModel()->index(0), RunsStore::RunIdRole).toString(), "c");
}

// Goes through two kinds of failure, a table that does not decode and a query that returns an
// error, and then a success that clears the error.
TEST(RunsStore, FailedRefreshKeepsRowsAndRecordsTheError) {
    auto session = std::make_shared<FakeStoreSession>();
    session->setTable("workflow_runs", runsJson({{"a", 1}}));
    RunsStore store(session);
    // Taken before the failures, so that the later comparison shows that a failed refresh does not
    // move the time of the last good one.
    const auto refreshedAt = store.lastRefreshedAt();

    // The second row lacks a status. One bad row fails the whole read, and the recorded error has
    // to name the field.
    session->setTable("workflow_runs", R"([{"run_id":"a","status":"x"},{"run_id":"b"}])");
    store.refresh();
    EXPECT_EQ(idsOf(store.rows()), std::vector<std::string>{"a"});
    EXPECT_EQ(store.lastRefreshedAt(), refreshedAt);
    ASSERT_TRUE(store.lastError().has_value());
    EXPECT_NE(store.lastError()->find("status"), std::string::npos);

    session->failQuery("workflow_runs", QuenlarkRuntimeError{1, "quenlark_core_cache_query: Busy"});
    store.refresh();
    // The newer failure replaces the earlier message, and the text carries the error's type, code
    // and message.
    EXPECT_EQ(store.lastError(), "QuenlarkRuntimeError(code=1): quenlark_core_cache_query: Busy");
    EXPECT_EQ(idsOf(store.rows()), std::vector<std::string>{"a"});

    // Passing nullopt lifts the scripted failure. An empty table is then a successful read: unlike
    // the failures above, it does remove the old rows.
    session->failQuery("workflow_runs", std::nullopt);
    session->setTable("workflow_runs", "[]");
    store.refresh();
    EXPECT_TRUE(store.rows().empty());
    EXPECT_FALSE(store.lastError().has_value());
}

TEST(RunsStore, KeepsTheRowsChangedMostRecentlyWhenTheTableIsLarger) {
    auto session = std::make_shared<FakeStoreSession>();
    // The runs are left undated so that sorting cannot move them; the first and last rows then
    // show which end of the table was cut.
    std::vector<std::pair<std::string, std::optional<std::int64_t>>> runs;
    for (int i = 0; i < 700; ++i)
        runs.emplace_back(numbered("r", i), std::nullopt);
    session->setTable("workflow_runs", runsJson(runs));
    RunsStore store(session);
    ASSERT_EQ(store.rows().size(), 500u);
    // 700 rows less the limit of 500 leaves out r0 to r199, so the rows kept run from r200 to
    // r699.
    EXPECT_EQ(store.rows().front().runId, "r200") << "the 200 applied earliest fall out";
    EXPECT_EQ(store.rows().back().runId, "r699");
}

TEST(RunsStore, PublishesFromAnotherThreadOnTheMainThreadOnly) {
    auto session = std::make_shared<FakeStoreSession>();
    RunsStore store(session);
    session->setTable("workflow_runs", runsJson({{"x", 5}}));
    // The worker is joined before anything is checked, so its read is over and just the
    // publication to the main thread is outstanding.
    std::thread worker([&] { store.refresh(); });
    worker.join();
    EXPECT_TRUE(store.rows().empty()) << "nothing changes before the main thread runs the publication";
    // Waiting lets the main thread run its queued work, and the row appears during that wait.
    ASSERT_TRUE(waitUntil([&] { return store.rows().size() == 1; }));

    // A store destroyed before its publication runs receives nothing.
    auto doomed = std::make_unique<RunsStore>(session);
    session->setTable("workflow_runs", runsJson({{"y", 5}}));
    std::thread late([&] { doomed->refresh(); });
    late.join();
    // The order matters: the refresh has finished, the store goes while its publication is still
    // queued, and the drain then runs that publication without a store to receive it.
    doomed.reset();
    drainMainQueue();
}

// The id holds a single quote, double quotes and a backslash, so it needs quoting twice: once for
// the SQL condition and once for the JSON around it.
TEST(RunsStore, SubscribeQuotesTheRunIdAndPins) {
    auto session = std::make_shared<FakeStoreSession>();
    RunsStore store(session);
    auto handle = store.subscribe("it's \"x\"\\");
    ASSERT_TRUE(handle.has_value());
    const auto calls = session->calls();
    ASSERT_EQ(calls.size(), 2u);
    // A logged call reads "subscribe workflow_runs {params} -> handle". The prefix is cut off
    // here, and the text before the arrow is parsed as JSON on the next line.
    const std::string params = calls[0].substr(std::string("subscribe workflow_runs ").size());
    const auto json = nlohmann::json::parse(params.substr(0, params.find(" -> ")));
    // Parsing has already undone the JSON escapes, so what is left is the SQL quoting: the single
    // quote is doubled, while the double quotes and the backslash stay as they are.
    EXPECT_EQ(json["where"], "run_id = 'it''s \"x\"\\'");
    EXPECT_EQ(calls[1], "pin " + std::to_string(*handle));
    // The explicit length of 3 keeps the NUL inside the string; from a plain literal the id would
    // end at "a". An id with a NUL gets no subscription.
    EXPECT_FALSE(store.subscribe(std::string("a\0b", 3)).has_value());
    store.unsubscribe(*handle);
    EXPECT_EQ(session->calls().back(), "unsubscribe " + std::to_string(*handle));
}

TEST(RunsStore, ModelUpdatesIncrementallyAndResetsOnlyForReordering) {
    auto session = std::make_shared<FakeStoreSession>();
    session->setTable("workflow_runs", runsJson({{"a", 3}, {"b", 2}, {"c", 1}}));
    RunsStore store(session);
    ModelTesters testers;
    testers.watch(store.rowsModel());
    // The spies are created after the store, so they count the signals of the refreshes below and
    // not those of the first read.
    QSignalSpy inserted(store.rowsModel(), &QAbstractItemModel::rowsInserted);
    QSignalSpy removed(store.rowsModel(), &QAbstractItemModel::rowsRemoved);
    QSignalSpy changed(store.rowsModel(), &QAbstractItemModel::dataChanged);
    QSignalSpy reset(store.rowsModel(), &QAbstractItemModel::modelReset);

    // From a, b, c to d, a, c: b is removed, d is inserted and a gets a new status, one signal
    // each. The table lists c before a, but sorting by time keeps the two in their old relative
    // order, so no reset is needed.
    session->setTable(
        "workflow_runs",
        R"([{"run_id":"c","status":"running","updated_at":1},{"run_id":"a","status":"done","updated_at":3},{"run_id":"d","status":"running","updated_at":4}])");
    store.refresh();
    EXPECT_EQ(idsOf(store.rows()), (std::vector<std::string>{"d", "a", "c"}));
    EXPECT_EQ(inserted.count(), 1);
    EXPECT_EQ(removed.count(), 1);
    EXPECT_EQ(changed.count(), 1);
    EXPECT_EQ(reset.count(), 0);

    // c rises from 1 to 9 and moves from last to first. Rows that stay have now changed places,
    // which the model answers with a single reset.
    session->setTable("workflow_runs", runsJson({{"c", 9}, {"a", 3}, {"d", 4}}));
    store.refresh();
    EXPECT_EQ(idsOf(store.rows()), (std::vector<std::string>{"c", "d", "a"}));
    EXPECT_EQ(reset.count(), 1);
}

// A row is pending when its status equals "pending" in any letter case; every other status in this
// table, even an empty one, makes it a decision.
TEST(ApprovalsStore, SplitsPendingFromDecisionsAndCutsDecisionsAt50) {
    auto session = std::make_shared<FakeStoreSession>();
    nlohmann::json rows = nlohmann::json::array();
    rows.push_back({{"approval_id", "p-undated"}, {"run_id", "r"}, {"node_id", "n"}, {"status", "pending"}});
    rows.push_back(
        {{"approval_id", "p-old"}, {"run_id", "r"}, {"node_id", "n"}, {"status", "PENDING"}, {"created_at", 1}});
    rows.push_back(
        {{"approval_id", "p-new"}, {"run_id", "r"}, {"node_id", "n"}, {"status", "Pending"}, {"created_at", 2}});
    // The leading space is not trimmed, so this row counts as a decision. Its time of 1000 is
    // older than those of the sixty below, so the limit cuts it.
    rows.push_back(
        {{"approval_id", "spaced"}, {"run_id", "r"}, {"node_id", "n"}, {"status", " pending"}, {"decided_at", 1000}});
    rows.push_back({{"approval_id", "undecided-date"}, {"run_id", "r"}, {"node_id", "n"}, {"status", "approved"}});
    // The times run from 2000 to 2059, so a higher number means a newer decision. Approved and
    // empty statuses alternate to show that both land in the same list.
    for (int i = 0; i < 60; ++i)
        rows.push_back({{"approval_id", numbered("d", i)},
                        {"run_id", "r"},
                        {"node_id", "n"},
                        {"status", i % 2 ? "approved" : ""},
                        {"decided_at", 2000 + i}});
    session->setTable("approvals", rows.dump());
    ApprovalsStore store(session);
    ModelTesters testers;
    testers.watch(store.pendingModel());
    testers.watch(store.recentDecisionsModel());

    // Pending rows are ordered by created_at with the newest first, and the undated row comes last
    // although the table lists it first.
    EXPECT_EQ(idsOf(store.pending()), (std::vector<std::string>{"p-new", "p-old", "p-undated"}));
    ASSERT_EQ(store.recentDecisions().size(), 50u);
    EXPECT_EQ(store.recentDecisions().front().approvalId, "d59");
    // There are 62 decisions, the sixty here and the two rows above. The newest 50 are d59 down to
    // d10.
    EXPECT_EQ(store.recentDecisions().back().approvalId, "d10");
    EXPECT_FALSE(store.lastError().has_value());

    // This row lacks required fields, so the refresh fails as a whole and the three pending rows
    // stay.
    session->setTable("approvals", R"([{"approval_id":"x"}])");
    store.refresh();
    EXPECT_EQ(store.pending().size(), 3u);
    EXPECT_TRUE(store.lastError().has_value());
    // Clearing goes further than a failed refresh: the rows, the error and the refresh time all
    // go.
    store.clear();
    EXPECT_TRUE(store.pending().empty());
    EXPECT_FALSE(store.lastError().has_value());
    EXPECT_FALSE(store.lastRefreshedAt().has_value());
}

TEST(WorkspacesStore, ReadsBothTablesAndKeepsRowsOnFailure) {
    auto session = std::make_shared<FakeStoreSession>();
    session->setTable(
        "workspaces",
        R"([{"workspace_id":"w1","name":"one","status":"ready","updated_at":1},{"workspace_id":"w2","name":"two","status":"ready","updated_at":2}])");
    session->setTable("workspace_sessions",
                      R"([{"session_id":"s1","workspace_id":"w1","kind":"pty","status":"open"}])");
    WorkspacesStore store(session);
    ModelTesters testers;
    testers.watch(store.workspacesModel());
    testers.watch(store.sessionsModel());
    EXPECT_EQ(idsOf(store.workspaces()), (std::vector<std::string>{"w2", "w1"}));
    EXPECT_EQ(idsOf(store.sessions()), std::vector<std::string>{"s1"});

    // The workspaces table would now read as empty, but the sessions query fails. Nothing from
    // that refresh is published, so the two old workspaces remain.
    session->failQuery("workspace_sessions", QuenlarkRuntimeError{1, "boom"});
    session->setTable("workspaces", "[]");
    store.refresh();
    EXPECT_EQ(store.workspaces().size(), 2u);
    EXPECT_EQ(store.lastError(), "QuenlarkRuntimeError(code=1): boom");
}

TEST(WorkspacesStore, OrdersWorkspacesNewestFirstAndPublishesSessionsAsRead) {
    auto session = std::make_shared<FakeStoreSession>();
    // updatedAt 10:00, none, 12:00, none, 10:00 in cache order.
    session->setTable("workspaces", R"([
        {"workspace_id":"a","name":"a","status":"ready","updated_at":"2026-01-05T10:00:00Z"},
        {"workspace_id":"b","name":"b","status":"ready"},
        {"workspace_id":"c","name":"c","status":"ready","updated_at":"2026-01-05T12:00:00Z"},
        {"workspace_id":"d","name":"d","status":"ready"},
        {"workspace_id":"e","name":"e","status":"ready","updated_at":"2026-01-05T10:00:00Z"}])");
    session->setTable("workspace_sessions", R"([
        {"session_id":"s1","workspace_id":"a","kind":"pty","status":"open","attached_at":1},
        {"session_id":"s2","workspace_id":"c","kind":"pty","status":"open","attached_at":3},
        {"session_id":"s3","workspace_id":"a","kind":"pty","status":"open","attached_at":2}])");
    WorkspacesStore store(session);
    // c has the latest time, a and e tie at 10:00 in cache order, and b and d have no time.
    EXPECT_EQ(idsOf(store.workspaces()), (std::vector<std::string>{"c", "a", "e", "b", "d"}));
    // The attached_at values 1, 3, 2 are out of order on purpose: a sort by them in either
    // direction would change this list.
    EXPECT_EQ(idsOf(store.sessions()), (std::vector<std::string>{"s1", "s2", "s3"})) << "never sorted";
    EXPECT_EQ(idsOf(store.sessionsForWorkspace("a")), (std::vector<std::string>{"s1", "s3"}));
    EXPECT_TRUE(store.sessionsForWorkspace("nobody").empty());

    // One bad workspace row empties that list only; the refresh still counts.
    session->setTable("workspaces", R"([{"workspace_id":"a","name":"a","status":"ready"},{"workspace_id":7}])");
    store.refresh();
    // A row that does not decode is treated differently from a failed query: the five workspaces
    // shown before are replaced by an empty list, and no error is recorded.
    EXPECT_TRUE(store.workspaces().empty());
    EXPECT_EQ(store.sessions().size(), 3u);
    EXPECT_TRUE(store.lastRefreshedAt().has_value());
    EXPECT_FALSE(store.lastError().has_value());
}

// The state needs both a non-zero subscription handle and a refresh time; the steps below take
// away one at a time.
TEST(WorkspacesStore, TheShapeIsLiveOnlyWithASubscriptionAndAPublishedRefresh) {
    auto session = std::make_shared<FakeStoreSession>();
    session->setTable("workspaces", "[]");
    session->setTable("workspace_sessions", "[]");
    WorkspacesStore store(session);
    EXPECT_TRUE(store.lastRefreshedAt().has_value()) << "an empty cache is a successful refresh";
    EXPECT_FALSE(store.isShapeLive()) << "no subscription yet";
    // The handle is set by hand, as creating this store reads the tables but does not subscribe.
    store.subscriptionHandle = 4;
    EXPECT_TRUE(store.isShapeLive());
    store.clear();
    EXPECT_FALSE(store.isShapeLive()) << "the handle stays, but nothing is published after a clear";
    EXPECT_EQ(store.subscriptionHandle.load(), 4u);
    // A refresh alone restores the live state, because the handle outlived the clear.
    store.refresh();
    EXPECT_TRUE(store.isShapeLive());
}

TEST(AgentSessionsStore, SubscribesThreeShapesAndToleratesUndecodableTables) {
    auto session = std::make_shared<FakeStoreSession>();
    session->setTable("agent_sessions",
                      R"([{"session_id":"s1"},{"session_id":"s2","updated_at":5},{"session_id":"s3"}])");
    // The messages are out of sequence, and m1 and m1b share sequence 1, which tests both the
    // sorting and the handling of ties.
    session->setTable("agent_messages", R"([{"message_id":"m2","session_id":"s1","role":"assistant","sequence":2},
        {"message_id":"m1","session_id":"s1","role":"user","sequence":1},{"message_id":"m1b","session_id":"s1","role":"user","sequence":1},
        {"message_id":"m9","session_id":"s2","role":"user","sequence":1}])");
    // px names message m1 but session s2. With ordinal 0 it would come first among the parts of m1
    // if the join looked at the message id alone.
    session->setTable("agent_parts", R"([{"part_id":"p2","message_id":"m1","session_id":"s1","ordinal":2,"kind":"text"},
        {"part_id":"p1","message_id":"m1","session_id":"s1","ordinal":1,"kind":"text"},
        {"part_id":"px","message_id":"m1","session_id":"s2","ordinal":0,"kind":"text"}])");
    AgentSessionsStore store(session);
    ModelTesters testers;
    testers.watch(store.sessionsModel());
    testers.watch(store.messagesModel());
    testers.watch(store.partsModel());
    // The constructor makes the subscriptions itself, and the session numbers its handles from 1,
    // so sessions hold 1 and parts hold 3.
    EXPECT_EQ(store.sessionsHandle.load(), 1u);
    EXPECT_EQ(store.partsHandle.load(), 3u);
    EXPECT_EQ(idsOf(store.sessions()), (std::vector<std::string>{"s2", "s1", "s3"}));

    // Messages of s1 come by sequence, ties in cache order: m1, m1b, m2. m9 belongs to s2 and is
    // left out.
    const auto transcript = store.transcript("s1");
    ASSERT_EQ(transcript.size(), 3u);
    EXPECT_EQ(transcript[0].message.messageId, "m1");
    EXPECT_EQ(idsOf(transcript[0].parts), (std::vector<std::string>{"p1", "p2"}))
        << "a part of another session never joins";
    EXPECT_EQ(transcript[1].message.messageId, "m1b");
    EXPECT_TRUE(transcript[1].parts.empty());
    EXPECT_TRUE(store.transcript("nobody").empty());

    // A table that does not decode is published as empty by itself; the four messages stay and no
    // error is recorded.
    session->setTable("agent_parts", R"([{"part_id":"bad"}])");
    store.refresh();
    EXPECT_TRUE(store.parts().empty());
    EXPECT_EQ(store.messages().size(), 4u);
    EXPECT_FALSE(store.lastError().has_value());

    // A failed query, by contrast, stops the whole refresh and is recorded as the error.
    session->failQuery("agent_messages", QuenlarkRuntimeError{1, "down"});
    session->setTable("agent_sessions", "[]");
    store.refresh();
    EXPECT_EQ(store.sessions().size(), 3u) << "sessions read before the failing query are not published";
    EXPECT_EQ(store.lastError(), "QuenlarkRuntimeError(code=1): down");
}

TEST(AgentSessionsStore, StopsSubscribingAtTheFirstFailure) {
    // Capturing starts before the store exists, because the failure is logged while it is being
    // constructed.
    SystemLogCapture log;
    auto session = std::make_shared<FakeStoreSession>();
    session->failSubscribe("agent_sessions", QuenlarkRuntimeError{1, "nope"});
    AgentSessionsStore store(session);
    EXPECT_EQ(store.sessionsHandle.load(), 0u);
    EXPECT_EQ(store.messagesHandle.load(), 0u);
    EXPECT_EQ(store.partsHandle.load(), 0u);
    // The session lists no call at all, so the messages and parts subscriptions were not made
    // after the first one failed.
    EXPECT_TRUE(session->calls().empty());
    EXPECT_EQ(log.lines(),
              std::vector<std::string>{"[AgentSessionsStore] subscribe failed: QuenlarkRuntimeError(code=1): nope"});
    // The first read of the cache does not depend on the subscriptions and still succeeds.
    EXPECT_TRUE(store.lastRefreshedAt().has_value());
}

TEST(DevToolsSnapshotsStore, ParamsQuoteBothIdsSafely) {
    struct Case {
        std::string repository;
        std::string session;
        std::string where;
    };
    // A repository id that is a whole number once trimmed goes in unquoted: " 42 " becomes 42.
    // Other text is quoted as one value with its single quotes doubled, so "1 OR 1=1" stays a
    // plain string, and blanks become ''. The session id is quoted even when short and keeps its
    // leading space.
    const Case cases[] = {
        {" 42 ", "s1", "repository_id IN (42) AND session_id IN ('s1')"},
        {"-7", "s", "repository_id IN (-7) AND session_id IN ('s')"},
        {"o'brien", "s", "repository_id IN ('o''brien') AND session_id IN ('s')"},
        {"  ", " s'; DROP", "repository_id IN ('') AND session_id IN (' s''; DROP')"},
        {"1 OR 1=1", "s", "repository_id IN ('1 OR 1=1') AND session_id IN ('s')"},
    };
    for (const auto &c : cases) {
        auto params = DevToolsSnapshotsStore::makeParamsJSON(c.repository, c.session);
        ASSERT_TRUE(params.has_value());
        EXPECT_EQ(nlohmann::json::parse(*params)["where"], c.where) << c.repository;
    }
    // The length of 2 keeps the NUL after the digit; such an id yields no parameters.
    EXPECT_FALSE(DevToolsSnapshotsStore::makeParamsJSON(std::string("1\0", 2), "s").has_value());
}

TEST(DevToolsSnapshotsStore, FollowsScopesOnceAndSortsNewestThenLargestId) {
    auto session = std::make_shared<FakeStoreSession>();
    // a and c share time 5 while z and y have none. Ties go to the larger id, also among undated
    // rows, which gives c before a and z before y, whereas RunsStore leaves ties in cache order.
    session->setTable("devtools_snapshots", R"([{"snapshot_id":"a","timestamp":5},{"snapshot_id":"c","timestamp":5},
        {"snapshot_id":"b","timestamp":9},{"snapshot_id":"z"},{"snapshot_id":"y"}])");
    DevToolsSnapshotsStore store(session);
    ModelTesters testers;
    testers.watch(store.rowsModel());
    EXPECT_TRUE(store.rows().empty()) << "nothing is read at creation";

    store.subscribe(7, "s1");
    store.subscribe("7", "s1");
    // The number 7 and the text "7" are the same scope, so the second call adds nothing. " 7"
    // counts as a scope of its own, although the query parameters trim it. Two scopes therefore
    // mean two reads.
    store.subscribe(" 7", "s1");
    EXPECT_EQ(store.scopeCount(), 2u);
    EXPECT_EQ(session->queryCount("devtools_snapshots"), 2);
    EXPECT_EQ(idsOf(store.rows()), (std::vector<std::string>{"b", "c", "a", "z", "y"}));

    // The array holds a number where a row object is expected, so the reload fails and the five
    // rows stay.
    session->setTable("devtools_snapshots", "[3]");
    store.reload();
    EXPECT_EQ(store.rows().size(), 5u);
    EXPECT_TRUE(store.lastError().has_value());
    session->setTable("devtools_snapshots", "[]");
    store.reload();
    EXPECT_TRUE(store.lastError().has_value()) << "a successful reload keeps the last error";

    // Unsubscribing a scope that is not followed makes no call. The two unsubscribe and two unpin
    // calls counted below come from the clear, one pair for each followed scope.
    store.unsubscribe("nothing", "s1");
    store.clear();
    EXPECT_EQ(store.scopeCount(), 0u);
    EXPECT_TRUE(store.rows().empty());
    EXPECT_FALSE(store.lastError().has_value());
    const auto calls = session->calls();
    // rfind with position 0 looks for the prefix at the start of the text alone, so this is a
    // "starts with" test.
    EXPECT_EQ(
        std::count_if(calls.begin(), calls.end(), [](const std::string &c) { return c.rfind("unsubscribe", 0) == 0; }),
        2);
    EXPECT_EQ(std::count_if(calls.begin(), calls.end(), [](const std::string &c) { return c.rfind("unpin", 0) == 0; }),
              2);
}

TEST(CacheCalls, NewestRowsCutTheTopLevelArrayOnly) {
    FakeStoreSession session;
    struct Case {
        std::string text;
        std::int32_t limit;
        std::string expected; // compact JSON of the result
    };
    // A limit of 0 means no cut. The later cases place brackets, commas, an escaped quote and an
    // escaped backslash inside strings, where they must not count as structure: in the fourth, the
    // first element holds a comma and brackets as text, yet the array still has three elements, of
    // which the last two are kept.
    const Case cases[] = {
        {"[]", 2, "[]"},
        {R"([1,2,3])", 2, "[2,3]"},
        {R"([1,2,3])", 0, "[1,2,3]"},
        {R"([{"a":"x,]\"[","b":[1,2]}, {"c":"}"} ,3])", 2, R"([{"c":"}"},3])"},
        {R"([{"a":"\\"},[4,[5]],"six"])", 1, R"(["six"])"},
    };
    for (const auto &c : cases) {
        session.setTable("t", c.text);
        auto rows = queryNewestRows(session, "t", c.limit);
        ASSERT_TRUE(rows.has_value()) << c.text;
        // The rows are compared after a compact dump, so the stray spaces around the commas of the
        // input do not matter.
        EXPECT_EQ(rows->dump(), c.expected) << c.text;
    }
    // An object in place of an array is reported as a failure, not as an empty list.
    session.setTable("t", "{}");
    EXPECT_FALSE(queryNewestRows(session, "t", 5).has_value());
}
