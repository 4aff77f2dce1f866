// The live run tree in a window under load: a 10,000-node tree fed 1,000
// deltas/s, in two halves.
//
// scripted: the tests' scripted provider feeds the store in this process: a
//   tree of 100 sequences of 99 tasks, 20 of them with a running task (their
//   paths open, about 2,100 rows), each delta restating one task of an open
//   sequence.
// standin: the `quenlark` stand-in's scale stream (QUENLARK_STANDIN_DEVTOOLS_SCALE)
//   through the gateway and the dev-tools client: the same shape of tree, each
//   delta setting 1-3 random tasks running or finished, so the sequences open
//   as their tasks run (up to all 10,001 rows).
//
// Each half prints frame times (p50, p99, worst) under the stream beside the
// idle frame time of the same window, delta written to the store applying it
// and to the row on screen (p50, p99), and the cost of one index rebuild with
// its row pass. The window renders continuously, so a frame time is the
// whole cost of one turn: events, row pass and drawing.
//
//   xvfb-run -a -s "-screen 0 1280x1024x24" build/bench/livetree/livetree_bench [seconds] [scripted|standin]

#include "QuenlarkAreaPlugins.h"
#include "StampingProvider.h"
#include "devtools/DevToolsClient.h"
#include "devtools/DevToolsStore.h"
#include "devtools/LastLogPerNodeStore.h"
#include "gateway/QuenlarkClient.h"
#include "gateway/RuntimeDispatcher.h"
#include "liverun/LiveRunTreeExpansionStore.h"
#include "liverun/LiveRunTreeViewModel.h"
#include "support/ScriptedProvider.h"

#include <QElapsedTimer>
#include <QGuiApplication>
#include <QQmlEngine>
#include <QQuickView>
#include <QTimer>

#include <qcoro/qcorotask.h>

#include <nlohmann/json.hpp>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <map>
#include <random>
#include <string>

using namespace Quenlark;
using nlohmann::json;

using livetreebench::StampingProvider;

namespace {

constexpr int sequences = 100;
constexpr int tasksPerSequence = 99; // 1 + 100 + 9,900 = 10,001 nodes
constexpr int runningSequences = 20; // their tasks are rows: about 2,100 rows

// Milliseconds on the monotonic clock the stand-in stamps its deltas with.
double nowMs() {
    return std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now().time_since_epoch()).count();
}

void runEvents(int ms) {
    QElapsedTimer phase;
    phase.start();
    while (phase.elapsed() < ms)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
}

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

// The tree's window over a store, and what its frames showed: frame times,
// and for every delta (by seq, with the moment it was written) the delay to
// the store applying it and to the first frame drawn with it in the rows.
class Window {
public:
    Window(DevToolsStore &store, const std::map<std::int64_t, double> &writtenAt)
        : m_store(store), m_writtenAt(writtenAt), m_model(&store, &m_lastLog, &m_expansion) {
        m_model.setLogSink([](LogLevel, std::string_view, const LogMetadata &) {});
        store.setLogSink([this](LogCategory, LogLevel, std::string_view message, const LogMetadata &metadata) {
            if (message != "DevTools applyEvent")
                return;
            const auto it = m_writtenAt.find(std::atoll(metadata.at("seq").c_str()));
            if (it != m_writtenAt.end())
                m_toStore.push_back(nowMs() - it->second);
        });
        m_view.engine()->addImportPath(QStringLiteral("qrc:/qt/qml"));
        m_view.setInitialProperties({{"viewModel", QVariant::fromValue(&m_model)}});
        m_view.setResizeMode(QQuickView::SizeRootObjectToView);
        m_view.resize(900, 700);
        m_view.setSource(QUrl(QStringLiteral("qrc:/qt/qml/Quenlark/LiveRun/LiveRunTreeView.qml")));
        if (m_view.status() != QQuickView::Ready) {
            std::fprintf(stderr, "view: %s\n", qPrintable(m_view.errors().value(0).toString()));
            std::exit(1);
        }
        // Continuous frames: each swap asks for the next one.
        QObject::connect(&m_view, &QQuickWindow::frameSwapped, [this] { frameSwapped(); });
        m_view.show();
    }

    LiveRunTreeViewModel &model() { return m_model; }
    std::vector<double> idleFrames, loadFrames;
    std::vector<double> *frames = nullptr; // where frames are counted; none when null

    Summary toStore() const { return summarise(m_toStore); }
    Summary toScreen() const { return summarise(m_toScreen); }

    // One index rebuild of the whole tree (forced, as for a new frame) with
    // its row pass: the pair, and the rebuild alone.
    std::pair<Summary, Summary> rebuildCost() {
        std::vector<double> pairs, rebuilds;
        for (int i = 0; i < 50; ++i) {
            const double start = nowMs();
            m_model.rebuildIndices(m_store.seq(), true);
            const double rebuilt = nowMs();
            m_model.flush();
            pairs.push_back(nowMs() - start);
            rebuilds.push_back(rebuilt - start);
        }
        return {summarise(pairs), summarise(rebuilds)};
    }

private:
    void frameSwapped() {
        const double now = nowMs();
        if (frames && m_lastSwap >= 0)
            frames->push_back(now - m_lastSwap);
        m_lastSwap = now;
        // The rows drawn are those of the last index rebuild's seq.
        const std::int64_t drawnSeq = m_model.errorIndex().cachedSeq;
        for (auto it = m_writtenAt.upper_bound(m_lastDrawnSeq); it != m_writtenAt.end() && it->first <= drawnSeq; ++it)
            m_toScreen.push_back(now - it->second);
        m_lastDrawnSeq = std::max(m_lastDrawnSeq, drawnSeq);
        m_view.update();
    }

    DevToolsStore &m_store;
    const std::map<std::int64_t, double> &m_writtenAt;
    LastLogPerNodeStore m_lastLog{nullptr, nullptr};
    LiveRunTreeExpansionStore m_expansion;
    LiveRunTreeViewModel m_model;
    QQuickView m_view;
    double m_lastSwap = -1;
    std::int64_t m_lastDrawnSeq = 0;
    std::vector<double> m_toStore, m_toScreen;
};

void report(const char *half, Window &window, std::size_t loadedRows, std::size_t rows, std::int64_t applied,
            double wallMs) {
    const Summary idle = summarise(window.idleFrames);
    const Summary load = summarise(window.loadFrames);
    const Summary store = window.toStore();
    const Summary screen = window.toScreen();
    const auto [rebuild, rebuildAlone] = window.rebuildCost();
    // Frames are paced by the swap (about 16.7 ms at 60 Hz): a frame past
    // 20 ms missed its slot.
    const auto late =
        std::count_if(window.loadFrames.begin(), window.loadFrames.end(), [](double f) { return f > 20; });
    std::printf("== %s\n", half);
    std::printf("tree: 10001 nodes, %zu rows under the stream at its start, %zu rows at the end; deltas applied %lld "
                "in %.1f s (%.0f/s)\n",
                loadedRows, rows, static_cast<long long>(applied), wallMs / 1000, applied * 1000.0 / wallMs);
    std::printf("idle frames (%zu):   p50 %.2f ms  p99 %.2f ms  worst %.2f ms\n", idle.count, idle.p50, idle.p99,
                idle.worst);
    std::printf("loaded frames (%zu): p50 %.2f ms  p99 %.2f ms  worst %.2f ms  over 20 ms: %lld\n", load.count,
                load.p50, load.p99, load.worst, static_cast<long long>(late));
    std::printf("delta written to store (%zu): p50 %.3f ms  p99 %.3f ms  worst %.2f ms\n", store.count, store.p50,
                store.p99, store.worst);
    std::printf("delta written to row on screen (%zu): p50 %.2f ms  p99 %.2f ms  worst %.2f ms\n", screen.count,
                screen.p50, screen.p99, screen.worst);
    std::printf("index rebuild + row pass over %d rows: p50 %.2f ms  p99 %.2f ms (the rebuild alone: p50 %.2f ms  "
                "p99 %.2f ms)\n",
                window.model().rowCount(), rebuild.p50, rebuild.p99, rebuildAlone.p50, rebuildAlone.p99);
    std::printf("index rebuilds during the run: %lld\n\n", static_cast<long long>(window.model().indexRebuildCount()));
    std::fflush(stdout);
}

void scriptedHalf(int seconds) {
    auto provider = std::make_shared<testsupport::ScriptedProvider>();
    DevToolsStore store(provider);
    std::map<std::int64_t, double> writtenAt; // seq -> ms
    store.connectRun("bench");
    QCoreApplication::processEvents();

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
        QCoreApplication::processEvents();

    Window window(store, writtenAt);
    // One second to settle (first frames, icon lookups), then 3 s idle.
    runEvents(1000);
    window.frames = &window.idleFrames;
    runEvents(3000);
    const std::size_t loadedRows = static_cast<std::size_t>(window.model().rowCount());

    // 1,000 deltas/s: each restates a task of a running sequence (cycling
    // pending, running, finished), so rows on screen change.
    window.frames = &window.loadFrames;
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
            writtenAt[seq + 1] = nowMs();
            provider->last().yield(decodeEvent(
                {{"kind", "delta"}, {"delta", {{"baseSeq", seq}, {"seq", seq + 1}, {"ops", json::array({op})}}}}));
            ++seq;
            ++sent;
        }
    });
    feeder.start(1);
    runEvents(seconds * 1000);
    feeder.stop();
    const double wallMs = feedClock.elapsed();
    window.frames = nullptr; // drain without counting
    runEvents(500);
    report("scripted provider in this process", window, loadedRows, static_cast<std::size_t>(window.model().rowCount()),
           store.eventsApplied() - 1, wallMs);
}

void standinHalf(int seconds) {
    const std::string workspace = std::filesystem::temp_directory_path() / "quenlark-livetree-bench";
    std::filesystem::create_directories(workspace + "/.quenlark");
    const int deltas = seconds * 1000;
    ::setenv("QUENLARK_STANDIN_DEVTOOLS_SCALE",
             ("nodes=10000,rate=1000,deltas=" + std::to_string(deltas) + ",ops=3").c_str(), 1);
    QuenlarkClient gateway(workspace, std::make_shared<RuntimeDispatcher>(QUENLARK_STANDIN_QUENLARK));
    auto provider = std::make_shared<StampingProvider>(std::make_shared<DevToolsClient>(&gateway));
    DevToolsStore store(provider);
    Window window(store, provider->stampMsBySeq);
    // The empty window settles; frames count from the snapshot on, while the
    // stand-in streams its deltas, then idle over the tree they left.
    runEvents(1000);
    store.connectRun("scale-run");
    while (store.seq() < 1 || window.model().rowCount() == 0)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
    window.frames = &window.loadFrames;
    const std::size_t loadedRows = static_cast<std::size_t>(window.model().rowCount());
    QElapsedTimer wall;
    wall.start();
    while (store.eventsApplied() < deltas + 1 && wall.elapsed() < (seconds + 60) * 1000)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
    const double wallMs = wall.elapsed();
    window.frames = nullptr;
    runEvents(500);
    window.frames = &window.idleFrames;
    runEvents(3000);
    window.frames = nullptr;
    report("quenlark stand-in through the gateway", window, loadedRows,
           static_cast<std::size_t>(window.model().rowCount()), store.eventsApplied() - 1, wallMs);
    store.disconnect();
    ::unsetenv("QUENLARK_STANDIN_DEVTOOLS_SCALE");
    std::filesystem::remove_all(workspace);
}

} // namespace

int main(int argc, char **argv) {
    // Frames swapped on this thread, so their times and the deltas' line up.
    qputenv("QSG_RENDER_LOOP", "basic");
    QGuiApplication app(argc, argv);
    const int seconds = argc > 1 ? std::max(1, std::atoi(argv[1])) : 10;
    const std::string half = argc > 2 ? argv[2] : "";
    if (half.empty() || half == "scripted")
        scriptedHalf(seconds);
    if (half.empty() || half == "standin")
        standinHalf(seconds);
    return 0;
}
