// The runs screen in a window, as a user meets it, with 10,000 listed runs:
// from a change (a keystroke in the search field, clearing it, clearing a
// search that matched nothing, one poll of the list) to the frame that shows it (grabWindow draws one frame at once),
// on the platform of QT_QPA_PLATFORM (offscreen by default). Each change is
// given in wall time and as the main thread's CPU time, against the 16 ms of
// a 60 Hz frame; beside it, the same window drawing a frame with nothing
// changed (the floor of a frame).
//
//   build/bench/runs/runs_window_bench [rounds]

#include "notifications/AppNotifications.h"
#include "runs/RunsViewModel.h"

#include "QuenlarkAreaPlugins.h"

#include <QGuiApplication>
#include <QQmlEngine>
#include <QQuickItem>
#include <QQuickView>

#include <qcoro/qcorotask.h>

#include <nlohmann/json.hpp>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <functional>
#include <memory>
#include <vector>

#include <time.h>

using namespace Quenlark;
using Clock = std::chrono::steady_clock;

namespace {

const char *statuses[] = {"running", "finished", "failed", "cancelled", "waiting-approval", "stale"};

std::string runsReply(int generation) {
    nlohmann::json runs = nlohmann::json::array();
    for (int i = 0; i < 10000; ++i)
        runs.push_back({{"runId", "run-" + std::to_string(i)},
                        {"workflowName", "workflow " + std::to_string(i % 37)},
                        {"status", statuses[(i + generation) % 6]},
                        {"startedAtMs", 1704067200000LL + i * 1000LL},
                        {"summary", {{"total", 12}, {"finished", 7}, {"failed", 1}}}});
    return nlohmann::json{{"runs", runs}}.dump();
}

class FixedDispatcher final : public LocalDispatcher {
public:
    std::string reply;
    std::expected<std::string, CallError> perform(const LocalClientCallContext &) override { return reply; }
    std::expected<std::shared_ptr<EventStream>, CallError> openEventStream(std::string_view,
                                                                           std::string_view) override {
        return std::unexpected(QuenlarkError::notAvailable("no stream"));
    }
};

double threadMs() {
    timespec now{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &now);
    return double(now.tv_sec) * 1e3 + double(now.tv_nsec) / 1e6;
}

double median(std::vector<double> values) {
    std::sort(values.begin(), values.end());
    return values[values.size() / 2];
}

struct Figure {
    std::vector<double> wall, cpu, change;
    void print(const char *name) const {
        std::printf("%-44s wall median %7.2f ms (max %7.2f), main-thread CPU median %7.2f ms (the change before the "
                    "frame %6.2f), against 16 ms\n",
                    name, median(wall), *std::max_element(wall.begin(), wall.end()), median(cpu), median(this->change));
    }
};

// Runs the change and draws the frame that shows it.
void measure(QQuickView &view, Figure &figure, const std::function<void()> &change) {
    const auto start = Clock::now();
    const double cpu = threadMs();
    change();
    figure.change.push_back(threadMs() - cpu);
    view.grabWindow();
    figure.cpu.push_back(threadMs() - cpu);
    figure.wall.push_back(std::chrono::duration<double, std::milli>(Clock::now() - start).count());
}

} // namespace

int main(int argc, char **argv) {
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QGuiApplication app(argc, argv);
    std::setvbuf(stdout, nullptr, _IOLBF, 0);
    const int rounds = argc > 1 ? std::max(1, std::atoi(argv[1])) : 7;

    auto dispatcher = std::make_shared<FixedDispatcher>();
    dispatcher->reply = runsReply(0);
    QuenlarkClient client(std::string("/tmp"), dispatcher);
    AppNotifications notifications(nullptr);
    RunsViewModel model(&client, &notifications);
    // No poll of its own while the figures are taken.
    model.setStreamIntervals(std::chrono::hours(1), std::chrono::hours(1));

    QQuickView view;
    view.engine()->addImportPath(QStringLiteral("qrc:/qt/qml"));
    view.setInitialProperties({{"viewModel", QVariant::fromValue(static_cast<QObject *>(&model))}});
    view.setResizeMode(QQuickView::SizeRootObjectToView);
    view.resize(1100, 800);
    view.setSource(QUrl(QStringLiteral("qrc:/qt/qml/Quenlark/Runs/RunsView.qml")));
    if (view.status() != QQuickView::Ready) {
        std::fprintf(stderr, "load failed: %s\n", qPrintable(view.errors().value(0).toString()));
        return 1;
    }
    view.show();
    while (model.runs().size() < 10000 || model.isLoading())
        QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents, 50);
    view.grabWindow();

    const std::string replies[] = {runsReply(1), runsReply(2)};
    Figure idle, first, later, clearing, noMatchCleared, pollChanged, pollSame;
    for (int round = 0; round < rounds; ++round) {
        measure(view, idle, [] {});
        // "1" keeps the runs with a 1 in their id or workflow, all over the list.
        measure(view, first, [&] { model.setSearchText(QStringLiteral("1")); });
        measure(view, later, [&] { model.setSearchText(QStringLiteral("12")); });
        measure(view, clearing, [&] { model.setSearchText(QString()); });
        // A search that matched nothing (the list empty, its rows gone), cleared.
        model.setSearchText(QStringLiteral("no such run"));
        view.grabWindow();
        measure(view, noMatchCleared, [&] { model.setSearchText(QString()); });
        // A poll: every run's status changed, then the same list again.
        dispatcher->reply = replies[round % 2];
        measure(view, pollChanged, [&] { QCoro::waitFor(model.loadRuns(false, false)); });
        measure(view, pollSame, [&] { QCoro::waitFor(model.loadRuns(false, false)); });
    }
    std::printf("runs screen, 10,000 runs, %d rounds, %s\n", rounds,
                qPrintable(qEnvironmentVariable("QT_QPA_PLATFORM")));
    idle.print("a frame with nothing changed (the floor)");
    first.print("first keystroke (\"\" to \"1\")");
    later.print("a later keystroke (\"1\" to \"12\")");
    clearing.print("clearing the search (\"12\" to \"\")");
    noMatchCleared.print("no match -> empty search");
    pollChanged.print("a poll, every run's status changed");
    pollSame.print("a poll, nothing changed");
    return 0;
}
