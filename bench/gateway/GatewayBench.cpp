// Gateway call overhead and behaviour under load.
//
// 1. One `quenlark --version` per iteration, four ways: posix_spawn of the
//    stand-in with two pipes (the limit), the same through /usr/bin/env (the
//    runner's road before it spawned programs directly), the dispatcher's
//    command line (argument table, the program found along the cached
//    login-shell PATH, output normalisation), and a whole QuenlarkClient call
//    (thread pool, coroutine resume on the main thread, decoding).
// 2. 50 concurrent QuenlarkClient calls with the process pinned to two CPUs,
//    while a 10 ms main-thread timer and the global thread pool keep working:
//    their worst lateness shows whether the gateway starves other work.

#include "gateway/LocalClientDispatcher.h"
#include "gateway/QuenlarkClient.h"
#include "process/ChildProcess.h"
#include "process/LoginShellEnvironment.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QThreadPool>
#include <QTimer>

#include <qcoro/qcorotask.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <numeric>
#include <vector>

#include <sched.h>

using namespace Quenlark;

namespace {

using Clock = std::chrono::steady_clock;

double microseconds(Clock::duration d) { return std::chrono::duration<double, std::micro>(d).count(); }

struct Stats {
    double median;
    double p90;
    double mean;
};

Stats stats(std::vector<double> samples) {
    std::sort(samples.begin(), samples.end());
    const double mean = std::accumulate(samples.begin(), samples.end(), 0.0) / static_cast<double>(samples.size());
    return {samples[samples.size() / 2], samples[samples.size() * 9 / 10], mean};
}

void print(const char *name, const Stats &s, double limitMedian) {
    std::printf("%-44s median %8.0f us  p90 %8.0f us  mean %8.0f us  ratio to spawn %.2f\n", name, s.median, s.p90,
                s.mean, s.median / limitMedian);
}

} // namespace

int main(int argc, char **argv) {
    QCoreApplication app(argc, argv);
    const int iterations = argc > 1 ? std::atoi(argv[1]) : 200;

    // The stand-in is reached through the application tool directory, as in the tests.
    const std::string bin = (std::filesystem::temp_directory_path() / "quenlark-gateway-bench-bin").string();
    std::filesystem::create_directories(bin);
    std::filesystem::remove(bin + "/quenlark");
    std::filesystem::create_symlink(QUENLARK_STANDIN_QUENLARK, bin + "/quenlark");
    Quenlark::setApplicationToolDirectory(bin);
    const auto environment = Quenlark::childProcessEnvironment(std::nullopt, Quenlark::processEnvironment());
    const std::string cwd = std::filesystem::current_path().string();

    // Warm-up: login shell capture, page cache.
    Quenlark::performLocalClientCall({"getOrchestratorVersion", "{}", cwd, "quenlark", "pellory"});

    std::vector<double> spawn, throughEnv, dispatcher, client;
    QuenlarkClient gateway(cwd);
    for (int i = 0; i < iterations; ++i) {
        {
            const auto start = Clock::now();
            ChildProcess child;
            ChildProcess::Options options;
            options.executable = QUENLARK_STANDIN_QUENLARK;
            options.arguments = {"quenlark", "--version"};
            options.environment = environment;
            ChildProcess::start(options, child);
            std::string out, err;
            child.readOutputs(out, err);
            child.wait();
            spawn.push_back(microseconds(Clock::now() - start));
        }
        {
            const auto start = Clock::now();
            ChildProcess child;
            ChildProcess::Options options;
            options.executable = "/usr/bin/env";
            options.arguments = {"/usr/bin/env", "quenlark", "--version"};
            options.environment = environment;
            ChildProcess::start(options, child);
            std::string out, err;
            child.readOutputs(out, err);
            child.wait();
            throughEnv.push_back(microseconds(Clock::now() - start));
        }
        {
            const auto start = Clock::now();
            auto reply = Quenlark::performLocalClientCall({"getOrchestratorVersion", "{}", cwd, "quenlark", "pellory"});
            dispatcher.push_back(microseconds(Clock::now() - start));
            if (!reply) {
                std::fprintf(stderr, "call failed: %s\n", reply.error().description().c_str());
                return 1;
            }
        }
        {
            const auto start = Clock::now();
            auto reply =
                QCoro::waitFor(gateway.callText("getOrchestratorVersion", QuenlarkClient::Arguments::object()));
            client.push_back(microseconds(Clock::now() - start));
            if (!reply)
                return 1;
        }
    }
    const Stats limit = stats(spawn);
    std::printf("%d iterations of `quenlark --version`\n", iterations);
    print("posix_spawn of the stand-in (limit)", limit, limit.median);
    print("the same through /usr/bin/env", stats(throughEnv), limit.median);
    print("dispatcher command line", stats(dispatcher), limit.median);
    print("QuenlarkClient call (pool + coroutine)", stats(client), limit.median);

    // 50 concurrent calls on two CPUs.
    cpu_set_t cpus;
    CPU_ZERO(&cpus);
    CPU_SET(0, &cpus);
    CPU_SET(1, &cpus);
    sched_setaffinity(0, sizeof cpus, &cpus);

    std::atomic<int> done = 0;
    double worstTimerLag = 0;
    QElapsedTimer sinceTick;
    sinceTick.start();
    QTimer ticker;
    ticker.setInterval(10);
    QObject::connect(&ticker, &QTimer::timeout, [&] {
        worstTimerLag = std::max(worstTimerLag, static_cast<double>(sinceTick.nsecsElapsed()) / 1e3 - 10000.0);
        sinceTick.restart();
    });
    ticker.start();

    const auto floodStart = Clock::now();
    std::vector<QCoro::Task<void>> tasks;
    for (int i = 0; i < 50; ++i) {
        tasks.push_back([](QuenlarkClient &c, std::atomic<int> &count) -> QCoro::Task<void> {
            auto reply = co_await c.callText("getOrchestratorVersion", QuenlarkClient::Arguments::object());
            if (!reply)
                std::fprintf(stderr, "concurrent call failed: %s\n", reply.error().description().c_str());
            ++count;
        }(gateway, done));
    }
    // Work on the global pool while the flood runs: its start latency.
    std::vector<double> globalLatency;
    std::atomic<bool> started = false;
    while (done < 50) {
        const auto submitted = Clock::now();
        started = false;
        QThreadPool::globalInstance()->start([&] { started = true; });
        while (!started)
            QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
        globalLatency.push_back(microseconds(Clock::now() - submitted));
        QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
    }
    const double floodMs = microseconds(Clock::now() - floodStart) / 1000.0;
    ticker.stop();
    const Stats global = stats(globalLatency);
    std::printf(
        "50 concurrent calls on 2 CPUs: all done in %.0f ms (%.1f ms per call, %d threads in the gateway pool)\n",
        floodMs, floodMs / 50.0, 16);
    std::printf("  10 ms main-thread timer: worst lateness %.1f ms\n", worstTimerLag / 1000.0);
    std::printf("  global thread pool task start: median %.0f us, worst %.0f us (%zu samples)\n", global.median,
                *std::max_element(globalLatency.begin(), globalLatency.end()), globalLatency.size());
    std::filesystem::remove_all(bin);
    return 0;
}
