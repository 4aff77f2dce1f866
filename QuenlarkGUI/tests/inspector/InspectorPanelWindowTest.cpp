// The node inspector panel in a window on an X server (xvfb-run) over runs of
// the `quenlark` stand-in, through the gateway: a finished task on its Output
// tab with its schema rows, a failed task with its banner and partial
// output, a node without an output table, a sequence with its role sentence,
// the historical tint of a recorded frame, which clicks still pass through,
// and a node that left the tree under the ghost banner. The argument, when given, is a directory for pictures.

#include "devtools/DevToolsReplyTypes.h"
#include "devtools/LiveRunSessionRegistry.h"
#include "gateway/GatewayTestSupport.h"
#include "gateway/QuenlarkClient.h"
#include "gateway/RuntimeDispatcher.h"
#include "inspector/NodeInspectorViewModel.h"
#include "inspector/OutputTabController.h"
#include "support/ScriptedProvider.h"

#include "QuenlarkAreaPlugins.h"

#include <QDir>
#include <QGuiApplication>
#include <QQmlEngine>
#include <QQuickItem>
#include <QQuickView>
#include <QTest>

#include <qcoro/qcorotask.h>

#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include <chrono>
#include <filesystem>
#include <fstream>

using namespace Quenlark;
using nlohmann::json;

namespace {

QString g_pictureDirectory;

void savePicture(QQuickWindow *window, const char *name) {
    if (g_pictureDirectory.isEmpty())
        return;
    QDir().mkpath(g_pictureDirectory);
    // The pointer off the panel, so no hover tooltip stands in the picture.
    QTest::mouseMove(window, QPoint(window->width() - 2, window->height() - 2));
    QTest::qWait(300); // a few frames, so the picture shows the settled layout
    window->grabWindow().save(g_pictureDirectory + "/" + name);
}

#define WAIT_FOR(condition, ms)                                                                                        \
    ASSERT_TRUE(QTest::qWaitFor([&] { return static_cast<bool>(condition); }, ms)) << #condition

QQuickItem *findItem(QQuickItem *root, const QString &name) {
    if (root->objectName() == name)
        return root;
    for (QQuickItem *child : root->childItems())
        if (QQuickItem *found = findItem(child, name))
            return found;
    return nullptr;
}

bool visibleItem(QQuickItem *root, const QString &name) {
    QQuickItem *item = findItem(root, name);
    return item && item->isVisible();
}

bool showsText(QQuickItem *root, const QString &text) {
    if (root->isVisible() && root->property("text").toString() == text)
        return true;
    for (QQuickItem *child : root->childItems())
        if (showsText(child, text))
            return true;
    return false;
}

// The panel inside the past-frame tint, as the live run screen places it.
constexpr const char *panelSource = R"(import QtQuick
import Quenlark.Inspector
PastFrameTint {
    id: overlay
    required property var inspector
    required property var store
    isHistorical: store.isHistorical
    NodeInspectorView {
        anchors.fill: parent
        model: overlay.inspector
    }
}
)";

class InspectorPanelWindow : public ::testing::Test {
protected:
    InspectorPanelWindow() {
        std::filesystem::copy(QUENLARK_DEMO_DIR, m_workspace.path(), std::filesystem::copy_options::recursive);
        std::filesystem::remove(m_workspace / ".quenlark/quenlark-standin.db");
        std::ofstream(m_workspace / "panel.qml") << panelSource;
    }

    // Moves the run's start a minute back, optionally failing an iteration.
    void backdate(const std::string &runId, std::optional<int> failingIteration) {
        const auto file = m_workspace / ".quenlark/quenlark-standin.json";
        json state = json::parse(std::ifstream(file));
        const auto now =
            std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::system_clock::now().time_since_epoch())
                .count();
        for (json &run : state["runs"]) {
            if (run["runId"] != runId)
                continue;
            run["createdAtMs"] = now - 60'000;
            if (failingIteration)
                run["failingIteration"] = *failingIteration;
        }
        std::ofstream(file) << state.dump();
    }

    std::unique_ptr<QQuickView> showPanel(NodeInspectorViewModel *model, DevToolsStore *store) {
        auto view = std::make_unique<QQuickView>();
        view->engine()->addImportPath(QStringLiteral("qrc:/qt/qml"));
        view->setInitialProperties({{"inspector", QVariant::fromValue(static_cast<QObject *>(model))},
                                    {"store", QVariant::fromValue(static_cast<QObject *>(store))}});
        view->setResizeMode(QQuickView::SizeRootObjectToView);
        view->resize(560, 860);
        view->setSource(QUrl::fromLocalFile(QString::fromStdString(m_workspace.path() + "/panel.qml")));
        EXPECT_EQ(view->status(), QQuickView::Ready) << view->errors().value(0).toString().toStdString();
        view->show();
        EXPECT_TRUE(QTest::qWaitForWindowExposed(view.get()));
        return view;
    }

    gatewaytest::StandinTools m_tools;
    gatewaytest::TempDir m_workspace;
    QuenlarkClient m_gateway{m_workspace.path(), std::make_shared<RuntimeDispatcher>(QUENLARK_STANDIN_QUENLARK)};
};

} // namespace

TEST_F(InspectorPanelWindow, FinishedFailedSequenceAndHistorical) {
    auto launched = QCoro::waitFor(m_gateway.runWorkflow(".quenlark/workflows/hello.tsx", {}));
    ASSERT_TRUE(launched) << launched.error().description();
    const std::string runId = launched->runId;
    backdate(runId, 1); // the second iteration fails

    LiveRunSessionRegistry registry;
    auto session = registry.session(runId, &m_gateway);
    DevToolsStore &store = *session.store;
    store.connectRun(runId);
    WAIT_FOR(store.runStatus() == RunStatus::failed && store.tree() && store.tree()->find(9), 30000);

    auto chat = std::make_shared<QuenlarkChatProvider>(&m_gateway);
    NodeInspectorServices services;
    services.output = std::make_shared<QuenlarkNodeOutputFetcher>(&m_gateway);
    services.diff = std::make_shared<QuenlarkNodeDiffFetcher>(&m_gateway);
    services.chatStream = chat;
    services.chatHistory = chat;
    services.pasteboard = std::make_shared<ClipboardTranscriptPasteboard>();
    NodeInspectorViewModel inspector(&store, services);
    auto view = showPanel(&inspector, &store);
    QQuickItem *root = view->rootObject();
    ASSERT_NE(root, nullptr);
    EXPECT_TRUE(visibleItem(root, "inspector.empty"));

    // The finished plan opens on Output: schema rows, then the column the
    // schema does not list.
    store.selectNode(4);
    WAIT_FOR(visibleItem(root, "output.field.risk"), 20000);
    EXPECT_EQ(inspector.selectedTab(), "output");
    for (const char *name : {"output.field.summary", "output.field.steps", "output.field.model",
                             "output.field.help.risk", "inspector.toolCalls", "inspector.toolCall.plan-call-1"})
        EXPECT_TRUE(visibleItem(root, name)) << name;
    EXPECT_TRUE(showsText(root, "OUT OF SCHEMA"));
    EXPECT_TRUE(showsText(root, "enum \u2713"));
    EXPECT_TRUE(showsText(root, "FINISHED"));
    savePicture(view.get(), "inspector-output.png");

    // The failed iteration: its banner, the stack opened; Output shows the
    // partial row it reported.
    store.selectNode(9);
    WAIT_FOR(visibleItem(root, "inspector.error.banner"), 10000);
    EXPECT_EQ(inspector.selectedTab(), "logs");
    EXPECT_TRUE(showsText(root, "2 of 14 tests failed in test/step2.test.ts"));
    EXPECT_TRUE(showsText(root, "iteration 1"));
    EXPECT_TRUE(showsText(root, "READ-WRITE"));
    QTest::mouseClick(view.get(), Qt::LeftButton, {},
                      findItem(root, "inspector.error.toggleStack")->mapToScene(QPointF(20, 5)).toPoint());
    WAIT_FOR(visibleItem(root, "inspector.error.stack"), 5000);
    inspector.setSelectedTab("output");
    WAIT_FOR(visibleItem(root, "output.failed.partial.value"), 20000);
    EXPECT_TRUE(showsText(root, "Task failed before producing final output."));
    savePicture(view.get(), "inspector-failed.png");

    // A node without an output table.
    store.selectNode(5);
    EXPECT_EQ(inspector.selectedTab(), "logs"); // finished, without output or diff
    inspector.setSelectedTab("output");
    WAIT_FOR(visibleItem(root, "output.noOutputTable"), 20000);

    // The sequence: its props and what it does, no tabs.
    store.selectNode(2);
    WAIT_FOR(visibleItem(root, "inspector.role.description"), 10000);
    EXPECT_TRUE(showsText(root, "Runs children in order, one after another."));
    EXPECT_FALSE(visibleItem(root, "inspector.tab.switcher"));
    savePicture(view.get(), "inspector-sequence.png");

    // A recorded frame: the tint is drawn, and a click on a tab still lands.
    store.selectNode(4);
    WAIT_FOR(visibleItem(root, "inspector.tab.switcher"), 10000);
    const QImage live = view->grabWindow();
    QCoro::waitFor(store.scrub(2));
    WAIT_FOR(store.mode().historical, 20000);
    QTest::qWait(400); // past the 0.18 s change
    const QImage historical = view->grabWindow();
    const QPoint probe(280, 20);
    EXPECT_NE(live.pixel(probe), historical.pixel(probe));
    savePicture(view.get(), "inspector-historical.png");
    QQuickItem *diffTab = findItem(root, "inspector.tab.diff");
    ASSERT_NE(diffTab, nullptr);
    QTest::mouseClick(view.get(), Qt::LeftButton, {}, diffTab->mapToScene(QPointF(10, 10)).toPoint());
    WAIT_FOR(inspector.selectedTab() == "diff", 5000);
    store.returnToLive();
    WAIT_FOR(!store.mode().historical, 20000);

    registry.closeSession(runId);
}

TEST_F(InspectorPanelWindow, ANodeThatLeftTheTreeStaysAsAGhost) {
    // The stand-in's own frames of a finished run, replayed into a store: the
    // last frame, then the second one again (as after a resync), which no
    // longer holds the iterations. The selected iteration stays as a ghost.
    auto launched = QCoro::waitFor(m_gateway.runWorkflow(".quenlark/workflows/hello.tsx", {}));
    ASSERT_TRUE(launched) << launched.error().description();
    const std::string runId = launched->runId;
    backdate(runId, std::nullopt);
    auto last = QCoro::waitFor(m_gateway.getDevToolsSnapshot<DevToolsSnapshot>(runId, std::nullopt));
    ASSERT_TRUE(last) << last.error().description();
    auto early = QCoro::waitFor(m_gateway.getDevToolsSnapshot<DevToolsSnapshot>(runId, 2));
    ASSERT_TRUE(early) << early.error().description();
    ASSERT_TRUE(last->root->find(8));
    ASSERT_FALSE(early->root->find(8));

    auto provider = std::make_shared<testsupport::ScriptedProvider>();
    DevToolsStore store(provider);
    store.connectRun(runId);
    WAIT_FOR(!provider->opened.empty(), 10000);
    provider->last().yield(DevToolsEvent{*last});
    WAIT_FOR(store.tree() && store.tree()->find(8), 10000);

    NodeInspectorServices services;
    services.output = std::make_shared<QuenlarkNodeOutputFetcher>(&m_gateway);
    services.pasteboard = std::make_shared<ClipboardTranscriptPasteboard>();
    NodeInspectorViewModel inspector(&store, services);
    auto view = showPanel(&inspector, &store);
    QQuickItem *root = view->rootObject();
    ASSERT_NE(root, nullptr);
    store.selectNode(8);
    WAIT_FOR(visibleItem(root, "output.field.file"), 20000);

    DevToolsSnapshot later = *early;
    later.seq = last->seq + 1;
    later.frameNo = last->frameNo + 1;
    provider->last().yield(DevToolsEvent{later});
    WAIT_FOR(store.isGhost(), 10000);
    WAIT_FOR(visibleItem(root, "inspector.ghost.banner"), 10000);
    ASSERT_TRUE(inspector.ghostUnmountedFrameNo());
    EXPECT_EQ(inspector.ghostText(),
              QStringLiteral("This node is no longer in the running tree (unmounted at frame %1).")
                  .arg(*inspector.ghostUnmountedFrameNo()));
    EXPECT_TRUE(showsText(root, inspector.ghostText()));
    EXPECT_TRUE(showsText(root, "implement")); // the task kept under its ghost key
    savePicture(view.get(), "inspector-ghost.png");
    QTest::mouseClick(view.get(), Qt::LeftButton, {},
                      findItem(root, "inspector.ghost.clear")->mapToScene(QPointF(5, 5)).toPoint());
    WAIT_FOR(visibleItem(root, "inspector.empty"), 5000);
    EXPECT_FALSE(store.isGhost());
}

int main(int argc, char **argv) {
    QGuiApplication app(argc, argv);
    ::testing::InitGoogleTest(&argc, argv);
    if (argc > 1)
        g_pictureDirectory = QString::fromLocal8Bit(argv[1]);
    return RUN_ALL_TESTS();
}
