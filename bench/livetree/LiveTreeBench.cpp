// The live run tree in a window under load: a 10,000-node tree (running
// paths expanded) fed 1,000 deltas/s for 10 s from the scripted provider.
// Prints frame times (p50, p99, worst) beside the idle frame time of the same
// window, delta written to row on screen (p50, p99), and the cost of one
// index rebuild. The window renders continuously in both phases, so a frame
// time is the whole cost of one turn: events, row pass and drawing.
//
//   xvfb-run -a -s "-screen 0 1280x1024x24" build/bench/livetree/livetree_bench [seconds]

#include "QuenlarkAreaPlugins.h"
#include "devtools/DevToolsStore.h"
#include "devtools/LastLogPerNodeStore.h"
#include "liverun/LiveRunTreeExpansionStore.h"
#include "liverun/LiveRunTreeViewModel.h"
#include "support/ScriptedProvider.h"

#include <QElapsedTimer>
#include <QGuiApplication>
#include <QQmlEngine>
#include <QQuickView>
#include <QTimer>

#include <nlohmann/json.hpp>

#include <algorithm>
#include <cstdio>
#include <map>
#include <random>

using namespace Quenlark;
using nlohmann::json;

namespace {

constexpr int sequences = 100;
constexpr int tasksPerSequence = 99; // 1 + 100 + 9,900 = 10,001 nodes
constexpr int runningSequences = 20; // their tasks are rows: about 2,100 rows

std::int64_t taskId(int sequence, int task) { return 1000 + sequence * 1000 + task; }

json taskNode(int sequence, int task, const std::string &state) {
    return {{"id", taskId(sequence, task)},
            {"type", "task"},
            {"name", "task-" + std::to_string(sequence) + "-" + std::to_string(task)},
            {"props", {{"state", state}, {"startedAtMs", 1.7e12}}},
            {"task", {{"nodeId", "t" + std::to_string(taskId(sequence, task))}, {"kind", "agent"}}},
            {"children", json::array()},
            {"depth", 2}};
}

DevToolsEvent decodeEvent(const json &value) {
    auto event = DevToolsEvent::decode(value);
    if (!event) {
        std::fprintf(stderr, "bad event\n");
        std::exit(1);
    }
    return *event;
}

struct Summary {
    double p50 = 0, p99 = 0, worst = 0;
    std::size_t count = 0;
};

Summary summarise(std::vector<double> values) {
    Summary s;
    if (values.empty())
        return s;
    std::sort(values.begin(), values.end());
    s.count = values.size();
    s.p50 = values[values.size() / 2];
    s.p99 = values[std::min(values.size() - 1, values.size() * 99 / 100)];
    s.worst = values.back();
    return s;
}

} // namespace

int main(int argc, char **argv) {
    // Frames swapped on this thread, so their times and the deltas' line up.
    qputenv("QSG_RENDER_LOOP", "basic");
    QGuiApplication app(argc, argv);
    const int seconds = argc > 1 ? std::max(1, std::atoi(argv[1])) : 10;

    auto provider = std::make_shared<testsupport::ScriptedProvider>();
    DevToolsStore store(provider);
    store.setLogSink([](LogCategory, LogLevel, std::string_view, const LogMetadata &) {});
    LastLogPerNodeStore lastLog(nullptr, nullptr);
    LiveRunTreeExpansionStore expansion;
    store.connectRun("bench");
    app.processEvents();

    json root = {{"id", 1},
                 {"type", "workflow"},
                 {"name", "bench"},
                 {"props", {{"state", "running"}}},
                 {"children", json::array()},
                 {"depth", 0}};
    for (int s = 0; s < sequences; ++s) {
        json sequence = {{"id", 10 + s},
                         {"type", "sequence"},
                         {"name", "seq-" + std::to_string(s)},
                         {"props", {{"state", s < runningSequences ? "running" : "pending"}}},
                         {"children", json::array()},
                         {"depth", 1}};
        for (int t = 0; t < tasksPerSequence; ++t)
            sequence["children"].push_back(taskNode(s, t, s < runningSequences && t == 0 ? "running" : "pending"));
        root["children"].push_back(std::move(sequence));
    }
    std::int64_t seq = 1;
    provider->last().yield(decodeEvent(
        {{"kind", "snapshot"}, {"snapshot", {{"runId", "bench"}, {"seq", seq}, {"frameNo", seq}, {"root", root}}}}));
    while (store.seq() != seq)
        app.processEvents();

    LiveRunTreeViewModel model(&store, &lastLog, &expansion);
    model.setLogSink([](LogLevel, std::string_view, const LogMetadata &) {});
    QQuickView view;
    view.engine()->addImportPath(QStringLiteral("qrc:/qt/qml"));
    view.setInitialProperties({{"viewModel", QVariant::fromValue(&model)}});
    view.setResizeMode(QQuickView::SizeRootObjectToView);
    view.resize(900, 700);
    view.setSource(QUrl(QStringLiteral("qrc:/qt/qml/Quenlark/LiveRun/LiveRunTreeView.qml")));
    if (view.status() != QQuickView::Ready) {
        std::fprintf(stderr, "view: %s\n", qPrintable(view.errors().value(0).toString()));
        return 1;
    }
    view.show();

    // Continuous frames: each swap asks for the next one.
    QElapsedTimer clock;
    clock.start();
    double lastSwap = -1;
    std::vector<double> idleFrames, loadFrames;
    std::vector<double> *frames = &idleFrames;
    std::map<std::int64_t, double> pushedAt; // seq -> ms
    std::int64_t rowsHaveSeq = 0;            // the newest seq a row pass has taken
    std::vector<double> writeToScreen;
    std::vector<double> writeToStore; // the peer: the same deltas applied by the store
    std::int64_t storedSeq = seq;
    QObject::connect(&store, &DevToolsStore::changed, [&] {
        // Once per seq: the first announcement after it was applied.
        if (store.seq() == storedSeq)
            return;
        storedSeq = store.seq();
        if (const auto it = pushedAt.find(storedSeq); it != pushedAt.end())
            writeToStore.push_back(clock.nsecsElapsed() / 1e6 - it->second);
    });
    QObject::connect(&model, &QAbstractItemModel::dataChanged, [&] { rowsHaveSeq = store.seq(); });
    QObject::connect(&model, &QAbstractItemModel::rowsInserted, [&] { rowsHaveSeq = store.seq(); });
    QObject::connect(&view, &QQuickWindow::frameSwapped, [&] {
        const double now = clock.nsecsElapsed() / 1e6;
        if (lastSwap >= 0)
            frames->push_back(now - lastSwap);
        lastSwap = now;
        for (auto it = pushedAt.begin(); it != pushedAt.end() && it->first <= rowsHaveSeq;) {
            writeToScreen.push_back(now - it->second);
            it = pushedAt.erase(it);
        }
        view.update();
    });
    // One second to settle (first frames, icon lookups), then 3 s idle.
    QElapsedTimer phase;
    phase.start();
    while (phase.elapsed() < 1000)
        app.processEvents(QEventLoop::AllEvents, 5);
    idleFrames.clear();
    phase.restart();
    while (phase.elapsed() < 3000)
        app.processEvents(QEventLoop::AllEvents, 5);
    const std::size_t rows = static_cast<std::size_t>(model.rowCount());

    // 1,000 deltas/s: each restates a task of a running sequence (cycling
    // pending, running, finished), so rows on screen change.
    frames = &loadFrames;
    std::mt19937 random(7);
    std::int64_t sent = 0;
    QTimer feeder;
    feeder.setTimerType(Qt::PreciseTimer);
    QElapsedTimer feedClock;
    feedClock.start();
    static const char *cycle[] = {"pending", "running", "finished"};
    QObject::connect(&feeder, &QTimer::timeout, [&] {
        // Catch up to the rate when a turn came late.
        const std::int64_t due = feedClock.elapsed();
        while (sent < due) {
            const int s = static_cast<int>(random() % runningSequences);
            const int t = static_cast<int>(random() % tasksPerSequence);
            const json op = {{"op", "updateProps"}, {"id", taskId(s, t)}, {"props", {{"state", cycle[sent % 3]}}}};
            pushedAt[seq + 1] = clock.nsecsElapsed() / 1e6;
            provider->last().yield(decodeEvent(
                {{"kind", "delta"}, {"delta", {{"baseSeq", seq}, {"seq", seq + 1}, {"ops", json::array({op})}}}}));
            ++seq;
            ++sent;
        }
    });
    feeder.start(1);
    while (phase.elapsed() < 3000 + seconds * 1000)
        app.processEvents(QEventLoop::AllEvents, 5);
    feeder.stop();
    const double wallMs = feedClock.elapsed();
    frames = &idleFrames; // drain without counting
    phase.restart();
    while (phase.elapsed() < 500)
        app.processEvents(QEventLoop::AllEvents, 5);

    // One index rebuild of the whole tree (forced, as for a new frame).
    std::vector<double> rebuilds;
    for (int i = 0; i < 50; ++i) {
        QElapsedTimer t;
        t.start();
        model.rebuildIndices(store.seq(), true);
        model.flush();
        rebuilds.push_back(t.nsecsElapsed() / 1e6);
    }

    const Summary idle = summarise(idleFrames);
    const Summary load = summarise(loadFrames);
    const Summary latency = summarise(writeToScreen);
    const Summary rebuild = summarise(rebuilds);
    const Summary stored = summarise(writeToStore);
    // Frames are paced by the swap (about 16.7 ms at 60 Hz): a frame past
    // 20 ms missed its slot.
    const auto late = std::count_if(loadFrames.begin(), loadFrames.end(), [](double f) { return f > 20; });
    std::printf("tree: 10001 nodes, %zu rows; deltas sent %lld in %.1f s (%.0f/s), applied %lld\n", rows,
                static_cast<long long>(sent), wallMs / 1000, sent * 1000.0 / wallMs,
                static_cast<long long>(store.eventsApplied() - 1));
    std::printf("idle frames (%zu):   p50 %.2f ms  p99 %.2f ms  worst %.2f ms\n", idle.count, idle.p50, idle.p99,
                idle.worst);
    std::printf("loaded frames (%zu): p50 %.2f ms  p99 %.2f ms  worst %.2f ms  over 20 ms: %lld\n", load.count,
                load.p50, load.p99, load.worst, static_cast<long long>(late));
    std::printf("delta to store (%zu): p50 %.3f ms  p99 %.3f ms\n", stored.count, stored.p50, stored.p99);
    std::printf("delta to row on screen (%zu): p50 %.2f ms  p99 %.2f ms  worst %.2f ms\n", latency.count, latency.p50,
                latency.p99, latency.worst);
    std::printf("index rebuild + row pass: p50 %.2f ms  p99 %.2f ms\n", rebuild.p50, rebuild.p99);
    std::printf("index rebuilds during the run: %lld\n", static_cast<long long>(model.indexRebuildCount()));
    return 0;
}
