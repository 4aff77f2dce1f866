// Diagnostics figures:
//  1. one DevTelemetryStore::pollOnce that drains 2048 events with fields from
//     the core's ring (limit: 5 ms), median of the repetitions;
//  2. one LogViewerModel load (the newest 1000 entries and the statistics)
//     of a 5 MB app.log, beside `tail -n 1000` of the same file (process start
//     included), medians;
//  3. the CPU time the shown, idle log viewer uses over `seconds` (its refresh
//     reloads the 5 MB file every 3 s).
//
//   build/bench/diagnostics/diagnostics_bench [repetitions] [seconds]

#include "diagnostics/DevTelemetryStore.h"
#include "diagnostics/LogViewerModel.h"
#include "foundation/FileLogWriter.h"

#include "quenlark_core.h"

#include <nlohmann/json.hpp>

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QProcess>
#include <QTemporaryDir>
#include <QTimer>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <string>
#include <sys/resource.h>
#include <time.h>
#include <vector>

using namespace Quenlark;

namespace {

double median(std::vector<double> values) {
    std::ranges::sort(values);
    return values[values.size() / 2];
}

// The calling thread's CPU time in milliseconds: on a loaded machine wall time
// mostly measures waiting for a core.
double threadCpuMs() {
    timespec now{};
    ::clock_gettime(CLOCK_THREAD_CPUTIME_ID, &now);
    return double(now.tv_sec) * 1e3 + double(now.tv_nsec) / 1e6;
}

double cpuSeconds() {
    rusage usage{};
    ::getrusage(RUSAGE_SELF, &usage);
    return double(usage.ru_utime.tv_sec + usage.ru_stime.tv_sec) +
           double(usage.ru_utime.tv_usec + usage.ru_stime.tv_usec) / 1e6;
}

// Runs the event loop until `done` holds.
template <typename Done> void spinUntil(Done done) {
    while (!done())
        QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents, 50);
}

double pollFigure(int repetitions) {
    quenlark_obs_set_min_level(0);
    for (int i = 0; i < 2048; ++i) {
        const std::string fields = R"({"index":)" + std::to_string(i) +
                                   R"(,"shape":"workflow_runs","table":"runs","note":"bench \"quoted\""})";
        quenlark_obs_record_event(2, "quenlark.bench", "bench.event", i, fields.c_str());
    }
    std::vector<double> ms, cpu;
    for (int r = 0; r < repetitions; ++r) {
        DevTelemetryStore store; // cursor 0: takes every event the ring holds
        const auto start = std::chrono::steady_clock::now();
        const double cpuStart = threadCpuMs();
        store.pollOnce();
        cpu.push_back(threadCpuMs() - cpuStart);
        ms.push_back(std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count());
        if (r == 0)
            std::printf("poll: %zu events buffered, ring holds %llu, error: %s\n", store.events().size(),
                        static_cast<unsigned long long>(store.snapshot().totalEventSeq),
                        store.lastPollError().value_or("none").c_str());
    }
    std::vector<double> raw;
    for (int r = 0; r < repetitions; ++r) {
        const double start = threadCpuMs();
        quenlark_core_buffer buffer = quenlark_obs_drain_json(0);
        raw.push_back(threadCpuMs() - start);
        quenlark_core_buffer_free(buffer.data, buffer.len);
    }
    std::printf("the core's drain alone (text built and copied): %.3f ms CPU\n", median(raw));
    std::printf("pollOnce CPU time: %.3f ms\n", median(cpu));
    std::vector<double> parse;
    quenlark_core_buffer text = quenlark_obs_drain_json(0);
    for (int r = 0; r < repetitions; ++r) {
        const double start = threadCpuMs();
        { auto parsed = nlohmann::json::parse(std::string_view(text.data, text.len)); }
        parse.push_back(threadCpuMs() - start);
    }
    std::printf("a whole-document parse of the same %zu bytes (nlohmann, parse and free): %.3f ms CPU\n", text.len,
                median(parse));
    quenlark_core_buffer_free(text.data, text.len);
    return median(ms);
}

} // namespace

int main(int argc, char **argv) {
    QCoreApplication app(argc, argv);
    const int repetitions = argc > 1 ? std::max(1, std::atoi(argv[1])) : 9;
    const int seconds = argc > 2 ? std::max(1, std::atoi(argv[2])) : 60;

    std::printf("pollOnce draining 2048 events with fields: %.3f ms (median of %d)\n", pollFigure(repetitions),
                repetitions);

    QTemporaryDir dir;
    FileLogWriter log(dir.filePath("logs").toStdString());
    // Just under the writer's 5,000,000-byte rotation limit.
    for (int i = 0; log.logFileSize() < 4'900'000; ++i)
        log.append(LogEntry::make(i % 9 == 0 ? LogLevel::warning : LogLevel::info, LogCategory::network,
                                  "Request finished " + std::to_string(i),
                                  LogMetadata{{"method", "listRuns"}, {"ms", std::to_string(i % 300)}}));
    const auto stats = log.stats();
    std::printf("log file: %lld bytes, %lld lines\n", static_cast<long long>(stats.sizeBytes),
                static_cast<long long>(stats.entryCount));

    LogViewerModel viewer(log, QDBusConnection(QString()));
    std::vector<double> loads, tails;
    for (int r = 0; r < repetitions; ++r) {
        QElapsedTimer timer;
        timer.start();
        auto load = viewer.loadLogs();
        spinUntil([&] { return load.isReady(); });
        loads.push_back(double(timer.nsecsElapsed()) / 1e6);

        QProcess tail;
        timer.restart();
        tail.start(QStringLiteral("tail"),
                   {QStringLiteral("-n"), QStringLiteral("1000"), QString::fromStdString(log.logFile().string())});
        tail.waitForFinished(-1);
        tail.readAllStandardOutput();
        tails.push_back(double(timer.nsecsElapsed()) / 1e6);
    }
    std::printf("viewer load (1000 entries + statistics): %.2f ms, tail -n 1000: %.2f ms (medians of %d), %d shown\n",
                median(loads), median(tails), repetitions, viewer.loadedCount());

    // The viewer on screen with nothing happening but its refresh.
    viewer.appeared();
    spinUntil([&] { return !viewer.isLoading(); });
    const double cpuBefore = cpuSeconds();
    QElapsedTimer wall;
    wall.start();
    QTimer::singleShot(seconds * 1000, &app, &QCoreApplication::quit);
    app.exec();
    const double cpu = cpuSeconds() - cpuBefore;
    std::printf("idle viewer over %.0f s: %.2f s CPU (%.1f %% of one core)\n", double(wall.elapsed()) / 1000, cpu,
                100 * cpu / (double(wall.elapsed()) / 1000));
    viewer.disappeared();
    return 0;
}
