// The application's window on an X server (xvfb-run) over a copy of the demo
// project with the `quenlark` stand-in: a run waiting at its gate opens on
// its live screen, its tree fills, Approve in the banner reaches the engine
// tool, a recorded frame is scrubbed to and rewound, and Hijack opens a
// terminal tab running the agent's resume command.

#include "gateway/QuenlarkClient.h"
#include "liverun/LiveRunActionsSection.h"
#include "liverun/LiveRunSummarySection.h"
#include "liverun/LiveRunViewModel.h"
#include "shell/AppServices.h"
#include "shell/ContentViewModel.h"
#include "shell/WorkspaceManager.h"
#include "support/QuickScreen.h"

#include <QFile>
#include <QGuiApplication>
#include <QPointer>
#include <QQmlApplicationEngine>
#include <QQuickItem>
#include <QQuickWindow>
#include <QSettings>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>

#include <gtest/gtest.h>

#include <filesystem>

using namespace Quenlark;

namespace appwindowtest {
std::string useStandinTools();
void dropStandinTools();
} // namespace appwindowtest

namespace {

// A copy of the demo project, removed at the end.
struct DemoCopy {
    QTemporaryDir dir;
    std::filesystem::path path() const { return dir.path().toStdString(); }
    DemoCopy() {
        std::filesystem::copy(QUENLARK_DEMO_DIR, path(), std::filesystem::copy_options::recursive);
        std::filesystem::remove(path() / ".quenlark/quenlark-standin.db");
    }
};

using testsupport::findItem;

bool visible(QQuickWindow *window, const char *name) {
    return testsupport::isShown(window->contentItem(), QString::fromLatin1(name));
}

void click(QQuickWindow *window, const char *name) {
    QQuickItem *item = findItem(window->contentItem(), QString::fromLatin1(name));
    ASSERT_NE(item, nullptr) << name;
    // The item's row may still be laid out after it shows (a banner's layout
    // settles on the next polish): click where it is once a frame is drawn.
    QSignalSpy swapped(window, &QQuickWindow::frameSwapped);
    window->update();
    ASSERT_TRUE(swapped.wait(5000)) << name;
    const QPointF centre = item->mapToScene(QPointF(item->width() / 2, item->height() / 2));
    QTest::mouseClick(window, Qt::LeftButton, {}, centre.toPoint());
}

// Clicks the named item until `done` holds. On a loaded machine a banner above
// can come or go between the frame a click is aimed on and the click itself, so
// the press lands beside the button. `done` tells a click that landed.
template <typename Done> bool clickUntil(QQuickWindow *window, const char *name, Done done, int attempts = 5) {
    for (int attempt = 0; attempt < attempts; ++attempt) {
        click(window, name);
        if (QTest::qWaitFor(done, 3000))
            return true;
    }
    return false;
}

std::string argvLog(const std::string &path) {
    QFile file(QString::fromStdString(path));
    return file.open(QIODevice::ReadOnly) ? file.readAll().toStdString() : std::string();
}

} // namespace

TEST(LiveRunAppWindow, ApproveScrubRewindAndHijackFromTheLiveRun) {
    const std::string argvLogPath = appwindowtest::useStandinTools();
    struct Drop {
        ~Drop() { appwindowtest::dropStandinTools(); }
    } drop;
    DemoCopy workspace;

    QTemporaryDir settingsDir;
    AppServices services{AppServices::testOptions()};
    QSettings settings(settingsDir.filePath("settings.ini"), QSettings::IniFormat);
    WorkspaceManager manager(&settings, StartupEnvironment{{"QUENLARK_APP_SUPPORT", settingsDir.filePath("support")}},
                             &services);
    manager.openWorkspace(QString::fromStdString(workspace.path().string()));
    QQmlApplicationEngine engine;
    engine.addImportPath("qrc:/qt/qml");
    engine.setInitialProperties({{"workspaceManager", QVariant::fromValue(&manager)}});
    engine.load(QUrl(QStringLiteral("qrc:/qt/qml/Quenlark/Stage/Main.qml")));
    ASSERT_FALSE(engine.rootObjects().isEmpty());
    auto *window = qobject_cast<QQuickWindow *>(engine.rootObjects().constFirst());
    ASSERT_NE(window, nullptr);
    window->resize(1280, 800);
    window->show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(window));
    ContentViewModel *content = nullptr;
    ASSERT_TRUE(QTest::qWaitFor(
        [&] {
            return (content = qobject_cast<ContentViewModel *>(window->property("contentModel").value<QObject *>())) !=
                       nullptr &&
                   !content->bootstrap()->isLoading();
        },
        30000));

    // A review run with its gate still open.
    auto launched = QCoro::waitFor(content->client()->runWorkflow(".quenlark/workflows/review.tsx", {}));
    ASSERT_TRUE(launched) << launched.error().description();
    const QString runId = QString::fromStdString(launched->runId);
    content->openLiveRun(runId);
    auto *screen = qobject_cast<LiveRunViewModel *>(content->screenModel());
    ASSERT_NE(screen, nullptr);
    ASSERT_TRUE(QTest::qWaitFor([&] { return visible(window, "view.liveRun"); }, 10000));
    const bool treeShown =
        QTest::qWaitFor([&] { return screen->store()->tree() && screen->store()->tree()->subtreeSize() > 2; }, 30000);
    ASSERT_TRUE(treeShown) << "tree " << (screen->store()->tree() ? screen->store()->tree()->subtreeSize() : -1)
                           << " load error: " << screen->summary()->property("runLoadError").toString().toStdString()
                           << " banner: " << screen->property("connectionBannerText").toString().toStdString()
                           << "\nargv: " << argvLog(argvLogPath);
    ASSERT_TRUE(QTest::qWaitFor([&] { return visible(window, "liveRunTree.container"); }, 5000));

    ASSERT_TRUE(QTest::qWaitFor([&] { return screen->actions()->canDecideApproval(); }, 60000));
    ASSERT_TRUE(QTest::qWaitFor([&] { return visible(window, "liveRun.approvalBanner.approve"); }, 5000));
    // A click that landed takes the decision out of the user's hands until the engine answers.
    ASSERT_TRUE(
        clickUntil(window, "liveRun.approvalBanner.approve", [&] { return !screen->actions()->canDecideApproval(); }))
        << "argv: " << argvLog(argvLogPath);
    ASSERT_TRUE(QTest::qWaitFor(
        [&] {
            return screen->actions()->actionMessage() && screen->actions()->actionMessage()->startsWith("Approved ");
        },
        30000))
        << "action message: " << screen->actions()->actionMessage().value_or(QString()).toStdString()
        << "\nargv: " << argvLog(argvLogPath);
    EXPECT_NE(argvLog(argvLogPath).find("approve"), std::string::npos);

    // A recorded frame, then a rewind to it (confirmed).
    ASSERT_TRUE(QTest::qWaitFor([&] { return screen->store()->latestFrameNo() >= 2; }, 30000));
    QCoro::waitFor(screen->store()->scrub(1));
    ASSERT_TRUE(QTest::qWaitFor([&] { return visible(window, "historical.overlay"); }, 10000));
    if (screen->store()->canRewind()) {
        screen->actions()->requestRewind();
        ASSERT_TRUE(QTest::qWaitFor([&] { return visible(window, "liveRun.rewindConfirmation.rewind"); }, 5000));
        click(window, "liveRun.rewindConfirmation.rewind");
        ASSERT_TRUE(
            QTest::qWaitFor([&] { return argvLog(argvLogPath).find("jumpToFrame") != std::string::npos; }, 30000));
    }
    screen->store()->returnToLive();

    // Hijack opens a terminal tab running the resume command and shows it.
    ASSERT_TRUE(content->activeTerminalId().isEmpty());
    QPointer<LiveRunViewModel> hijacking(screen);
    screen->actions()->startHijack();
    ASSERT_TRUE(QTest::qWaitFor([&] { return !content->activeTerminalId().isEmpty(); }, 30000));
    EXPECT_NE(argvLog(argvLogPath).find("hijack"), std::string::npos);
    if (hijacking) {
        EXPECT_EQ(hijacking->actions()->actionMessage(), std::optional(QStringLiteral("Hijack session launched.")));
    }
}
