// Version-control figures.
//
// The diff view: a diff text of 10 000 and of 100 000 lines (100 files of
// hunks with added, removed and context lines) given to UnifiedDiffView in a
// window; the whole split alone; the time from setting the text to the first
// frame that shows it and to the whole split's rows being in the list; and
// the time of each frame while the list scrolls by 90 pixels a frame to
// its end (setting the position to the frame's swap). The limit is 16.7 ms.
// The window draws with the application's renderer: where no GPU is present,
// Qt Quick's software renderer on the main thread (QT_QUICK_BACKEND or
// QSG_RHI_BACKEND chooses another, as for the application).
// Beside it, in alternating rounds of the same run, its peer
// DiffViewOfItems.qml: the same list whose rows are made of QML items.
//
// The dashboard: one whole loadAll of the version-control dashboard against
// an engine whose answers take a scripted time (changes 300 ms, tickets 50,
// the repository 100, landings 200, issues 50, workflows 50), beside the sum
// of those delays.
//
//   xvfb-run -a build/bench/vcs/vcs_bench [repetitions] [rounds]
//
// For an instruction count of one first frame alone (setting the text of
// LINES lines and waiting for its frame), in the view or its peer:
//
//   xvfb-run -a valgrind --tool=callgrind --collect-atstart=no --separate-threads=yes
//       build/bench/vcs/vcs_bench --first-frame LINES view|items

#include "QuenlarkAreaPlugins.h"
#include "diff/UnifiedDiffModel.h"
#include "gateway/LocalDispatcher.h"
#include "gateway/QuenlarkClient.h"
#include "gateway/QuenlarkError.h"
#include "launch/SceneRenderer.h"
#include "vcs/VCSDashboardViewModel.h"

#include <QElapsedTimer>
#include <QEventLoop>
#include <QGuiApplication>
#include <QQmlEngine>
#include <QQuickItem>
#include <QQuickView>
#include <QTimer>

#include <valgrind/callgrind.h>

#include <qcoro/qcorotask.h>

#include <nlohmann/json.hpp>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <map>
#include <thread>
#include <vector>

using namespace Quenlark;
using nlohmann::json;

namespace {

// The calling thread's CPU time: what a step costs the main thread itself,
// apart from the time a loaded machine keeps it waiting.
double threadCpuMs() {
    timespec spec{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &spec);
    return double(spec.tv_sec) * 1000.0 + double(spec.tv_nsec) / 1e6;
}

double nowMs() {
    return std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now().time_since_epoch()).count();
}

struct Summary {
    double p50 = 0, p99 = 0, max = 0;
    std::size_t count = 0;
};

Summary summarise(std::vector<double> values) {
    if (values.empty())
        return {};
    std::sort(values.begin(), values.end());
    const auto at = [&](double q) {
        return values[std::min(values.size() - 1, std::size_t(q * double(values.size())))];
    };
    return {at(0.5), at(0.99), values.back(), values.size()};
}

// About `lines` lines over 100 files, each a run of hunks.
QString diffOf(int lines) {
    QString text;
    const int perFile = lines / 100;
    for (int file = 0; file < 100; ++file) {
        text +=
            QStringLiteral("diff --git a/src/file%1.cpp b/src/file%1.cpp\n--- a/src/file%1.cpp\n+++ b/src/file%1.cpp\n")
                .arg(file);
        int written = 3;
        int start = 1;
        while (written < perFile) {
            text += QStringLiteral("@@ -%1,8 +%1,8 @@ void function%2()\n").arg(start).arg(written);
            for (int i = 0; i < 3; ++i)
                text += QStringLiteral("     const auto value%1 = compute(%1, input);\n").arg(start + i);
            text += QStringLiteral("-    return legacy(value%1);\n+    return modern(value%1, options);\n").arg(start);
            for (int i = 0; i < 4; ++i)
                text += QStringLiteral("     log(\"step %1\");\n").arg(start + i);
            written += 10;
            start += 20;
        }
    }
    return text;
}

// Waits for the window's next swapped frame; its time from `since`.
double nextFrame(QQuickView &view, double since) {
    QEventLoop loop;
    double swapped = 0;
    const auto connection = QObject::connect(&view, &QQuickWindow::frameSwapped, &loop, [&] {
        swapped = nowMs();
        loop.quit();
    });
    view.update();
    QTimer::singleShot(5000, &loop, &QEventLoop::quit);
    loop.exec();
    QObject::disconnect(connection);
    return swapped - since;
}

// The view under test and its peer.
QUrl viewUrl(bool items) {
    return items
               ? QUrl::fromLocalFile(QString::fromUtf8(QUENLARK_VCS_BENCH_DIR) + QStringLiteral("/DiffViewOfItems.qml"))
               : QUrl(QStringLiteral("qrc:/qt/qml/Quenlark/Diff/UnifiedDiffView.qml"));
}

// A window showing the view (or its peer) that has drawn a short diff before
// (its fonts and glyphs are loaded), as when the user picks another change.
void showView(QQuickView &view, bool items) {
    view.engine()->addImportPath(QStringLiteral("qrc:/qt/qml"));
    view.setResizeMode(QQuickView::SizeRootObjectToView);
    view.resize(1100, 800);
    view.setInitialProperties({{QStringLiteral("diffText"), QString()}});
    view.setSource(viewUrl(items));
    if (view.status() != QQuickView::Ready) {
        std::fprintf(stderr, "view: %s\n", qPrintable(view.errors().value(0).toString()));
        std::exit(1);
    }
    view.show();
    view.rootObject()->setProperty("diffText", diffOf(200));
    nextFrame(view, nowMs());
    view.rootObject()->setProperty("diffText", QString());
    nextFrame(view, nowMs());
}

// The smoke run of the tests (QUENLARK_BENCH_SMOKE set): a few frames of each
// kind, so a bench that cannot run fails without the time of its figures.
bool smokeRun() { return std::getenv("QUENLARK_BENCH_SMOKE") != nullptr; }

void benchDiffView(int lines, bool items, int round) {
    QQuickView view;
    showView(view, items);
    // The window's own floor: frames with nothing changed.
    std::vector<double> idle;
    for (int i = 0; i < (smokeRun() ? 10 : 120); ++i)
        idle.push_back(nextFrame(view, nowMs()));

    const QString text = diffOf(lines);
    // The whole split alone, as the model runs it on the thread pool.
    double split = 0;
    {
        const std::string utf8 = text.toStdString();
        const double begin = nowMs();
        const auto layout = UnifiedDiffModel::layOut(utf8);
        split = nowMs() - begin;
    }
    QQuickItem *list = view.rootObject();
    auto *model = qobject_cast<UnifiedDiffModel *>(list->property("model").value<QObject *>());
    double start = nowMs();
    const double startCpu = threadCpuMs();
    list->setProperty("diffText", text);
    const double setCall = nowMs() - start;
    const double firstFrame = nextFrame(view, start);
    // Setting the text, the polish (the visible rows' delegates) and the sync.
    const double firstFrameCpu = threadCpuMs() - startCpu;
    // Until the whole split's rows are in the list.
    while (model->splitting()) {
        QEventLoop loop;
        QObject::connect(model, &UnifiedDiffModel::rowsGrown, &loop, &QEventLoop::quit);
        QTimer::singleShot(50, &loop, &QEventLoop::quit);
        loop.exec();
    }
    const double whole = nowMs() - start;
    const int rows = list->property("count").toInt();
    nextFrame(view, nowMs());

    std::vector<double> frames;
    const double end = list->property("contentHeight").toDouble() - list->height();
    const std::size_t frameCount = smokeRun() ? 20 : 2000;
    for (double y = 0; y < end && frames.size() < frameCount; y += 90) {
        start = nowMs();
        list->setProperty("contentY", y + 90);
        frames.push_back(nextFrame(view, start));
    }
    const Summary scroll = summarise(frames);
    const Summary still = summarise(idle);
    std::printf("round %d, %s: %6d lines (%d rows): whole split %.1f ms; first frame %.1f ms (setting the text %.1f "
                "ms; main thread "
                "CPU %.1f ms), all rows after %.1f ms; scrolled frames p50 %.2f ms, p99 %.2f ms, max %.2f ms (%zu "
                "frames); idle frames p50 "
                "%.2f ms, p99 %.2f ms\n",
                round, items ? "peer (rows of items)" : "view (rows drawn)", lines, rows, split, firstFrame, setCall,
                firstFrameCpu, whole, scroll.p50, scroll.p99, scroll.max, scroll.count, still.p50, still.p99);
}

struct Scripted {
    int delayMs;
    std::string reply;
};

class DelayedEngine final : public LocalDispatcher {
public:
    DelayedEngine() {
        json changes = json::array();
        for (int i = 0; i < 50; ++i)
            changes.push_back({{"change_id", "change" + std::to_string(i)}, {"is_working_copy", i == 0}});
        m_methods = {
            {"listChanges", {300, changes.dump()}},
            {"listTickets", {50, json::array({{{"id", "T-1"}, {"status", "open"}}}).dump()}},
            {"getCurrentRepo", {100, json{{"full_name", "quenlark/demo"}}.dump()}},
            {"listLandings", {200, json::array({{{"number", 1}, {"title", "Add review"}, {"state", "open"}}}).dump()}},
            {"listIssues", {50, json::array({{{"number", 1}, {"title", "Bug"}, {"state", "open"}}}).dump()}},
            {"listPelloryWorkflows",
             {50, json::array({{{"id", 1}, {"name", "CI"}, {"path", "ci.yaml"}, {"is_active", true}}}).dump()}},
        };
    }

    std::expected<std::string, CallError> perform(const LocalClientCallContext &context) override {
        const auto it = m_methods.find(context.method);
        if (it == m_methods.end())
            return std::unexpected(QuenlarkError::notAvailable(context.method + " is not scripted"));
        std::this_thread::sleep_for(std::chrono::milliseconds(it->second.delayMs));
        return it->second.reply;
    }
    std::expected<std::shared_ptr<EventStream>, CallError> openEventStream(std::string_view method,
                                                                           std::string_view) override {
        return std::unexpected(QuenlarkError::notAvailable(std::string(method) + " streams nothing"));
    }

private:
    std::map<std::string, Scripted> m_methods;
};

void benchDashboard(int repetitions) {
    QuenlarkClient client(std::string("/tmp"), std::make_shared<DelayedEngine>());
    VCSDashboardViewModel model(&client, nullptr);
    std::vector<double> loads;
    for (int i = 0; i < repetitions; ++i) {
        const double start = nowMs();
        QCoro::waitFor(model.loadAll());
        loads.push_back(nowMs() - start);
        if (!model.sourceErrors().empty() || model.changes().size() != 50) {
            std::fprintf(stderr, "the load did not apply every source\n");
            std::exit(1);
        }
    }
    std::printf("dashboard loadAll: median %.1f ms of %d (ideal 300 + 100 + 200 = 600 ms; sum of the delays "
                "750 ms)\n",
                summarise(loads).p50, repetitions);
}

// One first frame alone, its instructions counted under callgrind.
void firstFrameOnly(int lines, bool items) {
    QQuickView view;
    showView(view, items);
    const QString text = diffOf(lines);
    CALLGRIND_TOGGLE_COLLECT;
    view.rootObject()->setProperty("diffText", text);
    nextFrame(view, nowMs());
    CALLGRIND_TOGGLE_COLLECT;
}

} // namespace

int main(int argc, char **argv) {
    // The window draws as the application's do: without a GPU, Qt Quick's
    // software renderer with frames granted at once.
    Quenlark::grantSoftwareFramesAtOnce(Quenlark::softwareSceneInUse(Quenlark::chooseSceneRenderer()));
    QGuiApplication app(argc, argv);
    if (argc > 3 && std::strcmp(argv[1], "--first-frame") == 0) {
        firstFrameOnly(std::max(1, std::atoi(argv[2])), std::strcmp(argv[3], "items") == 0);
        return 0;
    }
    const int repetitions = argc > 1 ? std::max(1, std::atoi(argv[1])) : 5;
    const int rounds = argc > 2 ? std::max(1, std::atoi(argv[2])) : 2;
    // The view and its peer take turns in going first.
    for (int round = 1; round <= rounds; ++round) {
        for (const int lines : smokeRun() ? std::vector<int>{10000} : std::vector<int>{10000, 100000}) {
            const bool peerFirst = round % 2 == 0;
            benchDiffView(lines, peerFirst, round);
            benchDiffView(lines, !peerFirst, round);
        }
    }
    benchDashboard(repetitions);
    return 0;
}
