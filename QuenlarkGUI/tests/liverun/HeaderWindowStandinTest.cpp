// The live run pieces composed in a window on an X server (xvfb-run) over a
// run of the `quenlark` stand-in: the header over the run's store, the
// scrubber and the two-pane layout with the tree. While the stream delivers
// events the engine dot is green; once the run waits at its gate and the
// stream stops, the dot turns amber, then red, as drawn frames show. Then
// the status pill's menu, a recorded frame and the narrow layout with the
// inspector card. The argument, when given, is a directory for pictures.

#include "devtools/LiveRunSessionRegistry.h"
#include "gateway/GatewayTestSupport.h"
#include "gateway/QuenlarkClient.h"
#include "gateway/RuntimeDispatcher.h"
#include "liverun/FrameScrubberViewModel.h"
#include "liverun/LiveRunHeaderModel.h"
#include "liverun/LiveRunLayoutModel.h"
#include "liverun/LiveRunTreeExpansionStore.h"
#include "liverun/LiveRunTreeViewModel.h"

#include "QuenlarkAreaPlugins.h"

#include <QDir>
#include <QGuiApplication>
#include <QQmlComponent>
#include <QQmlEngine>
#include <QQuickItem>
#include <QQuickWindow>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>

#include <qcoro/qcorotask.h>

#include <gtest/gtest.h>

#include <filesystem>

using namespace Quenlark;

namespace {

QString g_pictureDirectory;

QQuickItem *findItem(QQuickItem *root, const QString &name) {
    if (root->objectName() == name)
        return root;
    for (QQuickItem *child : root->childItems())
        if (QQuickItem *found = findItem(child, name))
            return found;
    return nullptr;
}

// A host of the pieces, as the live run screen will compose them.
constexpr char hostQml[] = R"(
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
    height: 620
    color: Theme.surface1
    // The main window's palette.
    palette.window: Theme.base
    palette.windowText: Theme.textPrimary
    palette.base: Theme.surface1
    palette.text: Theme.textPrimary
    palette.button: Theme.surface2
    palette.buttonText: Theme.textPrimary
    palette.highlight: Theme.accent
    palette.highlightedText: "#FFFFFF"
    palette.toolTipBase: Theme.surface2
    palette.toolTipText: Theme.textPrimary
    palette.dark: Theme.textSecondary
    palette.mid: Theme.border
    palette.light: Theme.surface2
    palette.midlight: Theme.surface2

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
            inspectorPane: Rectangle {
                color: Theme.surface2
                Text {
                    anchors.centerIn: parent
                    text: "Node inspector"
                    color: Theme.textTertiary
                    font.pixelSize: 12
                }
            }
        }
    }
}
)";

class StandinHeaderWindow : public ::testing::Test {
protected:
    StandinHeaderWindow() {
        std::filesystem::copy(QUENLARK_DEMO_DIR, m_workspace.path(), std::filesystem::copy_options::recursive);
        std::filesystem::remove(m_workspace / ".quenlark/quenlark-standin.db");
    }
    void picture(QQuickWindow *window, const char *name) {
        if (g_pictureDirectory.isEmpty())
            return;
        QDir().mkpath(g_pictureDirectory);
        window->grabWindow().save(g_pictureDirectory + u'/' + QLatin1String(name));
    }

    gatewaytest::StandinTools m_tools;
    gatewaytest::TempDir m_workspace;
    QuenlarkClient m_gateway{m_workspace.path(), std::make_shared<RuntimeDispatcher>(QUENLARK_STANDIN_QUENLARK)};
};

} // namespace

TEST_F(StandinHeaderWindow, HeartbeatTurnsAmberThenRedWhenTheStreamStops) {
    auto launched = QCoro::waitFor(m_gateway.runWorkflow(".quenlark/workflows/review.tsx", {}));
    ASSERT_TRUE(launched) << launched.error().description();
    const std::string runId = launched->runId;

    LiveRunSessionRegistry registry;
    auto session = registry.session(runId, &m_gateway);
    const auto quiet = [](LogLevel, std::string_view, const LogMetadata &) {};

    LiveRunHeaderModel header(DevToolsClock::system());
    header.setLogSink(quiet);
    LiveRunHeaderInputs inputs;
    inputs.status = RunStatus::running;
    inputs.workflowName = "review";
    inputs.runId = runId;
    inputs.startedAt = DevToolsClock::system()->now();
    inputs.quenlarkVersion = "0.16.2";
    header.setInputs(inputs);
    std::vector<std::string> chosen;
    const auto note = [&](const char *name) { return [&chosen, name] { chosen.push_back(name); }; };
    header.setActions({note("cancel"),
                       note("hijack"),
                       note("openLogs"),
                       {},
                       {},
                       note("refresh"),
                       note("clearHistory"),
                       note("openWorkflow")});
    header.followStore(session.store.get());

    std::optional<std::int64_t> rewindAsked;
    FrameScrubberViewModel scrubber(
        session.store.get(), [&](std::int64_t frame) { rewindAsked = frame; }, false);
    QTemporaryDir settingsDir;
    AppSettings settings(settingsDir.filePath("settings.ini"));
    LiveRunLayoutModel layout(&settings, false);
    // The host says whether a node is selected.
    QObject::connect(session.store.get(), &DevToolsStore::changed, &layout,
                     [&] { layout.setHasSelection(session.store->selectedNodeId().has_value()); });
    LiveRunTreeExpansionStore expansion;
    LiveRunTreeViewModel tree(session.store.get(), session.lastLogStore.get(), &expansion);
    tree.setLogSink(quiet);

    QQmlEngine engine;
    engine.addImportPath(QStringLiteral("qrc:/qt/qml"));
    QQmlComponent component(&engine);
    component.setData(hostQml, QUrl(QStringLiteral("qrc:/liverun-test/LiveRunHost.qml")));
    ASSERT_TRUE(component.isReady()) << component.status() << " " << component.errorString().toStdString();
    std::unique_ptr<QObject> created(
        component.createWithInitialProperties({{"header", QVariant::fromValue(&header)},
                                               {"scrubber", QVariant::fromValue(&scrubber)},
                                               {"layoutModel", QVariant::fromValue(&layout)},
                                               {"treeModel", QVariant::fromValue(&tree)}}));
    ASSERT_TRUE(created) << component.errorString().toStdString();
    auto *window = qobject_cast<QQuickWindow *>(created.get());
    ASSERT_NE(window, nullptr);
    window->show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(window));

    // The engine dot's colour in every drawn frame, in order of change.
    std::vector<QString> colours;
    QObject::connect(window, &QQuickWindow::frameSwapped, window, [&] {
        QQuickItem *dot = findItem(window->contentItem(), QStringLiteral("liveRun.header.heartbeat.engine"));
        const QString colour = dot ? dot->property("colorName").toString() : QString();
        if (colours.empty() || colours.back() != colour)
            colours.push_back(colour);
        window->requestUpdate();
    });
    // Whether the colours drawn so far went through `order`, in that order.
    const auto wentThrough = [&](std::initializer_list<const char *> order) {
        auto at = colours.begin();
        for (const char *colour : order) {
            at = std::find(at, colours.end(), QString::fromLatin1(colour));
            if (at == colours.end())
                return false;
        }
        return true;
    };

    session.store->connectRun(runId);
    session.lastLogStore->startRun(runId);

    // Events flow: green, with a tree on screen.
    ASSERT_TRUE(QTest::qWaitFor([&] { return wentThrough({"success"}) && session.store->tree(); }, 30000));
    picture(window, "liverun-header-streaming.png");
    // The run waits at its gate and the stream falls silent: amber, then red.
    ASSERT_TRUE(QTest::qWaitFor(
        [&] {
            return wentThrough({"success", "warning", "danger"});
        },
        30000))
        << colours.size();
    EXPECT_EQ(colours.back(), QStringLiteral("danger"));
    EXPECT_TRUE(header.engineLabel().endsWith(u"unresponsive.")) << header.engineLabel().toStdString();
    picture(window, "liverun-header-stalled.png");

    // The status pill's menu, its items the header's.
    QQuickItem *pill = findItem(window->contentItem(), QStringLiteral("runstatus.pill"));
    ASSERT_NE(pill, nullptr);
    QMetaObject::invokeMethod(pill, "openMenu");
    QTest::qWait(300);
    picture(window, "liverun-status-menu.png");
    QMetaObject::invokeMethod(pill, "closeMenu");
    // The header's actions menu: the actions given, then the engine's version.
    QQuickItem *headerView = findItem(window->contentItem(), QStringLiteral("liveRun.header"));
    QMetaObject::invokeMethod(headerView, "openActionsMenu");
    QTest::qWait(300);
    picture(window, "liverun-actions-menu.png");
    QObject *actions = headerView->findChild<QObject *>(QStringLiteral("liveRun.header.actions.menu"));
    ASSERT_NE(actions, nullptr);
    EXPECT_EQ(actions->property("count").toInt(), 8); // 6 entries, 2 separators
    QMetaObject::invokeMethod(actions, "close");

    // A recorded frame: the historical banner, and Rewind asks the host.
    const std::int64_t latest = session.store->latestFrameNo();
    ASSERT_GE(latest, 2);
    scrubber.setSliderValue(double(latest / 2));
    ASSERT_TRUE(
        QTest::qWaitFor([&] { return session.store->mode().historical && !session.store->scrubError(); }, 10000));
    ASSERT_TRUE(QTest::qWaitFor(
        [&] { return findItem(window->contentItem(), "scrubber.historical.banner")->isVisible(); }, 5000));
    QTest::qWait(300);
    picture(window, "liverun-historical-frame.png");
    scrubber.rewindShownFrame();
    EXPECT_EQ(rewindAsked, session.store->mode().frameNo);
    scrubber.returnToLive();

    // Narrow, a node selected: the inspector as a card over the tree.
    window->setWidth(720);
    ASSERT_TRUE(QTest::qWaitFor([&] { return (layout.modeText()) == (QStringLiteral("narrow")); }, 5000));
    ASSERT_FALSE(session.store->tree()->children.empty());
    session.store->selectNode(session.store->tree()->children.front()->id);
    ASSERT_TRUE(QTest::qWaitFor(
        [&] { return findItem(window->contentItem(), "liveRun.layout.inspectorSheet")->isVisible(); }, 5000));
    QTest::qWait(400);
    picture(window, "liverun-narrow.png");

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
