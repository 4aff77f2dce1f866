// The transcript and diff tabs in windows on an X server (xvfb-run) over a
// run of the `quenlark` stand-in, through the gateway: the transcript of a
// running task fills live (a message arriving in growing pieces shows as one
// block, a block sent twice once, tool noise hidden), then, once the run has
// ended, comes from the recorded output; each task's diff shows as cards
// (a deleted file, a mode change, a file of some 2,800 changed lines, 52
// files behind the large-diff warning), and the engine's "diff too large"
// shows its message; Escape on the larger window closes it. The argument,
// when given, is a directory for pictures.

#include "devtools/LiveRunSessionRegistry.h"
#include "gateway/GatewayTestSupport.h"
#include "gateway/QuenlarkClient.h"
#include "gateway/RuntimeDispatcher.h"
#include "inspector/DiffTabController.h"
#include "inspector/LogsTabController.h"

#include "QuenlarkAreaPlugins.h"

#include <QDir>
#include <QGuiApplication>
#include <QQmlEngine>
#include <QQuickItem>
#include <QQuickView>
#include <QTest>

#include <qcoro/qcorotask.h>

#include <gtest/gtest.h>

#include <filesystem>

using namespace Quenlark;

namespace {

QString g_pictureDirectory;

void savePicture(QQuickWindow *window, const char *name) {
    if (g_pictureDirectory.isEmpty())
        return;
    QDir().mkpath(g_pictureDirectory);
    QTest::qWait(300); // a few frames, so the picture shows the settled layout
    window->grabWindow().save(g_pictureDirectory + "/" + name);
}

#define WAIT_FOR(condition, ms)                                                                                        \
    ASSERT_TRUE(QTest::qWaitFor([&] { return static_cast<bool>(condition); }, ms)) << #condition

std::unique_ptr<QQuickView> showTab(QObject *controller, const char *file, QSize size) {
    auto view = std::make_unique<QQuickView>();
    view->engine()->addImportPath(QStringLiteral("qrc:/qt/qml"));
    view->setInitialProperties({{"controller", QVariant::fromValue(controller)}});
    view->setResizeMode(QQuickView::SizeRootObjectToView);
    view->resize(size);
    view->setSource(QUrl(QStringLiteral("qrc:/qt/qml/Quenlark/Inspector/") + QString::fromLatin1(file)));
    EXPECT_EQ(view->status(), QQuickView::Ready) << view->errors().value(0).toString().toStdString();
    view->show();
    EXPECT_TRUE(QTest::qWaitForWindowExposed(view.get()));
    return view;
}

std::vector<std::string> contents(const LogsTabModel &model) {
    std::vector<std::string> out;
    for (const auto &block : model.visibleBlocks())
        out.push_back(block.content);
    return out;
}

class InspectorStandinWindow : public ::testing::Test {
protected:
    InspectorStandinWindow() {
        std::filesystem::copy(QUENLARK_DEMO_DIR, m_workspace.path(), std::filesystem::copy_options::recursive);
        std::filesystem::remove(m_workspace / ".quenlark/quenlark-standin.db");
    }

    gatewaytest::StandinTools m_tools;
    gatewaytest::TempDir m_workspace;
    QuenlarkClient m_gateway{m_workspace.path(), std::make_shared<RuntimeDispatcher>(QUENLARK_STANDIN_QUENLARK)};
};

} // namespace

TEST_F(InspectorStandinWindow, TranscriptLiveThenRecordedAndEachTasksDiff) {
    auto launched = QCoro::waitFor(m_gateway.runWorkflow(".quenlark/workflows/review.tsx", {}));
    ASSERT_TRUE(launched) << launched.error().description();
    const std::string runId = launched->runId;
    LiveRunSessionRegistry registry;
    auto session = registry.session(runId, &m_gateway);
    DevToolsStore &store = *session.store;
    store.connectRun(runId);

    auto chat = std::make_shared<QuenlarkChatProvider>(&m_gateway);
    LogsTabController logs(&store, chat, chat, std::make_shared<ClipboardTranscriptPasteboard>(), nullptr);
    LogsTabModel &transcript = *logs.model();
    DiffTabController diff(&store, std::make_shared<QuenlarkNodeDiffFetcher>(&m_gateway));
    DiffTabModel &diffModel = *diff.model();

    // The context step (node 5) while the run is live.
    WAIT_FOR(store.selectedNode() || (store.selectNode(5), store.selectedNode() != nullptr), 20000);
    auto logsView = showTab(&logs, "LogsTab.qml", {900, 560});
    EXPECT_TRUE(transcript.isStreaming() || transcript.holdsStreamTask());
    WAIT_FOR(std::ranges::count(contents(transcript), std::string("12 matches in 4 files")) == 1, 30000);
    const auto live = contents(transcript);
    // One block for the message written in growing pieces, one for the tool
    // call sent twice; the codex noise hidden.
    EXPECT_EQ(std::ranges::count(live, std::string("Reading the ticket and the handler.")), 1);
    EXPECT_EQ(std::ranges::count_if(live, [](const std::string &c) { return c.starts_with("Reading"); }), 1);
    EXPECT_EQ(std::ranges::count(live, std::string(R"({"tool":"grep","pattern":"handler"})")), 1);
    EXPECT_EQ(std::ranges::count_if(live, [](const std::string &c) { return c.find("codex_core") != c.npos; }), 0);
    savePicture(logsView.get(), "inspector-logs-live.png");

    // Approved, the run ends; the tab turns to the recorded transcript.
    WAIT_FOR(store.runStatus() == RunStatus::waitingApproval, 30000);
    auto approved = QCoro::waitFor(session.client->approve(runId, "review-gate", std::nullopt));
    ASSERT_TRUE(approved) << approved.error().description();
    WAIT_FOR(store.runStatus() == RunStatus::finished, 30000);
    WAIT_FOR(transcript.holdsSnapshotTask() && !transcript.blocks().empty(), 20000);
    EXPECT_FALSE(transcript.isStreaming());
    EXPECT_EQ(contents(transcript), live);
    transcript.setHideNoise(false);
    EXPECT_EQ(std::ranges::count_if(contents(transcript),
                                    [](const std::string &c) { return c.find("codex_core") != c.npos; }),
              1);
    transcript.setHideNoise(true);
    savePicture(logsView.get(), "inspector-logs-recorded.png");
    logsView.reset();

    // The context step's diff: a deleted file, a mode change and a long file.
    auto diffView = showTab(&diff, "NodeDiffTab.qml", {900, 700});
    WAIT_FOR(!diffModel.isLoading() && diffModel.fileCount() == 3, 20000);
    EXPECT_FALSE(diffModel.hasError());
    EXPECT_FALSE(diffModel.showLargeDiffWarning());
    std::vector<std::string> statuses;
    for (const auto &file : diffModel.files())
        statuses.push_back(file.path + " " + std::string(unifiedDiffFileStatusRawValue(file.status)));
    EXPECT_EQ(statuses, (std::vector<std::string>{"docs/legacy.md D", "scripts/deploy.sh M", "data/scores.csv M"}));
    EXPECT_EQ(diffModel.files()[1].modeChanges.size(), 2u);
    EXPECT_GT(diffModel.files()[2].totalLineCount(), 2000);
    savePicture(diffView.get(), "inspector-diff.png");
    diff.setModalPresented(true);
    QQuickWindow *modal = nullptr;
    WAIT_FOR((modal = diffView->rootObject()->findChild<QQuickWindow *>()) && modal->isExposed(), 10000);
    savePicture(modal, "inspector-diff-window.png");
    // Escape pressed on the window closes it wherever its focus is (here on none of its items:
    // not on the content, which takes Escape itself too).
    ASSERT_TRUE(QTest::qWaitForWindowActive(modal));
    auto *content = modal->findChild<QQuickItem *>(QStringLiteral("diffTab.modal"));
    ASSERT_NE(content, nullptr);
    content->setFocus(false);
    ASSERT_FALSE(content->hasActiveFocus());
    ASSERT_TRUE(modal->activeFocusItem() == nullptr || modal->activeFocusItem() == modal->contentItem());
    QTest::keyClick(modal, Qt::Key_Escape);
    WAIT_FOR(!diff.modalPresented(), 10000);
    WAIT_FOR(!modal->isVisible(), 10000);

    // Each node's diff: the plan's one file, the second iteration's 52 files
    // (large: every card closed), the third's rename and binary file.
    struct NodeDiff {
        std::int64_t treeId;
        int files;
        bool large;
    };
    for (const auto &[treeId, files, large] : {NodeDiff{4, 1, false}, NodeDiff{9, 52, true}, NodeDiff{10, 3, false}}) {
        SCOPED_TRACE(treeId);
        store.selectNode(treeId);
        WAIT_FOR(!diffModel.isLoading() && diffModel.fileCount() == files, 20000);
        EXPECT_EQ(diffModel.showLargeDiffWarning(), large);
        EXPECT_EQ(diffModel.expandedFileIDs().empty(), large);
        if (large)
            savePicture(diffView.get(), "inspector-diff-large.png");
    }

    // The engine refusing a diff as too large.
    m_tools.setScenario("diff-too-large");
    ::setenv("QUENLARK_STANDIN_SCENARIO_ONLY", "diff", 1);
    store.selectNode(4);
    WAIT_FOR(!diffModel.isLoading() && diffModel.hasError(), 20000);
    ::unsetenv("QUENLARK_STANDIN_SCENARIO_ONLY");
    EXPECT_EQ(diffModel.lastError()->kind(), DevToolsClientError::Case::diffTooLarge);
    EXPECT_EQ(diffModel.errorMessage(), QStringLiteral("Diff is too large to render."));
    EXPECT_EQ(diffModel.fileCount(), 0);
    registry.closeSession(runId);
}

int main(int argc, char **argv) {
    QGuiApplication app(argc, argv);
    ::testing::InitGoogleTest(&argc, argv);
    if (argc > 1)
        g_pictureDirectory = QString::fromLocal8Bit(argv[1]);
    return RUN_ALL_TESTS();
}
