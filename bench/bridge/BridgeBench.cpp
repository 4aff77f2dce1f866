// A burst of 1,000 row deltas on a 10,000-row and then a 100,000-row
// workflow_runs table, through the real core (memory transport) into the store
// hub: the time until the runs store has published the final state, and how
// many store re-queries the burst caused. The peer, measured in the same run,
// is what one re-query per delta would cost: 1,000 times the median of a single
// RunsStore refresh. Beside each refresh, the whole-table read the refresh
// used to pay before keeping its newest rows.
#include "bridge/QuenlarkRuntime.h"
#include "bridge/QuenlarkStore.h"
#include "bridge/RuntimeSession.h"

#include <quenlark_core.h>
#include <quenlark_core_testing.h>

#include <QCoreApplication>
#include <QElapsedTimer>

#include <nlohmann/json.hpp>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <thread>

using namespace Quenlark;

namespace {

constexpr int burst = 1000;

bool waitUntil(const std::function<bool()> &condition, int timeoutMs) {
    QElapsedTimer timer;
    timer.start();
    while (!condition()) {
        if (timer.elapsed() > timeoutMs)
            return false;
        QCoreApplication::processEvents(QEventLoop::AllEvents, 1);
    }
    return true;
}

void push(quenlark_core_session *session, int id, const std::string &status, std::int64_t updatedAt) {
    const std::string pk = "run-" + std::to_string(id);
    const nlohmann::json row = {{"run_id", pk},
                                {"status", status},
                                {"workflow_slug", "bench"},
                                {"summary", "a run of the benchmark"},
                                {"created_at", 1700000000000LL},
                                {"updated_at", updatedAt}};
    quenlark_core_error error =
        quenlark_core_testing_push_upsert(session, 0, "workflow_runs", pk.c_str(), row.dump().c_str());
    if (error.code != 0) {
        std::fprintf(stderr, "push failed: %s\n", error.message ? error.message : "?");
        std::exit(1);
    }
}

std::size_t cachedRows(RuntimeSession &session) {
    auto text = session.cacheQuery("workflow_runs", std::nullopt, 0, 0);
    return text ? nlohmann::json::parse(*text).size() : 0;
}

double medianMs(const std::function<void()> &work) {
    std::vector<double> times;
    for (int i = 0; i < 9; ++i) {
        QElapsedTimer timer;
        timer.start();
        work();
        times.push_back(static_cast<double>(timer.nsecsElapsed()) / 1e6);
    }
    std::sort(times.begin(), times.end());
    return times[times.size() / 2];
}

} // namespace

int main(int argc, char **argv) {
    setenv("QUENLARK_REMOTE_SANDBOX_ENABLED", "1", 1);
    QCoreApplication app(argc, argv);
    auto runtime = *QuenlarkRuntime::create([] { return std::optional<QuenlarkCredentials>{}; });
    quenlark_core_use_memory_transport(runtime->handle());
    auto session = *RuntimeSession::connect(*runtime, EngineConfig{"default", "http://127.0.0.1:9", {}, {}, {}, 512});
    auto store = std::make_unique<QuenlarkStore>(session);

    int filled = 0;
    for (const int tableRows : {10000, 100000}) {
        for (int i = filled; i < tableRows; ++i)
            push(session->raw(), i, "running", 1700000000000LL + i);
        filled = tableRows;
        if (!waitUntil([&] { return cachedRows(*session) == static_cast<std::size_t>(tableRows); }, 120000)) {
            std::fprintf(stderr, "the table never filled\n");
            return 1;
        }
        // Let the preload's events drain before measuring.
        std::uint64_t seen = 0;
        waitUntil(
            [&] {
                const std::uint64_t now = store->eventRefreshCount();
                const bool quiet = now == seen;
                seen = now;
                QCoreApplication::processEvents();
                std::this_thread::sleep_for(std::chrono::milliseconds(100));
                return quiet;
            },
            60000);

        // Peer: one refresh of the runs store on this table.
        const double singleMs = medianMs([&] { store->runs()->refresh(); });
        // What the refresh read before it asked for the newest rows only.
        const double wholeTableMs = medianMs([&] { (void)session->cacheQuery("workflow_runs", std::nullopt, 0, 0); });

        const std::uint64_t before = store->eventRefreshCount();
        const std::int64_t base = 1800000000000LL + tableRows;
        const std::string lastId = "run-" + std::to_string(tableRows - 1);
        QElapsedTimer timer;
        timer.start();
        for (int i = 0; i < burst; ++i) {
            const int id = tableRows - burst + i;
            push(session->raw(), id, i == burst - 1 ? "final" : "updated", base + i);
        }
        const bool published = waitUntil(
            [&] {
                const auto &rows = store->runs()->rows();
                return !rows.empty() && rows.front().runId == lastId && rows.front().status == "final";
            },
            60000);
        const double burstMs = static_cast<double>(timer.nsecsElapsed()) / 1e6;
        if (!published) {
            std::fprintf(stderr, "the final state was never published\n");
            return 1;
        }
        const std::uint64_t atPublish = store->eventRefreshCount() - before;
        waitUntil([] { return false; }, 300);
        const std::uint64_t total = store->eventRefreshCount() - before;

        std::printf("burst of %d deltas on a %d-row table\n", burst, tableRows);
        std::printf("time until the final state was published: %.1f ms\n", burstMs);
        std::printf("re-queries: %llu at publication, %llu in all (of %d deltas)\n",
                    static_cast<unsigned long long>(atPublish), static_cast<unsigned long long>(total), burst);
        std::printf("peer: one refresh %.2f ms, x%d (one re-query per delta) = %.0f ms\n", singleMs, burst,
                    singleMs * burst);
        std::printf("ratio burst / per-delta re-query: %.3f\n", burstMs / (singleMs * burst));
        std::printf("whole-table read (the refresh's former cost): %.2f ms\n\n", wholeTableMs);
    }
    store.reset();
    session.reset();
    runtime.reset();
    return 0;
}
