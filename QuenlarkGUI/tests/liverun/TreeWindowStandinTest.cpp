// The live run tree in a window on an X server (xvfb-run) over a run of the
// `quenlark` stand-in, through the gateway with the run's dev-tools and chat
// streams: the rows come, a running task shows its cursor and its last log
// line, and the rows follow the run as it moves (its plan finishing, the gate
// waiting, then the iterations added one by one as the approved run goes on
// to its end). What the test checks is what a drawn frame showed. The
// argument, when given, is a directory for a picture of a frame with a
// running task.

#include "devtools/LiveRunSessionRegistry.h"
#include "gateway/GatewayTestSupport.h"
#include "gateway/QuenlarkClient.h"
#include "gateway/RuntimeDispatcher.h"
#include "liverun/LiveRunTreeExpansionStore.h"
#include "liverun/LiveRunTreeViewModel.h"

#include "QuenlarkAreaPlugins.h"

#include <QDir>
#include <QGuiApplication>
#include <QQmlEngine>
#include <QQuickItem>
#include <QQuickView>
#include <QTest>
#include <QTimer>

#include <qcoro/qcorotask.h>

#include <gtest/gtest.h>

#include <filesystem>
#include <map>
#include <set>

using namespace Quenlark;

namespace {

QString g_pictureDirectory;

void collectRows(QQuickItem *item, std::map<std::int64_t, QQuickItem *> &rows) {
    const QString name = item->objectName();
    if (name.startsWith(u"tree.row.") && name.count(u'.') == 2 && item->isVisible())
        rows.emplace(name.mid(9).toLongLong(), item);
    for (QQuickItem *child : item->childItems())
        collectRows(child, rows);
}

QQuickItem *findItem(QQuickItem *root, const QString &name) {
    if (root->objectName() == name)
        return root;
    for (QQuickItem *child : root->childItems())
        if (QQuickItem *found = findItem(child, name))
            return found;
    return nullptr;
}

// One drawn frame: each row on screen by node id, with its state, whether
// its running cursor shows and the last log line it shows (empty: none).
struct RowSeen {
    QString state;
    bool cursor = false;
    QString lastLog;
};
using Frame = std::map<std::int64_t, RowSeen>;

Frame readFrame(QQuickItem *root) {
    std::map<std::int64_t, QQuickItem *> rows;
    collectRows(root, rows);
    Frame frame;
    for (const auto &[id, row] : rows) {
        const QString prefix = QStringLiteral("tree.row.%1").arg(id);
        const QQuickItem *cursor = findItem(row, prefix + ".runningCursor");
        const QQuickItem *log = findItem(row, prefix + ".lastLog");
        frame[id] = {row->property("nodeState").toString(), cursor && cursor->isVisible(),
                     log && log->isVisible() ? log->property("text").toString() : QString()};
    }
    return frame;
}

class StandinTreeWindow : public ::testing::Test {
protected:
    StandinTreeWindow() {
        std::filesystem::copy(QUENLARK_DEMO_DIR, m_workspace.path(), std::filesystem::copy_options::recursive);
        std::filesystem::remove(m_workspace / ".quenlark/quenlark-standin.db");
    }

    gatewaytest::StandinTools m_tools;
    gatewaytest::TempDir m_workspace;
    QuenlarkClient m_gateway{m_workspace.path(), std::make_shared<RuntimeDispatcher>(QUENLARK_STANDIN_QUENLARK)};
};

} // namespace

TEST_F(StandinTreeWindow, ShowsTheRunsTreeMovingWithRunningCursorsAndLastLogLines) {
    // The demo's review workflow: a plan and a context step in parallel, an
    // approval gate, then three iterations of one task.
    auto launched = QCoro::waitFor(m_gateway.runWorkflow(".quenlark/workflows/review.tsx", {}));
    ASSERT_TRUE(launched) << launched.error().description();
    const std::string runId = launched->runId;

    LiveRunSessionRegistry registry;
    auto session = registry.session(runId, &m_gateway);
    LiveRunTreeExpansionStore expansion;
    LiveRunTreeViewModel model(session.store.get(), session.lastLogStore.get(), &expansion);
    model.setLogSink([](LogLevel, std::string_view, const LogMetadata &) {});

    QQuickView view;
    view.engine()->addImportPath(QStringLiteral("qrc:/qt/qml"));
    view.setInitialProperties({{"viewModel", QVariant::fromValue(&model)}});
    view.setResizeMode(QQuickView::SizeRootObjectToView);
    view.resize(760, 420);
    view.setSource(QUrl(QStringLiteral("qrc:/qt/qml/Quenlark/LiveRun/LiveRunTreeView.qml")));
    ASSERT_EQ(view.status(), QQuickView::Ready) << view.errors().value(0).toString().toStdString();
    view.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&view));

    // Every drawn frame is read back; the window keeps drawing while the
    // test waits, so each frame shows the rows as they were then.
    std::vector<Frame> frames;
    bool pictureTaken = false;
    QObject::connect(&view, &QQuickWindow::frameSwapped, &view, [&] {
        frames.push_back(readFrame(view.rootObject()));
        const Frame &frame = frames.back();
        const bool running = std::any_of(frame.begin(), frame.end(), [](const auto &row) {
            return row.second.cursor && !row.second.lastLog.isEmpty();
        });
        if (running && !pictureTaken && !g_pictureDirectory.isEmpty()) {
            pictureTaken = true;
            QTimer::singleShot(0, &view, [&] {
                QDir().mkpath(g_pictureDirectory);
                view.grabWindow().save(g_pictureDirectory + "/liverun-tree-running.png");
            });
        }
        view.update();
    });
    auto lastFrameShows = [&](const std::function<bool(const Frame &)> &condition) {
        return QTest::qWaitFor([&] { return !frames.empty() && condition(frames.back()); }, 90000);
    };
    auto stateOf = [](const Frame &frame, std::int64_t id) {
        const auto it = frame.find(id);
        return it == frame.end() ? QString() : it->second.state;
    };

    // Every line the last-log store held, by task.
    const std::map<std::int64_t, std::string> taskOfRow = {
        {4, "plan"}, {5, "gather-context"}, {8, "implement"}, {9, "implement"}, {10, "implement"}};
    std::map<std::string, std::set<QString>> linesHeld;
    QObject::connect(session.lastLogStore.get(), &LastLogPerNodeStore::lastContentChanged, &view, [&] {
        for (const auto &[row, task] : taskOfRow)
            if (const auto line = session.lastLogStore->lastLog(task))
                linesHeld[task].insert(QString::fromStdString(*line));
    });

    session.store->connectRun(runId);
    session.lastLogStore->startRun(runId);

    // The gate waits: the plan's rows are there, finished, and no iteration yet.
    ASSERT_TRUE(lastFrameShows([&](const Frame &f) { return stateOf(f, 6) == "waitingApproval"; }));
    Frame atGate = frames.back();
    for (const std::int64_t id : {1, 2, 3, 6, 7})
        EXPECT_TRUE(atGate.contains(id)) << id;
    EXPECT_FALSE(atGate.contains(8));
    // The parallel step opens by itself only while a frame saw it running; on
    // a busy machine it can start and finish between two snapshots, and then
    // it stays closed until the user opens it.
    if (!atGate.contains(4)) {
        expansion.expand(3, runId);
        ASSERT_TRUE(lastFrameShows([&](const Frame &f) { return f.contains(4) && f.contains(5); }));
        atGate = frames.back();
    }
    EXPECT_EQ(stateOf(atGate, 4), "finished");
    EXPECT_EQ(stateOf(atGate, 5), "finished");

    // Approved, the run goes on: the iterations come as rows and finish.
    auto approved = QCoro::waitFor(session.client->approve(runId, "review-gate", std::nullopt));
    ASSERT_TRUE(approved) << approved.error().description();
    ASSERT_TRUE(lastFrameShows([&](const Frame &f) {
        return stateOf(f, 1) == "finished" && stateOf(f, 8) == "finished" && stateOf(f, 9) == "finished" &&
               stateOf(f, 10) == "finished";
    }));
    const Frame atEnd = frames.back();
    EXPECT_EQ(stateOf(atEnd, 6), "finished");
    EXPECT_TRUE(std::none_of(atEnd.begin(), atEnd.end(), [](const auto &row) { return row.second.cursor; }));

    // On the way, frames showed tasks running with their cursors and last
    // log lines (the plan before the gate, the iterations after it); a
    // cursor never showed on a row that was not running, and a line shown is
    // one the last-log store held for the row's own task.
    std::set<std::int64_t> runningWithLog;
    std::set<std::int64_t> seenRunning;
    for (const Frame &frame : frames) {
        for (const auto &[id, row] : frame) {
            if (row.state == "running")
                seenRunning.insert(id);
            EXPECT_TRUE(!row.cursor || row.state == "running") << id;
            if (!row.cursor || row.lastLog.isEmpty())
                continue;
            runningWithLog.insert(id);
            const auto task = taskOfRow.find(id);
            ASSERT_NE(task, taskOfRow.end()) << id;
            EXPECT_TRUE(linesHeld[task->second].contains(row.lastLog)) << id << " " << row.lastLog.toStdString();
        }
    }
    EXPECT_FALSE(runningWithLog.empty()) << "no frame showed a running task with its last log line";
    EXPECT_TRUE(seenRunning.contains(8) || seenRunning.contains(9) || seenRunning.contains(10))
        << "no frame showed an iteration running";
    registry.closeSession(runId);
}

int main(int argc, char **argv) {
    // Frames are swapped on the main thread, where the test reads them.
    if (qEnvironmentVariableIsEmpty("QSG_RENDER_LOOP"))
        qputenv("QSG_RENDER_LOOP", "basic");
    QGuiApplication app(argc, argv);
    ::testing::InitGoogleTest(&argc, argv);
    if (argc > 1)
        g_pictureDirectory = QString::fromLocal8Bit(argv[1]);
    return RUN_ALL_TESTS();
}
