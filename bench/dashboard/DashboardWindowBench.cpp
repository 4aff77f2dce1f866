// The dashboard in the main window (MainWindowView over a ContentViewModel:
// sidebar, toolbar, the dashboard screen) on a project with 10,000 runs of
// which 1,000 are active: the first load, which opens a run tab for every
// active run, then reloads, which refresh the open tabs. Each load is given
// as wall time and as the main thread's CPU time from the load's start to the
// first frame after the load ended (the engine answers at once, so the rest
// is the application's own work), with the resident memory after it, and the
// frames drawn meanwhile with their share of that CPU time.
//
//   build/bench/dashboard/dashboard_window_bench [reloads] [runs] [active]

#include "dashboard/DashboardViewModel.h"
#include "gateway/LocalDispatcher.h"
#include "gateway/QuenlarkClient.h"
#include "gateway/QuenlarkError.h"
#include "shell/AppServices.h"
#include "shell/ContentViewModel.h"
#include "workspaces/SessionStore.h"

#include "QuenlarkAreaPlugins.h"

#include <QDir>
#include <QGuiApplication>
#include <QQmlComponent>
#include <QQmlEngine>
#include <QQuickItem>
#include <QQuickWindow>
#include <QTemporaryDir>

#include <nlohmann/json.hpp>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include <time.h>
#include <unistd.h>

using namespace Quenlark;
using Clock = std::chrono::steady_clock;

namespace {

std::string runsReply(int runs, int active) {
    static const char *idle[] = {"finished", "failed", "cancelled", "stale"};
    static const char *busy[] = {"running", "waiting-approval", "waiting-event", "waiting-timer"};
    const int every = active > 0 ? std::max(1, runs / active) : runs + 1;
    nlohmann::json list = nlohmann::json::array();
    for (int i = 0, opened = 0; i < runs; ++i) {
        const bool isActive = opened < active && i % every == 0;
        opened += isActive;
        list.push_back({{"runId", "run-" + std::to_string(100000 + i)},
                        {"workflowName", "workflow " + std::to_string(i % 37)},
                        {"status", isActive ? busy[i % 4] : idle[i % 4]},
                        {"startedAtMs", 1704067200000LL + i * 1000LL},
                        {"summary", {{"total", 12}, {"finished", 7}, {"failed", 1}}}});
    }
    return nlohmann::json{{"runs", list}}.dump();
}

class ProjectEngine final : public LocalDispatcher {
public:
    std::string runs;
    std::expected<std::string, CallError> perform(const LocalClientCallContext &context) override {
        if (context.method == "listRuns")
            return runs;
        if (context.method == "hasQuenlarkProject")
            return std::string("true");
        if (context.method == "getOrchestratorVersion")
            return std::string("0.16.0");
        if (context.method == "listWorkflows")
            return std::string(R"({"workflows":[]})");
        if (context.method == "listPendingApprovals")
            return std::string(R"({"approvals":[]})");
        return std::unexpected(QuenlarkError::notAvailable(context.method + " is not here"));
    }
    std::expected<std::shared_ptr<EventStream>, CallError> openEventStream(std::string_view,
                                                                           std::string_view) override {
        return std::unexpected(QuenlarkError::notAvailable("no streams"));
    }
};

double threadMs() {
    timespec now{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &now);
    return double(now.tv_sec) * 1e3 + double(now.tv_nsec) / 1e6;
}

double residentMiB() {
    std::ifstream statm("/proc/self/statm");
    long pages = 0, resident = 0;
    statm >> pages >> resident;
    return double(resident) * double(sysconf(_SC_PAGESIZE)) / (1024.0 * 1024.0);
}

// The frames the window draws, each from its update request to its swap, on
// the main thread (Qt Quick's software renderer draws there): while the pool
// decodes, the busy indicator and the tab's fade keep drawing.
class FrameProbe final : public QObject {
public:
    explicit FrameProbe(QQuickWindow &window) {
        window.installEventFilter(this);
        connect(
            &window, &QQuickWindow::frameSwapped, this,
            [this] {
                if (m_start < 0)
                    return;
                cpuMs += threadMs() - m_start;
                ++frames;
                m_start = -1;
            },
            Qt::DirectConnection);
    }
    void reset() {
        frames = 0;
        cpuMs = 0;
    }
    int frames = 0;
    double cpuMs = 0;

protected:
    bool eventFilter(QObject *, QEvent *event) override {
        if (event->type() == QEvent::UpdateRequest)
            m_start = threadMs();
        return false;
    }

private:
    double m_start = -1;
};

// What the load queued (the tab lists' refreshes, the sidebar's rows, the
// save a moment later is not waited for), then one frame.
void drainEvents(QQuickWindow &window) {
    for (int i = 0; i < 3; ++i)
        QCoreApplication::processEvents(QEventLoop::AllEvents);
    window.grabWindow();
}

} // namespace

int main(int argc, char **argv) {
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QGuiApplication app(argc, argv);
    std::setvbuf(stdout, nullptr, _IOLBF, 0);
    const int reloads = argc > 1 ? std::max(1, std::atoi(argv[1])) : 5;
    const int runCount = argc > 2 ? std::max(1, std::atoi(argv[2])) : 10000;
    const int activeCount = argc > 3 ? std::max(0, std::atoi(argv[3])) : 1000;

    QTemporaryDir home;
    QDir(home.path()).mkpath(QStringLiteral("project/.quenlark"));
    const QString project = home.filePath(QStringLiteral("project"));
    qputenv("QUENLARK_APP_SUPPORT", home.filePath(QStringLiteral("support")).toUtf8());
    auto engine = std::make_shared<ProjectEngine>();
    engine->runs = runsReply(runCount, activeCount);
    QuenlarkClient client(project.toStdString(), engine);
    AppServices services(AppServices::testOptions(home.path()));
    ContentViewModel model(services, project, NavDestination(NavDestination::Kind::home), &client);

    QQmlEngine qml;
    qml.addImportPath(QStringLiteral("qrc:/qt/qml"));
    QQmlComponent component(&qml);
    component.setData("import QtQuick\nimport Quenlark.Shell\nMainWindowView { width: 1280; height: 800 }",
                      QUrl(QStringLiteral("qrc:/bench/Window.qml")));
    std::unique_ptr<QObject> view(component.create());
    auto *item = qobject_cast<QQuickItem *>(view.get());
    if (!item) {
        std::fprintf(stderr, "load failed: %s\n", qPrintable(component.errorString()));
        return 1;
    }
    QQuickWindow window;
    window.resize(1280, 800);
    item->setParentItem(window.contentItem());
    item->setProperty("model", QVariant::fromValue(&model));
    window.show();
    FrameProbe probe(window);
    while (model.bootstrap()->isLoading())
        QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
    drainEvents(window);
    const double before = residentMiB();

    std::printf("dashboard in the main window: %d runs, %d active, %s\n", runCount, activeCount,
                qPrintable(qEnvironmentVariable("QT_QPA_PLATFORM")));
    std::printf("resident before the first load: %.1f MiB\n", before);
    DashboardViewModel *dashboard = nullptr;
    for (int round = 0; round <= reloads; ++round) {
        const auto start = Clock::now();
        const double cpu = threadMs();
        probe.reset();
        if (round == 0) {
            model.navigate(QStringLiteral("dashboard"));
            dashboard = qobject_cast<DashboardViewModel *>(model.screenModel());
            if (!dashboard) {
                std::fprintf(stderr, "no dashboard\n");
                return 1;
            }
        } else {
            dashboard->scheduleLoadAll();
        }
        // It ends with its last source. The loop sleeps between events (the
        // overload with a time limit would spin while the pool decodes).
        while (dashboard->isLoading())
            QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
        drainEvents(window);
        const double cpuMs = threadMs() - cpu;
        const double wallMs = std::chrono::duration<double, std::milli>(Clock::now() - start).count();
        std::printf("%-14s wall %9.1f ms, main-thread CPU %9.1f ms, resident %7.1f MiB (%+.1f), run tabs %zu\n",
                    round == 0 ? "first load" : qPrintable(QStringLiteral("reload %1").arg(round)), wallMs, cpuMs,
                    residentMiB(), residentMiB() - before, model.sessionStore()->runTabs().size());
        std::printf("%-14s frames %d, their main-thread CPU %.1f ms\n", "", probe.frames, probe.cpuMs);
    }
    view.reset();
    return 0;
}
