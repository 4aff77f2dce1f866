// The live run screen as the application draws it, beside a peer window, in
// one run on one X server (Xvfb): the header, the scrubber and the two-pane
// layout with the tree (the inspector pane a placeholder) over the `quenlark`
// stand-in's scale stream through the gateway, with the renderer the
// application picks (Qt Quick's software renderer when there is no GPU) and
// frames drawn on demand, as the application's are.
//
// The peer is this program started again as `peer <rate>`: a Qt Quick window
// on the same renderer whose 27 rows of text change `rate` times a second.
//
// Two phases, each with a peer of its own running beside the screen:
//
// stream: 10,000 listed rows (nodes=10000) and 1,000 deltas/s, each setting
//   1-3 random tasks running or finished. Prints the screen's visible updates
//   a second (frames that drew a newer delta) beside the peer's (frames that
//   drew new text), the event loop's answer to the window manager's
//   _NET_WM_PING (sent to both windows every 10 ms by a thread of this
//   program) at p50 and p99, the frame times, and delta written to the row
//   on screen.
// quiet: the same tree with one delta a second, the first running task's
//   row scrolled into view; the CPU of this process over 10 s beside the peer
//   changing its rows once a second.
//
//   xvfb-run -a -s "-screen 0 1280x1024x24" build/bench/livetree/liverun_screen_bench [seconds]

#include "QuenlarkAreaPlugins.h"
#include "StampingProvider.h"
#include "devtools/DevToolsClient.h"
#include "devtools/DevToolsStore.h"
#include "devtools/LastLogPerNodeStore.h"
#include "foundation/AppSettings.h"
#include "gateway/QuenlarkClient.h"
#include "gateway/RuntimeDispatcher.h"
#include "launch/SceneRenderer.h"
#include "liverun/FrameScrubberViewModel.h"
#include "liverun/LiveRunHeaderModel.h"
#include "liverun/LiveRunLayoutModel.h"
#include "liverun/LiveRunTreeExpansionStore.h"
#include "liverun/LiveRunTreeViewModel.h"

#include <QElapsedTimer>
#include <QGuiApplication>
#include <QProcess>
#include <QQmlComponent>
#include <QQmlEngine>
#include <QQuickItem>
#include <QQuickWindow>
#include <QSocketNotifier>
#include <QTemporaryDir>
#include <QTimer>

#include <qcoro/qcorotask.h>

#include <xcb/xcb.h>

#include <sys/resource.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <map>
#include <mutex>
#include <string>
#include <thread>

using namespace Quenlark;

using livetreebench::StampingProvider;

namespace {

double nowMs() {
    return std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now().time_since_epoch()).count();
}

double cpuSeconds() {
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    return static_cast<double>(usage.ru_utime.tv_sec + usage.ru_stime.tv_sec) +
           static_cast<double>(usage.ru_utime.tv_usec + usage.ru_stime.tv_usec) / 1e6;
}

// The event loop for `ms`, waiting for events as the application's does.
void runEvents(int ms) {
    QEventLoop loop;
    QTimer::singleShot(ms, &loop, &QEventLoop::quit);
    loop.exec();
}

// The event loop until `done` holds (looked at every 5 ms) or `ms` passed.
template <typename Done> void runUntil(Done done, int ms) {
    QElapsedTimer wait;
    wait.start();
    while (!done() && wait.elapsed() < ms)
        runEvents(5);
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

// --- The peer ------------------------------------------------------------------------------

constexpr char peerQml[] = R"(
import QtQuick
Window {
    property int tick: 0
    width: 600
    height: 600
    color: "#1e1e22"
    Column {
        x: 8
        y: 8
        Repeater {
            model: 27
            Text {
                required property int index
                height: 21
                font.pixelSize: 12
                font.family: "monospace"
                color: "#d0d0d8"
                text: "row " + index + "  task " + ((tick * 7919 + index * 104729) % 1000003) + "  running"
            }
        }
    }
}
)";

// Changes its rows `rate` times a second until its standard input closes,
// then prints its visible updates a second and its CPU share.
int peerMain(int rate) {
    QQmlEngine engine;
    QQmlComponent component(&engine);
    component.setData(peerQml, QUrl(QStringLiteral("qrc:/liverun-screen-bench/Peer.qml")));
    std::unique_ptr<QObject> created(component.create());
    auto *window = qobject_cast<QQuickWindow *>(created.get());
    if (!window) {
        std::fprintf(stderr, "peer: %s\n", qPrintable(component.errorString()));
        return 1;
    }
    window->show();
    int tick = 0, drawnTick = 0;
    std::int64_t updates = 0;
    bool counting = false;
    QObject::connect(
        window, &QQuickWindow::afterSynchronizing, window, [&] { drawnTick = window->property("tick").toInt(); },
        Qt::DirectConnection);
    int lastDrawn = 0;
    QObject::connect(window, &QQuickWindow::frameSwapped, window, [&] {
        if (counting && drawnTick != lastDrawn)
            ++updates;
        lastDrawn = drawnTick;
    });
    QTimer changer;
    changer.setTimerType(Qt::PreciseTimer);
    QObject::connect(&changer, &QTimer::timeout, window, [&] { window->setProperty("tick", ++tick); });
    changer.start(std::max(1, 1000 / rate));
    runEvents(1000);
    std::printf("window %llu\n", static_cast<unsigned long long>(window->winId()));
    std::fflush(stdout);
    counting = true;
    const double cpu0 = cpuSeconds();
    const double start = nowMs();
    QSocketNotifier input(STDIN_FILENO, QSocketNotifier::Read);
    QObject::connect(&input, &QSocketNotifier::activated, [&] {
        char buffer[64];
        if (::read(STDIN_FILENO, buffer, sizeof buffer) <= 0)
            QCoreApplication::quit();
    });
    QCoreApplication::exec();
    const double seconds = (nowMs() - start) / 1000;
    std::printf("updates %.1f cpu %.2f\n", static_cast<double>(updates) / seconds,
                100 * (cpuSeconds() - cpu0) / seconds);
    std::fflush(stdout);
    return 0;
}

// The peer process of one phase.
class Peer {
public:
    explicit Peer(int rate) {
        m_process.setProgram(QCoreApplication::applicationFilePath());
        m_process.setArguments({QStringLiteral("peer"), QString::number(rate)});
        m_process.setProcessChannelMode(QProcess::ForwardedErrorChannel);
        m_process.start();
        QElapsedTimer wait;
        wait.start();
        while (!m_process.canReadLine() && wait.elapsed() < 20000)
            m_process.waitForReadyRead(100);
        const QByteArray line = m_process.readLine().trimmed();
        if (!line.startsWith("window ")) {
            std::fprintf(stderr, "the peer did not start\n");
            std::exit(1);
        }
        window = line.mid(7).toUInt();
    }
    // Its updates a second and CPU share (% of a core).
    std::pair<double, double> finish() {
        m_process.closeWriteChannel();
        m_process.waitForFinished(20000);
        double updates = 0, cpu = 0;
        std::sscanf(m_process.readAll().constData(), "updates %lf cpu %lf", &updates, &cpu);
        return {updates, cpu};
    }
    std::uint32_t window = 0;

private:
    QProcess m_process;
};

// --- The ping ------------------------------------------------------------------------------

// Sends _NET_WM_PING to each window every `interval` from a thread with its
// own X connection; a client that takes part (Qt does) sends the ping back to
// the root window from its event loop. Pings still unanswered at the end
// count from their sending to the end.
class WmPinger {
public:
    WmPinger(std::vector<std::uint32_t> windows, int intervalMs)
        : m_windows(std::move(windows)), m_intervalMs(intervalMs), m_answers(m_windows.size()) {
        m_thread = std::thread([this] { loop(); });
    }
    ~WmPinger() { stop(); }
    void stop() {
        m_stop = true;
        if (m_thread.joinable())
            m_thread.join();
    }
    // Answer times (ms) of the pings to window `i`.
    const std::vector<double> &answers(std::size_t i) const { return m_answers[i]; }
    std::size_t unanswered(std::size_t i) const { return m_unanswered[i]; }

private:
    static xcb_atom_t intern(xcb_connection_t *c, const char *name) {
        auto *reply = xcb_intern_atom_reply(
            c, xcb_intern_atom(c, 0, static_cast<std::uint16_t>(std::strlen(name)), name), nullptr);
        const xcb_atom_t atom = reply ? reply->atom : static_cast<xcb_atom_t>(XCB_ATOM_NONE);
        std::free(reply);
        return atom;
    }
    void loop() {
        xcb_connection_t *c = xcb_connect(nullptr, nullptr);
        if (xcb_connection_has_error(c)) {
            std::fprintf(stderr, "ping: no X display\n");
            return;
        }
        const xcb_window_t root = xcb_setup_roots_iterator(xcb_get_setup(c)).data->root;
        const xcb_atom_t protocols = intern(c, "WM_PROTOCOLS"), ping = intern(c, "_NET_WM_PING");
        const std::uint32_t mask = XCB_EVENT_MASK_STRUCTURE_NOTIFY | XCB_EVENT_MASK_SUBSTRUCTURE_NOTIFY;
        xcb_change_window_attributes(c, root, XCB_CW_EVENT_MASK, &mask);
        xcb_flush(c);
        std::map<std::uint32_t, std::pair<std::size_t, double>> pending; // number -> window, sent at
        std::uint32_t number = 0;
        double next = nowMs();
        while (!m_stop) {
            if (nowMs() >= next) {
                for (std::size_t i = 0; i < m_windows.size(); ++i) {
                    xcb_client_message_event_t event{};
                    event.response_type = XCB_CLIENT_MESSAGE;
                    event.format = 32;
                    event.window = m_windows[i];
                    event.type = protocols;
                    event.data.data32[0] = ping;
                    event.data.data32[1] = ++number;
                    event.data.data32[2] = m_windows[i];
                    pending[number] = {i, nowMs()};
                    xcb_send_event(c, 0, m_windows[i], XCB_EVENT_MASK_NO_EVENT, reinterpret_cast<const char *>(&event));
                }
                xcb_flush(c);
                next += m_intervalMs;
            }
            while (xcb_generic_event_t *e = xcb_poll_for_event(c)) {
                if ((e->response_type & 0x7f) == XCB_CLIENT_MESSAGE) {
                    const auto *m = reinterpret_cast<const xcb_client_message_event_t *>(e);
                    if (m->type == protocols && m->data.data32[0] == ping) {
                        if (const auto it = pending.find(m->data.data32[1]); it != pending.end()) {
                            m_answers[it->second.first].push_back(nowMs() - it->second.second);
                            pending.erase(it);
                        }
                    }
                }
                std::free(e);
            }
            std::this_thread::sleep_for(std::chrono::microseconds(200));
        }
        m_unanswered.assign(m_windows.size(), 0);
        const double end = nowMs();
        for (const auto &[n, entry] : pending) {
            m_answers[entry.first].push_back(end - entry.second);
            ++m_unanswered[entry.first];
        }
        xcb_disconnect(c);
    }

    std::vector<std::uint32_t> m_windows;
    int m_intervalMs;
    std::vector<std::vector<double>> m_answers;
    std::vector<std::size_t> m_unanswered;
    std::atomic<bool> m_stop{false};
    std::thread m_thread;
};

// --- The screen ----------------------------------------------------------------------------

constexpr char screenQml[] = R"(
import QtQuick
import QtQuick.Layouts
import Quenlark.Theme
import Quenlark.LiveRun
Window {
    id: window
    required property var header
    required property var scrubber
    required property var layoutModel
    required property var treeModel
    width: 1100
    height: 700
    color: Theme.surface1
    palette.window: Theme.base
    palette.windowText: Theme.textPrimary
    palette.base: Theme.surface1
    palette.text: Theme.textPrimary
    palette.button: Theme.surface2
    palette.buttonText: Theme.textPrimary
    palette.highlight: Theme.accent
    ColumnLayout {
        anchors.fill: parent
        spacing: 0
        LiveRunHeaderView { Layout.fillWidth: true; model: window.header }
        FrameScrubberView { Layout.fillWidth: true; model: window.scrubber }
        LiveRunLayout {
            Layout.fillWidth: true
            Layout.fillHeight: true
            model: window.layoutModel
            treePane: LiveRunTreeView { viewModel: window.treeModel }
            inspectorPane: Rectangle { color: Theme.surface2 }
        }
    }
}
)";

QQuickItem *findItem(QQuickItem *root, const QString &name) {
    if (root->objectName() == name)
        return root;
    for (QQuickItem *child : root->childItems())
        if (QQuickItem *found = findItem(child, name))
            return found;
    return nullptr;
}

// The screen's pieces over one stand-in stream.
class Screen {
public:
    Screen(const std::string &workspace, const std::string &scale)
        : m_scale(scale), m_gateway(workspace, std::make_shared<RuntimeDispatcher>(QUENLARK_STANDIN_QUENLARK)),
          m_provider(std::make_shared<StampingProvider>(std::make_shared<DevToolsClient>(&m_gateway))),
          m_store(m_provider), m_header(DevToolsClock::system()), m_scrubber(&m_store, {}, false),
          m_settings(m_settingsDir.filePath(QStringLiteral("settings.ini"))), m_layout(&m_settings, false),
          m_tree(&m_store, &m_lastLog, &m_expansion) {
        const auto quiet = [](LogLevel, std::string_view, const LogMetadata &) {};
        m_store.setLogSink([](LogCategory, LogLevel, std::string_view, const LogMetadata &) {});
        m_header.setLogSink(quiet);
        m_tree.setLogSink(quiet);
        LiveRunHeaderInputs inputs;
        inputs.status = RunStatus::running;
        inputs.workflowName = "scale";
        inputs.runId = "scale-run";
        inputs.startedAt = DevToolsClock::system()->now();
        inputs.quenlarkVersion = "0.16.2";
        m_header.setInputs(inputs);
        m_header.followStore(&m_store);
        m_engine.addImportPath(QStringLiteral("qrc:/qt/qml"));
        QQmlComponent component(&m_engine);
        component.setData(screenQml, QUrl(QStringLiteral("qrc:/liverun-screen-bench/Screen.qml")));
        m_created.reset(component.createWithInitialProperties({{"header", QVariant::fromValue(&m_header)},
                                                               {"scrubber", QVariant::fromValue(&m_scrubber)},
                                                               {"layoutModel", QVariant::fromValue(&m_layout)},
                                                               {"treeModel", QVariant::fromValue(&m_tree)}}));
        window = qobject_cast<QQuickWindow *>(m_created.get());
        if (!window) {
            std::fprintf(stderr, "screen: %s\n", qPrintable(component.errorString()));
            std::exit(1);
        }
        // As the application does: asynchronous creation (the list's rows
        // past the view) incubates between the window's frames.
        m_engine.setIncubationController(window->incubationController());
        QObject::connect(window, &QQuickWindow::frameSwapped, window, [this] { frameSwapped(); });
        window->show();
        runEvents(1000);
        ::setenv("QUENLARK_STANDIN_DEVTOOLS_SCALE", m_scale.c_str(), 1);
        m_store.connectRun("scale-run");
        runUntil([this] { return m_store.seq() >= 1 && m_tree.rowCount() > 0; }, 60000);
        ::unsetenv("QUENLARK_STANDIN_DEVTOOLS_SCALE");
    }
    ~Screen() { m_store.disconnect(); }

    DevToolsStore &store() { return m_store; }
    LiveRunTreeViewModel &tree() { return m_tree; }
    // Puts the row in the middle of the list.
    void showRow(int row) {
        if (QQuickItem *list = findItem(window->contentItem(), QStringLiteral("liveRunTree.scroll")))
            QMetaObject::invokeMethod(list, "positionViewAtIndex", Q_ARG(int, row), Q_ARG(int, 1));
    }

    QQuickWindow *window = nullptr;
    bool counting = false;
    std::vector<double> frames, toScreen;
    std::int64_t updates = 0, swaps = 0;

private:
    void frameSwapped() {
        const double now = nowMs();
        ++m_allSwaps;
        const std::int64_t drawnSeq = m_tree.errorIndex().cachedSeq;
        if (counting) {
            ++swaps;
            if (m_lastSwap >= 0)
                frames.push_back(now - m_lastSwap);
            if (drawnSeq > m_lastDrawnSeq)
                ++updates;
            const auto &written = m_provider->stampMsBySeq;
            for (auto it = written.upper_bound(m_lastDrawnSeq); it != written.end() && it->first <= drawnSeq; ++it)
                toScreen.push_back(now - it->second);
        }
        m_lastSwap = now;
        m_lastDrawnSeq = std::max(m_lastDrawnSeq, drawnSeq);
    }

    std::string m_scale;
    QuenlarkClient m_gateway;
    std::shared_ptr<StampingProvider> m_provider;
    DevToolsStore m_store;
    LastLogPerNodeStore m_lastLog{nullptr, nullptr};
    LiveRunHeaderModel m_header;
    FrameScrubberViewModel m_scrubber;
    QTemporaryDir m_settingsDir;
    AppSettings m_settings;
    LiveRunLayoutModel m_layout;
    LiveRunTreeExpansionStore m_expansion;
    LiveRunTreeViewModel m_tree;
    QQmlEngine m_engine;
    std::unique_ptr<QObject> m_created;
    double m_lastSwap = -1;
    std::int64_t m_lastDrawnSeq = 0, m_allSwaps = 0;
};

// The smoke run of the tests (QUENLARK_BENCH_SMOKE set): a tree of a tenth of
// the size, a second of each phase, so a bench that cannot run fails without
// the time of its figures.
bool smokeRun() { return std::getenv("QUENLARK_BENCH_SMOKE") != nullptr; }
int treeNodes() { return smokeRun() ? 1000 : 10000; }

void streamPhase(const std::string &workspace, int seconds) {
    const int deltas = seconds * 1000;
    Screen screen(workspace,
                  "nodes=" + std::to_string(treeNodes()) + ",rate=1000,ops=3,deltas=" + std::to_string(deltas + 5000));
    Peer peer(1000);
    // Until the stream has opened most sequences: about 10,000 rows listed.
    runUntil([&] { return screen.tree().rowCount() >= treeNodes() * 9 / 10; }, 60000);
    // What came while the snapshot was drawn is behind us.
    runEvents(smokeRun() ? 500 : 3000);
    const int rowsAtStart = screen.tree().rowCount();
    const std::int64_t seqAtStart = screen.store().seq();
    WmPinger pinger({static_cast<std::uint32_t>(screen.window->winId()), peer.window}, 10);
    screen.counting = true;
    const std::int64_t rebuildsAtStart = screen.tree().indexRebuildCount();
    QElapsedTimer wall;
    wall.start();
    const double cpu0 = cpuSeconds();
    runEvents(seconds * 1000);
    const double cpuS = cpuSeconds() - cpu0;
    screen.counting = false;
    const std::int64_t rebuilds = screen.tree().indexRebuildCount() - rebuildsAtStart;
    const double wallS = wall.elapsed() / 1000.0;
    pinger.stop();
    const auto [peerUpdates, peerCpu] = peer.finish();
    const std::int64_t applied = screen.store().seq() - seqAtStart;
    const Summary screenPing = summarise(pinger.answers(0));
    const Summary peerPing = summarise(pinger.answers(1));
    const Summary frames = summarise(screen.frames);
    const Summary toScreen = summarise(screen.toScreen);
    std::printf("== stream: %d rows listed at the start, %d at the end; %lld deltas applied in %.1f s (%.0f/s); load "
                "%s",
                rowsAtStart, screen.tree().rowCount(), static_cast<long long>(applied), wallS, applied / wallS, [] {
                    static char load[64] = "?";
                    if (FILE *f = std::fopen("/proc/loadavg", "r")) {
                        if (!std::fgets(load, sizeof load, f))
                            load[0] = 0;
                        std::fclose(f);
                    }
                    return load;
                }());
    std::printf("visible updates a second: screen %.1f (tree passes with a rebuild %.1f), peer %.1f\n",
                screen.updates / wallS, rebuilds / wallS, peerUpdates);
    std::printf("_NET_WM_PING answer: screen p50 %.2f ms p99 %.2f ms worst %.1f ms (%zu, %zu unanswered); peer p50 "
                "%.2f ms p99 %.2f ms worst %.1f ms\n",
                screenPing.p50, screenPing.p99, screenPing.worst, screenPing.count, pinger.unanswered(0), peerPing.p50,
                peerPing.p99, peerPing.worst);
    std::printf("screen frames (%zu): p50 %.2f ms p99 %.2f ms worst %.1f ms\n", frames.count, frames.p50, frames.p99,
                frames.worst);
    std::printf("delta written to row on screen (%zu): p50 %.1f ms p99 %.1f ms worst %.1f ms\n", toScreen.count,
                toScreen.p50, toScreen.p99, toScreen.worst);
    std::printf("CPU: screen %.1f %% of a core (its process: the stand-in's reader, the gateway and the window), peer "
                "%.1f %%\n",
                100 * cpuS / wallS, peerCpu);
    std::fflush(stdout);
}

void quietPhase(const std::string &workspace) {
    Screen screen(workspace, "nodes=" + std::to_string(treeNodes()) + ",rate=1,ops=3,deltas=40");
    Peer peer(1);
    // The first running task's row in view.
    int shown = -1;
    runUntil(
        [&] {
            for (int row = 0; row < screen.tree().rowCount() && shown < 0; ++row) {
                if (screen.tree().index(row).data(LiveRunTreeViewModel::IsRunningLeafRole).toBool())
                    shown = row;
            }
            return shown >= 0;
        },
        30000);
    screen.showRow(shown);
    runEvents(smokeRun() ? 500 : 2000);
    int running = 0;
    for (int row = 0; row < screen.tree().rowCount(); ++row)
        running += screen.tree().index(row).data(LiveRunTreeViewModel::IsRunningLeafRole).toBool();
    screen.counting = true;
    const double cpu0 = cpuSeconds();
    QElapsedTimer wall;
    wall.start();
    runEvents(smokeRun() ? 1000 : 10000);
    const double wallS = wall.elapsed() / 1000.0;
    const double cpu = 100 * (cpuSeconds() - cpu0) / wallS;
    screen.counting = false;
    const auto [peerUpdates, peerCpu] = peer.finish();
    std::printf("== quiet: one delta a second, row %d (running) in view, %d running rows listed\n", shown, running);
    std::printf("CPU over %.1f s: screen %.2f %% of a core (%lld frames, %.1f a second), peer %.2f %% (%.1f updates "
                "a second)\n",
                wallS, cpu, static_cast<long long>(screen.swaps), screen.swaps / wallS, peerCpu, peerUpdates);
    std::fflush(stdout);
}

} // namespace

int main(int argc, char **argv) {
    // The renderer the application picks, and its frames at once.
    const bool software = chooseSceneRenderer();
    grantSoftwareFramesAtOnce(softwareSceneInUse(software));
    QGuiApplication app(argc, argv);
    const std::string mode = argc > 1 ? argv[1] : "";
    if (mode == "peer")
        return peerMain(argc > 2 ? std::max(1, std::atoi(argv[2])) : 1000);
    const int seconds = argc > 1 ? std::max(1, std::atoi(argv[1])) : 10;
    const std::string only = argc > 2 ? argv[2] : "";
    std::printf("renderer: %s\n", softwareSceneInUse(software) ? "software" : "the default (OpenGL)");
    const std::string workspace =
        std::filesystem::temp_directory_path() / ("quenlark-liverun-screen-bench-" + std::to_string(::getpid()));
    std::filesystem::create_directories(workspace + "/.quenlark");
    if (only.empty() || only == "stream")
        streamPhase(workspace, seconds);
    if (only.empty() || only == "quiet")
        quietPhase(workspace);
    std::filesystem::remove_all(workspace);
    return 0;
}
