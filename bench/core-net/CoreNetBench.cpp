// Figures of the network transport against the cloud stand-in on loopback:
//   sync ROWS       initial sync of ROWS rows (~1 KB each) to the last kind-3
//                   event, with the process's peak memory growth
//   parse ROWS      nlohmann parse and the core's shape parser over the same bodies
//   sqlite ROWS     plain SQLite insert loop of the same rows (autocommit, one prepared statement)
//   tight ROWS [apply-seq]
//                   the tight limit: the core's shape parser over the same bodies, then
//                   their rows inserted in one transaction into a table with a text primary
//                   key and an index on the applied time (the cache's table before its rows
//                   took their apply order from the rowid); with `apply-seq`, into a table
//                   laid out as the cache's is now (rowid apply order, unique key)
//   write N         write round trips (write → kind-4 event), plain and TLS,
//                   beside curl posting to the same route
//   chunked N [buffer]
//                   N reads of an endless chunked body from a loopback peer
//                   (each refused at the body cap), into a string (with
//                   `buffer`, a response buffer), with the peak memory growth
// Each subcommand runs in a fresh process so its peak memory is its own.
// QUENLARK_BENCH_CLOUD=PATH serves from another build of the stand-in.
#include "quenlark_core.h"
#include "shape/ShapeMessages.h"
#include "transport/HttpClient.h"
#include "transport/WriteJob.h"

#include <nlohmann/json.hpp>
#include <sqlite3.h>

#include <algorithm>
#include <arpa/inet.h>
#include <atomic>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <filesystem>
#include <fstream>
#include <netinet/in.h>
#include <poll.h>
#include <spawn.h>
#include <string>
#include <sys/resource.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>
#include <vector>

// Measures one part of the transport per run, picked by the first argument, and prints a line of
// figures for it. Apart from the plain SQLite loop and the chunked reads, the benchmarks start a
// Cloud child process, learn its port from its stdout and have it filled before a clock starts.
// The sync and write runs then go through the C interface, where a callback adds to the atomics of
// a Counter and the main thread polls them. The parse and tight runs take raw bodies from
// fetchBodies and work on those buffers. Child ends and reaps its process when it leaves scope, so
// early returns clean up too.
extern char **environ;

namespace {

using Clock = std::chrono::steady_clock;
using quenlark::transport::HttpMethod;

// CPU time of every thread of this process so far (user + system), in ms.
double cpuMs() {
    rusage usage{};
    ::getrusage(RUSAGE_SELF, &usage);
    // Seconds and microseconds are separate fields: 1 s and 250000 us give 1000 + 250 = 1250 ms.
    const auto ms = [](const timeval &t) { return t.tv_sec * 1e3 + t.tv_usec / 1e3; };
    return ms(usage.ru_utime) + ms(usage.ru_stime);
}

double msSince(Clock::time_point start) {
    return std::chrono::duration<double, std::milli>(Clock::now() - start).count();
}

// Finds the first line that starts with `field` and converts what follows. The caller passes the
// colon too; stol skips the blanks and stops at the unit, so "VmHWM:    2048 kB" gives 2048. A
// field that is not there gives 0.
long statusKb(const char *field) {
    std::ifstream in("/proc/self/status");
    std::string line;
    while (std::getline(in, line))
        if (line.rfind(field, 0) == 0)
            return std::stol(line.substr(std::strlen(field)));
    return 0;
}

// Owns a process and the read end of its stdout. A pid of -1 means there is nothing left to end,
// which is how writes() hands back a child it has already waited for.
struct Child {
    pid_t pid = -1;
    int out = -1;
    ~Child() {
        if (pid > 0) {
            ::kill(pid, SIGTERM);
            ::waitpid(pid, nullptr, 0);
        }
        // The pipe is closed after the process is gone, so the child does not meet a broken pipe
        // while it is still running.
        if (out >= 0)
            ::close(out);
    }
};

// Starts args[0] with the other entries as its arguments. posix_spawnp looks a bare name such as
// "curl" up in PATH and takes a name with a slash as it stands. With captureStdout the read end
// goes to child.out, even when the start failed, so the destructor closes it in both cases.
bool spawn(Child &child, const std::vector<std::string> &args, bool captureStdout) {
    int fds[2] = {-1, -1};
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    if (captureStdout) {
        // O_CLOEXEC keeps both pipe ends out of the new program. The copy that dup2 makes as
        // stdout does not carry the flag, so that one stays open there.
        if (pipe2(fds, O_CLOEXEC) != 0)
            return false;
        posix_spawn_file_actions_adddup2(&actions, fds[1], STDOUT_FILENO);
    }
    // These pointers borrow the text of `args`, which must stay unchanged until the spawn call
    // returns. The list has to end in a null pointer.
    std::vector<char *> argv;
    for (const auto &a : args)
        argv.push_back(const_cast<char *>(a.c_str()));
    argv.push_back(nullptr);
    const int rc = posix_spawnp(&child.pid, argv[0], &actions, nullptr, argv.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    // The parent must drop its write end: while it is open, readLine would wait forever on a child
    // that exits without printing a newline.
    if (captureStdout) {
        ::close(fds[1]);
        child.out = fds[0];
    }
    return rc == 0;
}

// Reads byte by byte, so what follows the newline stays in the pipe. End of file or an error ends
// the line too, and the result may then be empty.
std::string readLine(int fd) {
    std::string line;
    char c;
    while (::read(fd, &c, 1) == 1 && c != '\n')
        line += c;
    return line;
}

// The stand-in with `rows` generated workflow runs of about 1 KB.
struct Cloud {
    Child child;
    uint16_t port = 0;

    bool start(size_t rows, std::vector<std::string> extra = {}) {
        // QUENLARK_BENCH_CLOUD runs another build of the stand-in (e.g. the one before a change).
        const char *other = std::getenv("QUENLARK_BENCH_CLOUD");
        // The `extra` arguments go behind these; writes() passes its certificate and key that way.
        std::vector<std::string> args = {
            other && *other ? other : QUENLARK_CLOUD_BIN, "--port", "0", "--chunk-rows", "2000", "--demo"};
        args.insert(args.end(), extra.begin(), extra.end());
        if (!spawn(child, args, true))
            return false;
        // Blocks until the first line is out. The port is what follows its last colon, so a line
        // ending in ":40123" gives 40123.
        const std::string line = readLine(child.out);
        port = static_cast<uint16_t>(std::stoi(line.substr(line.rfind(':') + 1)));
        // With 0 rows the demo data is all there is, which is enough for the write benchmark.
        if (rows) {
            const std::string path = "/__admin/generate/workflow_runs?count=" + std::to_string(rows) + "&bytes=1024";
            quenlark::transport::JsonRequest request{HttpMethod::Post, path, std::nullopt, ""};
            auto response = quenlark::transport::writeRequest(endpoint(), request, {5000, 120000}, nullptr);
            if (!response || response->status != 200)
                return false;
        }
        return true;
    }
    quenlark::core::Endpoint endpoint() const { return {"127.0.0.1", port, false}; }
};

// Tallies events by kind. The callback runs while the main thread polls these fields, so they are
// atomic. `user` is the Counter's address, so the Counter must stay in place as long as the
// session can still call back.
struct Counter {
    std::atomic<size_t> deltas{0};
    std::atomic<size_t> acks{0};
    static void callback(void *user, uint32_t kind, const char *) {
        auto *self = static_cast<Counter *>(user);
        if (kind == QUENLARK_EVENT_SHAPE_DELTA)
            self->deltas.fetch_add(1);
        else if (kind == QUENLARK_EVENT_WRITE_ACK)
            self->acks.fetch_add(1);
    }
};

// The bearer points to a string literal, which lives as long as the program, so the pointer stays
// valid after this returns.
bool token(void *, quenlark_core_credentials *out) {
    out->bearer = "test-token";
    return true;
}

// All bodies of a catch-up from offset -1, as the poller would fetch them.
std::vector<std::string> fetchBodies(const Cloud &cloud) {
    // Each response names the handle and offset for the next request, so the requests must run one
    // after another. The first one has no handle yet. The loop ends at the response marked up to
    // date; a failed or non-200 request ends it as well, and the result then holds the bodies read
    // so far.
    std::vector<std::string> bodies;
    std::string offset = "-1";
    std::optional<std::string> handle;
    for (;;) {
        std::string target = "/v1/shape?table=workflow_runs&where=&offset=" + offset;
        if (handle)
            target += "&handle=" + *handle;
        auto response = quenlark::transport::httpGet(cloud.endpoint(), {target, std::string_view("test-token"), {}},
                                                     {5000, 60000}, nullptr);
        if (!response || response->status != 200)
            break;
        // Copied into strings of their own, because the response is gone by the time the next
        // request is built.
        handle = std::string(*quenlark::transport::findHeader(*response, "electric-handle"));
        offset = std::string(*quenlark::transport::findHeader(*response, "electric-offset"));
        const bool upToDate = quenlark::transport::findHeader(*response, "electric-up-to-date").has_value();
        bodies.push_back(std::move(response->body));
        if (upToDate)
            break;
    }
    return bodies;
}

// Times the span from the subscribe call to the delta event of the last row, then sets the growth
// in memory against what the cache and one body need.
int sync(size_t rows) {
    Cloud cloud;
    if (!cloud.start(rows))
        return 1;
    const long baseline = statusKb("VmRSS:");
    quenlark_core *core = quenlark_core_new(&token, nullptr, nullptr);
    const std::string url = "http://127.0.0.1:" + std::to_string(cloud.port);
    quenlark_core_config config{"default", url.c_str(), nullptr, nullptr, nullptr, 0};
    quenlark_core_session *session = quenlark_core_connect(core, &config, nullptr);
    Counter counter;
    quenlark_core_set_event_callback(session, &Counter::callback, &counter);
    const size_t expected = rows + 4; // the demo's four runs too
    // Both clocks start before the subscribe call, so the first request is part of the figure.
    const double cpuStart = cpuMs();
    const auto start = Clock::now();
    quenlark_core_subscribe(session, "workflow_runs", "{}", nullptr);
    // Counts one delta event per row: for 1000 rows it waits for 1004. The short sleep keeps the
    // polling from using up a CPU, at the price of about 0.2 ms of resolution.
    while (counter.deltas.load() < expected)
        std::this_thread::sleep_for(std::chrono::microseconds(200));
    const double ms = msSince(start);
    const double cpu = cpuMs() - cpuStart;
    // Must be read before fetchBodies runs below, since those copies of the bodies could raise the
    // high-water mark.
    const long peak = statusKb("VmHWM:");
    // What the cache holds once synced (SQLite's own count of its memory), and the largest response body.
    const double cacheMb = static_cast<double>(sqlite3_memory_used()) / (1024.0 * 1024.0);
    // The bodies are fetched a second time just to learn the size of the largest; the time, CPU
    // and peak figures are already taken.
    size_t largest = 0;
    for (const auto &body : fetchBodies(cloud))
        largest = std::max(largest, body.size());
    const double largestMb = static_cast<double>(largest) / (1024.0 * 1024.0);
    // /proc counts in kB, so a growth of 3072 becomes 3.0 MB. A printed ratio of 1.00 means that
    // the peak grew by exactly the cache plus one largest body.
    const double growthMb = (peak - baseline) / 1024.0;
    std::printf("sync %zu rows: %.1f ms (%.0f rows/s), peak RSS growth %.1f MB; cache %.1f MB + largest body %.1f MB "
                "= %.1f MB, growth / that %.2f; cpu %.1f ms\n",
                expected, ms, expected / ms * 1000, growthMb, cacheMb, largestMb, cacheMb + largestMb,
                growthMb / (cacheMb + largestMb), cpu);
    // The session is closed before the core it came from, and both while `counter` still exists,
    // since the callback holds its address.
    quenlark_core_disconnect(session);
    quenlark_core_free(core);
    return 0;
}

// Runs both parsers over the same bodies in memory, with the fetch timed on its own.
int parse(size_t rows) {
    Cloud cloud;
    if (!cloud.start(rows))
        return 1;
    auto start = Clock::now();
    auto bodies = fetchBodies(cloud);
    const double fetchMs = msSince(start);
    size_t bytes = 0;
    for (const auto &b : bodies)
        bytes += b.size();
    start = Clock::now();
    size_t elements = 0;
    // This pass has to come first, because the core's parser below changes the bodies. Each
    // document is built and destroyed inside the timed loop, so the figure includes freeing it.
    for (const auto &b : bodies)
        elements += nlohmann::json::parse(b).size();
    const double nlohmannMs = msSince(start);
    start = Clock::now();
    size_t messages = 0;
    for (auto &b : bodies) // rewritten in place, as the poller does
        messages += quenlark::shape::parseShapeMessages(b)->size();
    const double coreMs = msSince(start);
    std::printf("parse %zu bodies, %.1f MB, %zu elements: nlohmann::json::parse %.1f ms, parseShapeMessages %.1f ms "
                "(%zu messages); fetching them from the stand-in one after another took %.1f ms\n",
                bodies.size(), bytes / 1e6, elements, nlohmannMs, coreMs, messages, fetchMs);
    return 0;
}

// The database is in memory, so the figure holds SQLite's own work and no disk writes.
int sqliteLoop(size_t rows) {
    sqlite3 *db = nullptr;
    sqlite3_open(":memory:", &db);
    sqlite3_exec(
        db,
        "CREATE TABLE workflow_runs(pk TEXT PRIMARY KEY, subscription_id INTEGER NOT NULL, row_json TEXT NOT NULL,"
        " applied_unix_ms INTEGER NOT NULL);",
        nullptr, nullptr, nullptr);
    // 46 bytes of opening text, 960 of padding and 2 to close make 1008 bytes. Every row stores
    // this same text; the primary key is what differs.
    const std::string row =
        std::string(R"({"run_id":"g-0","status":"running","padding":")") + std::string(960, 'x') + "\"}";
    sqlite3_stmt *stmt = nullptr;
    // The keys g-0, g-1 and so on are distinct, so the update branch does not run here, but each
    // insert still pays for the uniqueness check.
    sqlite3_prepare_v2(
        db,
        "INSERT INTO workflow_runs(pk, subscription_id, row_json, applied_unix_ms) VALUES (?1, 1, ?2, ?3) "
        "ON CONFLICT(pk) DO UPDATE SET row_json=excluded.row_json, applied_unix_ms=excluded.applied_unix_ms;",
        -1, &stmt, nullptr);
    const auto start = Clock::now();
    for (size_t i = 0; i < rows; ++i) {
        const std::string pk = "g-" + std::to_string(i);
        // `pk` dies at the end of the iteration while the statement stays bound to it, so SQLite
        // must take a copy. `row` outlives the loop and can be bound without one.
        sqlite3_bind_text(stmt, 1, pk.data(), static_cast<int>(pk.size()), SQLITE_TRANSIENT);
        sqlite3_bind_text(stmt, 2, row.data(), static_cast<int>(row.size()), SQLITE_STATIC);
        sqlite3_bind_int64(stmt, 3, static_cast<sqlite3_int64>(i));
        // With no BEGIN around the loop, each step is a transaction of its own.
        sqlite3_step(stmt);
        // SQLite refuses new bindings on a statement that has been stepped and not reset, so the
        // next iteration depends on this.
        sqlite3_reset(stmt);
    }
    const double ms = msSince(start);
    // The statement goes first: sqlite3_close refuses to close a connection that still has one.
    sqlite3_finalize(stmt);
    sqlite3_close(db);
    std::printf("sqlite insert loop %zu rows (autocommit, one prepared statement): %.1f ms (%.0f rows/s)\n", rows, ms,
                rows / ms * 1000);
    return 0;
}

// The least an initial sync can cost once the bodies are here: parsing them with the
// core's own parser (keys to primary keys, as the poller does), then inserting
// the same rows in one transaction, one prepared statement, into a table shaped
// like the cache's: its primary key and its apply-order index. Fetching the
// bodies is not timed.
int tightLimit(size_t rows, bool applySeq) {
    Cloud cloud;
    if (!cloud.start(rows))
        return 1;
    // This vector must stay alive and in place until the COMMIT, because the parsed rows point
    // into its strings.
    auto bodies = fetchBodies(cloud);
    sqlite3 *db = nullptr;
    sqlite3_open(":memory:", &db);
    // In the first layout apply_seq is the rowid itself, so the only extra index to maintain is
    // that of the unique key. The second layout maintains two, one for the text key and one for
    // the applied time.
    sqlite3_exec(db,
                 applySeq ? "CREATE TABLE workflow_runs (apply_seq INTEGER PRIMARY KEY, pk TEXT NOT NULL UNIQUE, "
                            "subscription_id INTEGER NOT NULL, row_json TEXT NOT NULL, applied_unix_ms INTEGER NOT "
                            "NULL);"
                          : "CREATE TABLE workflow_runs (pk TEXT PRIMARY KEY, subscription_id INTEGER NOT NULL, "
                            "row_json TEXT NOT NULL, applied_unix_ms INTEGER NOT NULL);\n"
                            "CREATE INDEX idx_workflow_runs_applied ON workflow_runs(applied_unix_ms);",
                 nullptr, nullptr, nullptr);
    sqlite3_stmt *stmt = nullptr;
    // One statement serves both tables. It does not name apply_seq, so SQLite assigns that number
    // as rows are added.
    sqlite3_prepare_v2(db,
                       "INSERT INTO workflow_runs(pk, subscription_id, row_json, applied_unix_ms) VALUES (?1, 1, ?2, "
                       "?3) ON CONFLICT(pk) DO NOTHING;",
                       -1, &stmt, nullptr);
    // Preparing fails if the table does not exist, so this check also catches a failed CREATE
    // TABLE.
    if (!stmt)
        return 1;

    // The CPU clock runs over parsing and inserting together, while the wall clock is started anew
    // for each.
    const double cpuStart = cpuMs();
    auto start = Clock::now();
    // The key is an owned string, the row a view. The views are used after `messages` is gone, so
    // they rely on the text in `bodies`.
    std::vector<std::pair<std::string, std::string_view>> parsed;
    for (auto &body : bodies) { // rewritten in place, as the poller does
        const auto messages = quenlark::shape::parseShapeMessages(body);
        if (!messages)
            return 1;
        // Messages of other kinds carry no row to insert and are left out, so `parsed` may be
        // shorter than the list of messages.
        for (const auto &message : *messages)
            if (message.kind == quenlark::shape::ShapeMessageKind::Insert)
                parsed.emplace_back(quenlark::shape::primaryKeyOf(message.key), message.rowText);
    }
    const double parseMs = msSince(start);

    start = Clock::now();
    // One timestamp serves all rows, so the entries in the applied-time index are equal and are
    // ordered by rowid.
    const auto appliedMs =
        std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::system_clock::now().time_since_epoch())
            .count();
    // Without this, each insert would commit by itself, as in sqliteLoop, and the figure would no
    // longer be a lower bound.
    sqlite3_exec(db, "BEGIN;", nullptr, nullptr, nullptr);
    size_t stored = 0;
    for (const auto &[pk, row] : parsed) {
        // Neither text is copied: `parsed` does not change during the loop, and it and the bodies
        // outlive the statement.
        sqlite3_bind_text(stmt, 1, pk.data(), static_cast<int>(pk.size()), SQLITE_STATIC);
        sqlite3_bind_text(stmt, 2, row.data(), static_cast<int>(row.size()), SQLITE_STATIC);
        sqlite3_bind_int64(stmt, 3, appliedMs);
        // The comparison adds 1 for a step that ran to its end. A step that failed leaves `stored`
        // short of the row count, and the run then returns 1.
        stored += sqlite3_step(stmt) == SQLITE_DONE;
        sqlite3_reset(stmt);
    }
    sqlite3_exec(db, "COMMIT;", nullptr, nullptr, nullptr);
    // Read after the COMMIT, so the cost of committing is included.
    const double insertMs = msSince(start);
    const double cpu = cpuMs() - cpuStart;
    sqlite3_finalize(stmt);
    sqlite3_close(db);
    std::printf("tight limit%s %zu rows: parseShapeMessages %.1f ms + one-transaction insert %.1f ms = %.1f ms "
                "(%zu stored); cpu %.1f ms\n",
                applySeq ? " (apply-seq table)" : "", parsed.size(), parseMs, insertMs, parseMs + insertMs, stored,
                cpu);
    return stored == parsed.size() ? 0 : 1;
}

// Sorts its own copy, so the caller's samples keep their order. For an even count it takes the
// upper of the two middle values: 1, 2, 3, 4 gives 3. No samples give 0.
double median(std::vector<double> v) {
    std::sort(v.begin(), v.end());
    return v.empty() ? 0 : v[v.size() / 2];
}

// Round trips of workflow_run.rerun through the C interface, then curl on the same route.
int writes(size_t count, bool tls, const std::string &certDir) {
    Cloud cloud;
    std::vector<std::string> extra;
    if (tls)
        extra = {"--tls-cert", certDir + "/localhost.crt", "--tls-key", certDir + "/localhost.key"};
    if (!cloud.start(0, extra))
        return 1;
    quenlark_core *core = quenlark_core_new(&token, nullptr, nullptr);
    // The URL uses a host name and not the address, because TLS clients such as curl check the
    // name in the URL against the certificate.
    const std::string url = std::string(tls ? "https" : "http") + "://localhost:" + std::to_string(cloud.port);
    quenlark_core_config config{"default", url.c_str(), nullptr, nullptr, nullptr, 0};
    quenlark_core_session *session = quenlark_core_connect(core, &config, nullptr);
    Counter counter;
    quenlark_core_set_event_callback(session, &Counter::callback, &counter);
    const char *payload = R"({"repo_owner":"acme","repo_name":"app","run_id":"run-1"})";
    std::vector<double> core_ms;
    for (size_t i = 0; i < count; ++i) {
        // The count must be read before the write is sent. Read afterwards, it could already
        // include this write's ack, and the loop below would wait for one that does not come.
        // Writes go one at a time, so a change in the count belongs to this write.
        const size_t before = counter.acks.load();
        const auto start = Clock::now();
        quenlark_core_write(session, "workflow_run.rerun", payload, nullptr);
        while (counter.acks.load() == before)
            std::this_thread::sleep_for(std::chrono::microseconds(50));
        core_ms.push_back(msSince(start));
    }
    // The session ends before the two comparison loops below, so its traffic does not run beside
    // them.
    quenlark_core_disconnect(session);
    quenlark_core_free(core);

    // The write thread's body alone: bearer, route, connection (and handshake), request, response.
    std::vector<double> exchange_ms;
    // The bearer is at hand at once and the resulting message is dropped, so no event delivery is
    // counted in this figure.
    quenlark::transport::WriteContext context{{"localhost", cloud.port, tls},
                                              [] { return quenlark::core::CoreResult<std::string>("test-token"); },
                                              [](quenlark::transport::Message) {},
                                              {5000, 30000},
                                              nullptr};
    for (size_t i = 0; i < count; ++i) {
        const auto start = Clock::now();
        // The payload is parsed again for each job, within the timed span.
        quenlark::transport::runWriteJob({i + 1, "workflow_run.rerun", quenlark::core::WritePayload::parse(payload)},
                                         context);
        exchange_ms.push_back(msSince(start));
    }

    std::vector<double> curlTotal, curlProcess;
    const std::string route = url + "/api/repos/acme/app/runs/run-1/rerun";
    // Every sample starts a process, so the number is capped: a count of 1000 gives 50 samples, a
    // count of 10 gives 10.
    for (size_t i = 0; i < std::min<size_t>(count, 50); ++i) {
        Child curl;
        // The response body goes to /dev/null, so the one line on stdout is the -w output, the
        // time in seconds.
        std::vector<std::string> args = {"curl",   "-s",
                                         "-o",     "/dev/null",
                                         "-w",     "%{time_total}\n",
                                         "-X",     "POST",
                                         "-H",     "Authorization: Bearer test-token",
                                         "-H",     "Content-Type: application/json",
                                         "--data", payload,
                                         route};
        // Inserted right behind the program name, so that curl accepts certificates issued by this
        // CA.
        if (tls)
            args.insert(args.begin() + 1, {"--cacert", certDir + "/ca.crt"});
        const auto start = Clock::now();
        if (!spawn(curl, args, true))
            return 1;
        // Blocks until curl prints its time, which it does when the transfer is over.
        const std::string total = readLine(curl.out);
        ::waitpid(curl.pid, nullptr, 0);
        // The process is already reaped. With its pid still here, the destructor would signal a
        // number the system may have given to another process.
        curl.pid = -1;
        // This figure includes starting and ending curl; the next one is curl's own measure,
        // turned from seconds to ms, so 0.012 becomes 12.
        curlProcess.push_back(msSince(start));
        curlTotal.push_back(std::stod(total) * 1000);
    }
    std::printf("write round trip %s (%zu): write to kind-4 event median %.2f ms, write thread alone median %.2f ms;"
                " curl time_total median %.2f ms, curl process median %.2f ms\n",
                tls ? "TLS" : "plain", count, median(core_ms), median(exchange_ms), median(curlTotal),
                median(curlProcess));
    return 0;
}

// A peer that answers every request with a chunked body that never ends.
int endlessChunks(size_t reads, bool buffered) {
    // Runs the peer on a thread of this process and counts how many reads the client ends with an
    // error. Here an error is the wanted result: the run returns 0 when every read was refused.
    const int listener = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    // The port in `address` is still 0, so bind picks a free one and getsockname writes it back in
    // network byte order; ntohs turns it round further down.
    socklen_t length = sizeof address;
    if (::bind(listener, reinterpret_cast<sockaddr *>(&address), sizeof address) != 0 || ::listen(listener, 4) != 0 ||
        ::getsockname(listener, reinterpret_cast<sockaddr *>(&address), &length) != 0)
        return 1;
    // The thread takes copies of the socket and the count. It serves one connection per read, so
    // it ends by itself once the client has made them all.
    std::thread serving([listener, reads] {
        const std::string head = "HTTP/1.1 200 OK\r\nTransfer-Encoding: chunked\r\n\r\n";
        std::string burst;
        // Each chunk is the size line "1000" in hex, 4096 bytes of data and a line end: 4104
        // bytes, or 65664 for the 16 of them.
        for (int i = 0; i < 16; ++i)
            burst += "1000\r\n" + std::string(0x1000, 'x') + "\r\n";
        for (size_t i = 0; i < reads; ++i) {
            const int client = ::accept4(listener, nullptr, nullptr, SOCK_CLOEXEC);
            if (client < 0)
                return;
            // The request is received just to wait for it; its content does not matter to the
            // answer.
            char request[4096];
            [[maybe_unused]] const auto got = ::recv(client, request, sizeof request, 0);
            ::send(client, head.data(), head.size(), MSG_NOSIGNAL);
            // No chunk of size 0 is sent, so the body has no end and the loop stops when the
            // client's side closes. MSG_NOSIGNAL makes that a failed send where SIGPIPE would end
            // the process.
            while (::send(client, burst.data(), burst.size(), MSG_NOSIGNAL) > 0) {
            }
            ::close(client);
        }
    });
    const quenlark::core::Endpoint endpoint{"127.0.0.1", ntohs(address.sin_port), false};
    const quenlark::transport::GetRequest request{"/v1/shape", {}, {}};
    const quenlark::transport::ConnectionTimeouts timeouts{5000, 60000, 0};
    int refused = 0;
    {
        // The starting point is the peak so far, not the current size, so the printed growth is
        // what the reads add above it.
        const long baseline = statusKb("VmHWM:");
        const auto start = Clock::now();
        for (size_t i = 0; i < reads; ++i) {
            // `sent` lives for one iteration. The peer keeps sending on this connection until it
            // closes, and accepts the next one after that.
            auto sent = quenlark::transport::sendGet(endpoint, request, timeouts, nullptr);
            if (!sent)
                return 1;
            if (buffered)
                refused += !sent->receiveBuffered();
            else
                refused += !sent->receive();
        }
        std::printf("chunked %s: %zu reads in %.1f ms, peak RSS growth %.1f MB\n",
                    buffered ? "into a response buffer" : "into a string", reads, msSince(start),
                    (statusKb("VmHWM:") - baseline) / 1024.0);
    }
    // The peer must be done before its listening socket is closed.
    serving.join();
    ::close(listener);
    return refused == static_cast<int>(reads) ? 0 : 1;
}

} // namespace

int main(int argc, char **argv) {
    if (argc < 3) {
        std::fprintf(stderr,
                     "usage: core_net_bench sync|parse|sqlite|tight|write|chunked N [CERT_DIR for TLS writes]\n");
        return 2;
    }
    const std::string what = argv[1];
    // A count that is not a number makes stoul throw, which ends the program.
    const size_t n = std::stoul(argv[2]);
    if (what == "sync")
        return sync(n);
    if (what == "parse")
        return parse(n);
    if (what == "sqlite")
        return sqliteLoop(n);
    if (what == "chunked")
        return endlessChunks(n, argc >= 4 && std::string(argv[3]) == "buffer");
    if (what == "tight")
        return tightLimit(n, argc >= 4 && std::string(argv[3]) == "apply-seq");
    if (what == "write") {
        // The plain run comes first. The TLS run follows if a certificate directory is given, and
        // a failure in either makes the exit code nonzero.
        int rc = writes(n, false, "");
        if (argc >= 4) {
            // OpenSSL takes its default CA file from this variable, so it has to be set before the
            // TLS run opens connections.
            setenv("SSL_CERT_FILE", (std::string(argv[3]) + "/ca.crt").c_str(), 1);
            rc |= writes(n, true, argv[3]);
        }
        return rc;
    }
    return 2;
}
