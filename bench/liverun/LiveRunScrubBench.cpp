// The frame scrubber dragged across the recorded frames of a large run, in a
// window that shows the scrubber over the run's tree: 2,000 nodes (20
// sequences of 99 tasks), latest frame 1,000. The slider is pressed, moved
// one position per displayed frame from 1,000 down to 0 (a step of 5 frames,
// so 200 displayed frames), then released. Each snapshot is answered by a
// provider in this process that builds and decodes the run's tree as it was
// at that frame (tasks finish one after another) on a worker thread, as the
// gateway decodes an engine reply on its pool. The window draws with the
// renderer the application picks (Qt Quick's software renderer without a
// GPU).
//
// Prints: the fetches made and the shortest time between two (the debouncer
// allows one per 50 ms), the delay from the release to the thumb's frame on
// screen, the frame times during the drag (p50, p99, worst) against 16 ms,
// those of the frames that show rows inserted (a sequence opening) with the
// tree's pass in them, beside the idle window, and whether the frame shown at
// the end equals the thumb.
//
//   xvfb-run -a -s "-screen 0 1280x1024x24" build/bench/liverun/liverun_bench [runs]

#include "QuenlarkAreaPlugins.h"
#include "devtools/DevToolsStore.h"
#include "devtools/LastLogPerNodeStore.h"
#include "launch/SceneRenderer.h"
#include "liverun/FrameScrubberViewModel.h"
#include "liverun/LiveRunTreeExpansionStore.h"
#include "liverun/LiveRunTreeViewModel.h"

#include <QElapsedTimer>
#include <QGuiApplication>
#include <QQmlComponent>
#include <QQmlEngine>
#include <QQuickWindow>
#include <QTimer>
#include <QtConcurrent/QtConcurrentRun>

#include <qcoro/qcorofuture.h>
#include <qcoro/qcorotask.h>

#include <nlohmann/json.hpp>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <utility>

using namespace Quenlark;
using nlohmann::json;

namespace {

constexpr int sequences = 20;
constexpr int tasksPerSequence = 99; // 1 + 20 + 1,980 = 2,001 nodes
constexpr std::int64_t latestFrame = 1000;
constexpr int step = 5;

double nowMs() {
    return std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now().time_since_epoch()).count();
}

void runEvents(int ms) {
    QElapsedTimer phase;
    phase.start();
    while (phase.elapsed() < ms)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
}

// The run's tree at a frame: the first 2 × frame tasks finished, the next
// one running, the rest pending.
json treeAt(std::int64_t frame) {
    json root = {{"id", 1},    {"type", "workflow"},       {"name", "scale"}, {"props", {{"state", "running"}}},
                 {"depth", 0}, {"children", json::array()}};
    std::int64_t index = 0;
    for (int s = 0; s < sequences; ++s) {
        json sequence = {{"id", 100 + s},           {"type", "sequence"}, {"name", "sequence-" + std::to_string(s)},
                         {"props", json::object()}, {"depth", 1},         {"children", json::array()}};
        for (int t = 0; t < tasksPerSequence; ++t, ++index) {
            const char *state = index < 2 * frame ? "finished" : index == 2 * frame ? "running" : "pending";
            const std::int64_t id = 1000 + s * 1000 + t;
            sequence["children"].push_back({{"id", id},
                                            {"type", "task"},
                                            {"name", "task-" + std::to_string(id)},
                                            {"props", {{"state", state}}},
                                            {"task", {{"nodeId", "t" + std::to_string(id)}, {"kind", "agent"}}},
                                            {"children", json::array()},
                                            {"depth", 2}});
        }
        root["children"].push_back(std::move(sequence));
    }
    return root;
}

DevToolsSnapshot snapshotAt(std::int64_t frame) {
    auto decoded = DevToolsSnapshot::decode(
        json{{"runId", "scrub-run"}, {"seq", frame}, {"frameNo", frame}, {"root", treeAt(frame)}});
    if (!decoded) {
        std::fprintf(stderr, "bad snapshot\n");
        std::exit(1);
    }
    return *decoded;
}

// Streams one snapshot at the latest frame, then nothing; answers each
// snapshot request with the tree at that frame, noting when it was asked.
class FrameProvider final : public DevToolsStreamProvider {
public:
    std::vector<double> fetchStartsMs;
    std::vector<std::int64_t> fetchedFrames;
    std::vector<double> answerMs; // building and decoding each snapshot, on the worker

    GatewayStream<DevToolsEvent> streamDevTools(std::string, std::optional<std::int64_t>) override {
        StreamSink<DevToolsEvent> sink;
        auto stream = sink.stream();
        DevToolsEvent first;
        first.value.emplace<DevToolsSnapshot>(snapshotAt(latestFrame));
        sink.yield(first);
        m_sinks.push_back(sink);
        return stream;
    }
    QCoro::Task<std::expected<DevToolsSnapshot, CallError>>
    getDevToolsSnapshot(std::string, std::optional<std::int64_t> frame) override {
        fetchStartsMs.push_back(nowMs());
        fetchedFrames.push_back(frame.value_or(latestFrame));
        const std::int64_t at = frame.value_or(latestFrame);
        auto answer = co_await QtConcurrent::run([at] {
            const double start = nowMs();
            auto snapshot = snapshotAt(at);
            return std::pair{std::move(snapshot), nowMs() - start};
        });
        answerMs.push_back(answer.second);
        co_return std::move(answer.first);
    }
    QCoro::Task<std::expected<DevToolsJumpResult, CallError>> jumpToFrame(std::string, std::int64_t, bool) override {
        co_return std::unexpected(CallError(QuenlarkError::api("not in this benchmark")));
    }

private:
    std::vector<StreamSink<DevToolsEvent>> m_sinks;
};

constexpr char hostQml[] = R"(
import QtQuick
import QtQuick.Layouts
import Quenlark.Theme
import Quenlark.LiveRun
Window {
    id: window
    required property var scrubber
    required property var treeModel
    // Toggled at every tick of the display clock, so that every tick draws.
    property bool tick: false
    width: 1000
    height: 800
    color: Theme.surface1
    Rectangle { width: 1; height: 1; z: 1; color: window.tick ? "#010101" : "#020202" }
    ColumnLayout {
        anchors.fill: parent
        spacing: 0
        FrameScrubberView { Layout.fillWidth: true; model: window.scrubber }
        LiveRunTreeView { Layout.fillWidth: true; Layout.fillHeight: true; viewModel: window.treeModel }
    }
}
)";

struct Summary {
    double p50 = 0, p99 = 0, worst = 0;
    std::size_t count = 0, over16 = 0;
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
    s.over16 = static_cast<std::size_t>(std::count_if(values.begin(), values.end(), [](double v) { return v > 16.0; }));
    return s;
}

void runOnce(int run) {
    auto provider = std::make_shared<FrameProvider>();
    DevToolsStore store(provider);
    store.setLogSink([](LogCategory, LogLevel, std::string_view, const LogMetadata &) {});
    LastLogPerNodeStore lastLog(nullptr, nullptr);
    LiveRunTreeExpansionStore expansion;
    LiveRunTreeViewModel tree(&store, &lastLog, &expansion);
    tree.setLogSink([](LogLevel, std::string_view, const LogMetadata &) {});
    FrameScrubberViewModel scrubber(&store, {}, false);

    QQmlEngine engine;
    engine.addImportPath(QStringLiteral("qrc:/qt/qml"));
    QQmlComponent component(&engine);
    component.setData(hostQml, QUrl(QStringLiteral("qrc:/liverun-bench/ScrubHost.qml")));
    std::unique_ptr<QObject> created(component.createWithInitialProperties(
        {{"scrubber", QVariant::fromValue(&scrubber)}, {"treeModel", QVariant::fromValue(&tree)}}));
    auto *window = qobject_cast<QQuickWindow *>(created.get());
    if (!window) {
        std::fprintf(stderr, "%s\n", qPrintable(component.errorString()));
        std::exit(1);
    }
    // As the application does: asynchronous creation (the list's rows past
    // the view) incubates between the window's frames.
    engine.setIncubationController(window->incubationController());
    window->show();
    store.connectRun("scrub-run");
    while (store.latestFrameNo() != latestFrame)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 5);

    // The drag: one slider position per tick of a 60 Hz display clock (the
    // software renderer has no vsync to pace the frames); every tick draws.
    enum class Phase { idle, drag, settle } phase = Phase::idle;
    double lastSwapMs = 0;
    std::vector<double> idleFrames, dragFrames;
    // The frames of the drag that show rows inserted (a sequence opening).
    std::vector<double> openingFrames, openingPasses;
    bool frameInserts = false;
    double passMs = 0; // the tree's pass that followed the last swap
    QObject::connect(&tree, &QAbstractItemModel::rowsInserted, window, [&] { frameInserts = true; });
    std::int64_t position = latestFrame;
    double releasedAtMs = 0, shownAtMs = 0;
    // A frame's time is taken as it is swapped, before the tree's pass that
    // waits for the same swap: that pass is the next frame's work.
    tree.setFrameWindow(nullptr);
    QObject::connect(window, &QQuickWindow::frameSwapped, window, [&] {
        const double now = nowMs();
        if (lastSwapMs > 0) {
            if (phase == Phase::idle)
                idleFrames.push_back(now - lastSwapMs);
            else
                dragFrames.push_back(now - lastSwapMs);
            if (phase != Phase::idle && std::exchange(frameInserts, false)) {
                openingFrames.push_back(now - lastSwapMs);
                openingPasses.push_back(passMs);
            }
        }
        lastSwapMs = now;
        if (phase == Phase::settle && shownAtMs == 0 && store.mode().historical &&
            store.mode().frameNo == scrubber.sliderFrameNo() && store.seq() == scrubber.sliderFrameNo()) {
            // This frame draws the tree of the thumb's frame.
            shownAtMs = now;
        }
    });
    tree.setFrameWindow(window);
    // Connected after the tree: the end of the pass that follows a swap.
    QObject::connect(window, &QQuickWindow::frameSwapped, window, [&] { passMs = nowMs() - lastSwapMs; });
    QTimer display;
    display.setTimerType(Qt::PreciseTimer);
    QObject::connect(&display, &QTimer::timeout, window, [&] {
        const double now = nowMs();
        window->setProperty("tick", !window->property("tick").toBool());
        if (phase == Phase::drag) {
            if (position > 0) {
                position = std::max<std::int64_t>(position - step, 0);
                scrubber.setSliderValue(static_cast<double>(position));
            } else {
                scrubber.setEditing(false);
                releasedAtMs = now;
                phase = Phase::settle;
            }
        }
    });
    display.start(16);
    runEvents(1500);
    const int rowsBefore = tree.rowCount();
    scrubber.setEditing(true);
    phase = Phase::drag;
    QElapsedTimer wall;
    wall.start();
    while ((phase != Phase::settle || shownAtMs == 0) && wall.elapsed() < 60000)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
    runEvents(200);

    double shortestGap = 1e9;
    for (std::size_t i = 1; i < provider->fetchStartsMs.size(); ++i)
        shortestGap = std::min(shortestGap, provider->fetchStartsMs[i] - provider->fetchStartsMs[i - 1]);
    const Summary drag = summarise(dragFrames);
    const Summary idle = summarise(idleFrames);
    std::printf("run %d: %zu positions over %zu displayed frames; %zu fetches, shortest gap %.1f ms\n", run,
                static_cast<std::size_t>(latestFrame / step), drag.count, provider->fetchStartsMs.size(), shortestGap);
    std::printf("  release to the thumb's frame on screen: %.1f ms\n", shownAtMs - releasedAtMs);
    const Summary answer = summarise(provider->answerMs);
    std::printf("  building and decoding one snapshot (on a worker thread): p50 %.1f ms, worst %.1f ms\n", answer.p50,
                answer.worst);
    std::printf("  frame time during the drag: p50 %.1f ms, p99 %.1f ms, worst %.1f ms, %zu of %zu over 16 ms\n",
                drag.p50, drag.p99, drag.worst, drag.over16, drag.count);
    const Summary opening = summarise(openingFrames);
    const Summary openingPass = summarise(openingPasses);
    std::printf(
        "  frames that show rows inserted: %zu, p50 %.1f ms, worst %.1f ms; the tree's pass in them p50 %.1f ms, "
        "worst %.1f ms\n",
        opening.count, opening.p50, opening.worst, openingPass.p50, openingPass.worst);
    std::printf("  idle window: p50 %.1f ms, p99 %.1f ms, worst %.1f ms\n", idle.p50, idle.p99, idle.worst);
    std::printf("  frame shown at the end %lld, thumb %lld, rows %d (%d before the drag), running-set reads %lld\n",
                static_cast<long long>(store.mode().frameNo), static_cast<long long>(scrubber.sliderFrameNo()),
                tree.rowCount(), rowsBefore, static_cast<long long>(scrubber.runningReads()));
    store.disconnect();
}

} // namespace

int main(int argc, char **argv) {
    // Frames swapped on this thread, so their times and the slider's line up;
    // the renderer the application picks, and its frames at once.
    qputenv("QSG_RENDER_LOOP", "basic");
    const bool software = chooseSceneRenderer();
    grantSoftwareFramesAtOnce(softwareSceneInUse(software));
    QGuiApplication app(argc, argv);
    std::printf("renderer: %s\n", softwareSceneInUse(software) ? "software" : "the default (OpenGL)");
    const int runs = argc > 1 ? std::max(1, std::atoi(argv[1])) : 1;
    for (int run = 1; run <= runs; ++run)
        runOnce(run);
    return 0;
}
