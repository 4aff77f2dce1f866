// Figures of the core library, each beside the peer it is measured against in
// the same run:
// - message-to-event latency through the 5 ms tick loop (p50/p99);
// - rows applied per second through the memory transport, beside one plain
//   SQLite prepared statement in one transaction (the limit);
// - cache_query of 10k rows, beside the sqlite3 CLI running the same SELECT;
// - ns per observability event, uncontended and with 8 threads.
#include "quenlark_core.h"
#include "quenlark_core_testing.h"

#include <benchmark/benchmark.h>
#include <sqlite3.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <fcntl.h>
#include <mutex>
#include <spawn.h>
#include <string>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>
#include <vector>

// POSIX leaves the declaration of environ to the program. BM_Sqlite3CliSameSelect hands it to
// posix_spawn so the child runs with this process's environment.
extern char **environ;

namespace {

// Credentials callback that reports having none and leaves the output struct unwritten.
bool noCredentials(void *, quenlark_core_credentials *) { return false; }

// Formatted with snprintf: string concatenation here trips a false -Wrestrict of GCC 12 at -O2.
std::string rowJson(int i) {
    // The fixed text is 75 characters and an int prints as at most 11, so the longest row is 97
    // plus the terminator. That margin matters because snprintf returns the length it wanted to
    // write, and the string below is built from that length.
    char buffer[128];
    const int n =
        std::snprintf(buffer, sizeof buffer,
                      R"({"workspace_id":"w%d","name":"workspace number %d","state":"running","size":42})", i, i);
    return std::string(buffer, static_cast<size_t>(n));
}

std::string pkText(int i) {
    // At most 13 bytes are used: the letter, 11 characters of number and the terminator.
    char buffer[16];
    const int n = std::snprintf(buffer, sizeof buffer, "w%d", i);
    return std::string(buffer, static_cast<size_t>(n));
}

// A memory-transport session with one workspaces subscription whose events
// are counted.
struct Fixture {
    Fixture() {
        core = quenlark_core_new(&noCredentials, nullptr, nullptr);
        quenlark_core_use_memory_transport(core);
        quenlark_core_config cfg{};
        session = quenlark_core_connect(core, &cfg, nullptr);
        // The callback is in place before the subscription is made, so no event of the
        // subscription can precede it. It receives this object's address, so the Fixture has to
        // stay where it was built.
        quenlark_core_set_event_callback(session, &Fixture::onEvent, this);
        quenlark_core_subscribe(session, "workspaces", "{}", nullptr);
    }
    // The session ends before the core it came from. Both calls run while the mutex and condition
    // variable used by onEvent still exist, as members are destroyed only after this body.
    ~Fixture() {
        quenlark_core_disconnect(session);
        quenlark_core_free(core);
    }
    // Wakes the waiting thread only when the awaited count is reached, so the
    // figures measure the core rather than the waiter's wake-ups.
    static void onEvent(void *user, uint32_t, const char *) {
        auto *self = static_cast<Fixture *>(user);
        if (self->timeEachEvent) {
            {
                // Time and count change under one lock, so a waiter that sees the new count also
                // sees the time that belongs to it.
                std::lock_guard lock(self->mutex);
                self->lastEvent = std::chrono::steady_clock::now();
                ++self->timed;
            }
            self->cv.notify_all();
            return;
        }
        // fetch_add returns the old value, hence the + 1. With a target of 100,000, events 1 to
        // 99,999 leave at the check below without touching the mutex.
        const uint64_t seen = self->events.fetch_add(1) + 1;
        if (seen < self->target.load())
            return;
        {
            // The count was raised outside the mutex, so taking it here is also what prevents a
            // lost wake-up: the waiter has either not yet checked the count or is already asleep
            // and can be notified.
            std::lock_guard lock(self->mutex);
            self->lastEvent = std::chrono::steady_clock::now();
        }
        self->cv.notify_all();
    }
    // For the latency figure: the time the count-th event was delivered.
    std::chrono::steady_clock::time_point waitForTimedEvent(uint64_t count) {
        std::unique_lock lock(mutex);
        // The predicate is checked before sleeping, so an event delivered before this call is not
        // missed. The wait is limited to 60 seconds.
        cv.wait_for(lock, std::chrono::seconds(60), [&] { return timed >= count; });
        return lastEvent;
    }
    void waitForEvents(uint64_t count) {
        // The target is stored before the count is checked. An event that still read the old
        // target had already raised the count, so the predicate below sees it and no notification
        // is needed.
        target.store(count);
        std::unique_lock lock(mutex);
        cv.wait_for(lock, std::chrono::seconds(60), [&] { return events.load() >= count; });
    }

    quenlark_core *core = nullptr;
    quenlark_core_session *session = nullptr;
    std::mutex mutex;
    std::condition_variable cv;
    bool timeEachEvent = false; // set before any event
    uint64_t timed = 0;         // guarded by mutex
    std::atomic<uint64_t> events{0};
    std::atomic<uint64_t> target{UINT64_MAX};
    // Written under mutex in both modes, by the thread that delivers the event.
    std::chrono::steady_clock::time_point lastEvent;
};

// One message is in flight at a time, so the n-th event belongs to the n-th push. The loop's own
// time includes the random sleep; the latency is in the p50_us and p99_us counters.
void BM_MessageToEventLatency(benchmark::State &state) {
    Fixture f;
    f.timeEachEvent = true;
    std::vector<double> latenciesUs;
    const std::string row = rowJson(1);
    uint64_t expected = 0;
    // A fixed seed gives the same sequence of sleeps in every run.
    uint32_t seed = 12345;
    for (auto _ : state) {
        // Messages arrive at random points of the 5 ms tick period.
        seed = seed * 1103515245u + 12345u;
        // The low bits of such a generator repeat after short periods, so the lowest eight are
        // dropped. The remainder gives a sleep of 0 to 4999 microseconds.
        std::this_thread::sleep_for(std::chrono::microseconds((seed >> 8) % 5000));
        const auto start = std::chrono::steady_clock::now();
        quenlark_core_testing_push_upsert(f.session, 1, "workspaces", "w1", row.c_str());
        // The end time is taken inside the callback, so the time this thread needs to wake up is
        // not part of the latency.
        const auto end = f.waitForTimedEvent(++expected);
        latenciesUs.push_back(std::chrono::duration<double, std::micro>(end - start).count());
    }
    std::sort(latenciesUs.begin(), latenciesUs.end());
    // With the 400 iterations registered below, p50 is sorted element 200 and p99 is element 400 *
    // 99 / 100 = 396, which leaves three slower samples above it.
    state.counters["p50_us"] = latenciesUs[latenciesUs.size() / 2];
    state.counters["p99_us"] = latenciesUs[latenciesUs.size() * 99 / 100];
}
BENCHMARK(BM_MessageToEventLatency)->Iterations(400)->UseRealTime()->Unit(benchmark::kMicrosecond);

// Shared with the plain SQLite loop, so both rates are for the same number of rows.
constexpr int rowCount = 100'000;

void BM_RowsAppliedThroughTheTickLoop(benchmark::State &state) {
    std::vector<std::string> rows;
    for (int i = 0; i < rowCount; ++i)
        rows.push_back(rowJson(i));
    for (auto _ : state) {
        state.PauseTiming();
        // Each iteration gets a new session and an event count of zero, which waitForEvents relies
        // on. The pointer lets the teardown happen inside the paused section too.
        auto f = std::make_unique<Fixture>();
        state.ResumeTiming();
        for (int i = 0; i < rowCount; ++i) {
            const std::string pk = pkText(i);
            quenlark_core_testing_push_upsert(f->session, 1, "workspaces", pk.c_str(), rows[i].c_str());
        }
        // Pushing is only half of the work; the clock runs until an event has been counted for
        // each row.
        f->waitForEvents(rowCount);
        state.PauseTiming();
        f.reset();
        state.ResumeTiming();
    }
    state.SetItemsProcessed(state.iterations() * rowCount);
}
// Wall time is used because this thread sleeps in waitForEvents, and its CPU time would leave out
// work done on other threads.
BENCHMARK(BM_RowsAppliedThroughTheTickLoop)->Iterations(3)->UseRealTime()->Unit(benchmark::kMillisecond);

// The limit: the same rows into the same table shape, one prepared statement,
// one transaction.
void BM_PlainSqliteInsertLoop(benchmark::State &state) {
    std::vector<std::string> rows, pks;
    for (int i = 0; i < rowCount; ++i) {
        rows.push_back(rowJson(i));
        pks.push_back(pkText(i));
    }
    for (auto _ : state) {
        state.PauseTiming();
        sqlite3 *db = nullptr;
        // The database is new in each iteration and the keys are distinct, so the conflict clause
        // is compiled but its update does not run.
        sqlite3_open(":memory:", &db);
        sqlite3_exec(db,
                     "CREATE TABLE workspaces (pk TEXT PRIMARY KEY, subscription_id INTEGER NOT NULL, "
                     "row_json TEXT NOT NULL, applied_unix_ms INTEGER NOT NULL);",
                     nullptr, nullptr, nullptr);
        state.ResumeTiming();
        sqlite3_stmt *stmt = nullptr;
        sqlite3_prepare_v2(db,
                           "INSERT INTO workspaces(pk, subscription_id, row_json, applied_unix_ms) VALUES "
                           "(?1, ?2, ?3, ?4) ON CONFLICT(pk) DO UPDATE SET row_json=excluded.row_json, "
                           "applied_unix_ms=excluded.applied_unix_ms;",
                           -1, &stmt, nullptr);
        sqlite3_exec(db, "BEGIN", nullptr, nullptr, nullptr);
        for (int i = 0; i < rowCount; ++i) {
            // SQLITE_STATIC makes SQLite read the caller's bytes without a copy. The vectors
            // outlive the statement and are not changed while it is in use.
            sqlite3_bind_text(stmt, 1, pks[i].data(), static_cast<int>(pks[i].size()), SQLITE_STATIC);
            sqlite3_bind_int64(stmt, 2, 1);
            sqlite3_bind_text(stmt, 3, rows[i].data(), static_cast<int>(rows[i].size()), SQLITE_STATIC);
            sqlite3_bind_int64(stmt, 4, 1000 + i);
            sqlite3_step(stmt);
            // A statement must be reset before new values can be bound to it.
            sqlite3_reset(stmt);
        }
        sqlite3_exec(db, "COMMIT", nullptr, nullptr, nullptr);
        // sqlite3_close refuses to close a connection that still has an open statement.
        sqlite3_finalize(stmt);
        state.PauseTiming();
        sqlite3_close(db);
        state.ResumeTiming();
    }
    state.SetItemsProcessed(state.iterations() * rowCount);
}
BENCHMARK(BM_PlainSqliteInsertLoop)->Iterations(3)->UseRealTime()->Unit(benchmark::kMillisecond);

constexpr int queryRows = 10'000;

void BM_CacheQuery10k(benchmark::State &state) {
    Fixture f;
    for (int i = 0; i < queryRows; ++i) {
        const std::string pk = pkText(i);
        quenlark_core_testing_push_upsert(f.session, 1, "workspaces", pk.c_str(), rowJson(i).c_str());
    }
    // The query must not start before the whole set has been reported, or early iterations could
    // read fewer rows.
    f.waitForEvents(queryRows);
    size_t bytes = 0;
    for (auto _ : state) {
        quenlark_core_buffer rows = quenlark_core_cache_query(f.session, "workspaces", nullptr, 0, 0, nullptr);
        bytes = rows.len;
        // The buffer belongs to the caller and goes back with its length; the release is part of
        // the measured time.
        quenlark_core_buffer_free(rows.data, rows.len);
    }
    state.counters["result_bytes"] = static_cast<double>(bytes);
}
BENCHMARK(BM_CacheQuery10k)->UseRealTime()->Unit(benchmark::kMillisecond);

// The sqlite3 command-line tool running the same SELECT over the same rows in
// a database file (process start included, as a user of the CLI would pay it).
void BM_Sqlite3CliSameSelect(benchmark::State &state) {
    if (access("/usr/bin/sqlite3", X_OK) != 0) {
        state.SkipWithError("sqlite3 CLI not installed");
        return;
    }
    // mkdtemp replaces the X characters in place, so this has to be a writable array and not a
    // pointer to a literal.
    char dir[] = "/tmp/quenlark-core-bench-XXXXXX";
    if (!mkdtemp(dir)) {
        state.SkipWithError("no temp dir");
        return;
    }
    const std::string path = std::string(dir) + "/cache.sqlite";
    sqlite3 *db = nullptr;
    sqlite3_open(path.c_str(), &db);
    // The trailing BEGIN stays open until the COMMIT after the loop. Without it each of the 10,000
    // inserts would be a transaction of its own on disk.
    sqlite3_exec(db,
                 "CREATE TABLE workspaces (pk TEXT PRIMARY KEY, subscription_id INTEGER NOT NULL, row_json TEXT NOT "
                 "NULL, applied_unix_ms INTEGER NOT NULL); BEGIN;",
                 nullptr, nullptr, nullptr);
    sqlite3_stmt *stmt = nullptr;
    sqlite3_prepare_v2(db, "INSERT INTO workspaces VALUES (?1, 1, ?2, ?3);", -1, &stmt, nullptr);
    for (int i = 0; i < queryRows; ++i) {
        const std::string pk = pkText(i), row = rowJson(i);
        // SQLITE_TRANSIENT makes SQLite copy the text, as both strings end with this pass of the
        // loop.
        sqlite3_bind_text(stmt, 1, pk.c_str(), -1, SQLITE_TRANSIENT);
        sqlite3_bind_text(stmt, 2, row.c_str(), -1, SQLITE_TRANSIENT);
        sqlite3_bind_int64(stmt, 3, i);
        sqlite3_step(stmt);
        sqlite3_reset(stmt);
    }
    sqlite3_finalize(stmt);
    sqlite3_exec(db, "COMMIT;", nullptr, nullptr, nullptr);
    sqlite3_close(db);

    const char *select = "SELECT row_json FROM workspaces ORDER BY applied_unix_ms ASC;";
    for (auto _ : state) {
        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        // Output is discarded so that no terminal or pipe reader slows the child.
        posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, "/dev/null", O_WRONLY, 0);
        char *argv[] = {const_cast<char *>("sqlite3"), const_cast<char *>(path.c_str()), const_cast<char *>(select),
                        nullptr};
        pid_t pid = -1;
        if (posix_spawn(&pid, "/usr/bin/sqlite3", &actions, nullptr, argv, environ) == 0) {
            int status = 0;
            // Waiting makes the iteration last until the tool has exited, and it also reaps the
            // child.
            waitpid(pid, &status, 0);
        }
        posix_spawn_file_actions_destroy(&actions);
    }
    // rmdir removes only an empty directory, so the file goes first.
    unlink(path.c_str());
    rmdir(dir);
}
BENCHMARK(BM_Sqlite3CliSameSelect)->UseRealTime()->Unit(benchmark::kMillisecond);

void BM_ObsRecordEvent(benchmark::State &state) {
    // The function runs once in each thread, so one of them sets the level. The threads meet at
    // the start of the loop, so it is set before any event is recorded.
    if (state.thread_index() == 0)
        quenlark_obs_set_min_level(1);
    for (auto _ : state)
        quenlark_obs_record_event(2, "bench", "event", 3, R"({"n":1})");
}
BENCHMARK(BM_ObsRecordEvent)->Threads(1)->Threads(8)->UseRealTime();

} // namespace

BENCHMARK_MAIN();
