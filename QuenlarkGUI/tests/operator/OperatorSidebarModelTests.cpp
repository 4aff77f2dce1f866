// The operator sidebar's model over a real session store and engine client:
// the goal field, the terminal launches and their folder, the snapshot of
// the shown terminal workspace, the terminal capture's failures and a real
// tmux session on a private socket, the screenshot of an offscreen window
// (pixel size, mode 0600, a cancelled dialog) and the view loaded offscreen.

#include "operator/OperatorSidebarModel.h"

#include "gateway/QuenlarkClient.h"
#include "support/TestServices.h"
#include "workspaces/SessionStore.h"
#include "workspaces/TerminalWorkspace.h"

#include <QAbstractItemModelTester>
#include <QDir>
#include <QFileInfo>
#include <QImage>
#include <QProcess>
#include <QQmlComponent>
#include <QQmlEngine>
#include <QQuickItem>
#include <QQuickWindow>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>

#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

using namespace Quenlark;

namespace {

using Role = OperatorMessageRole;

// Fixture with a real session store and engine client over a temporary folder. Tests set the
// capture and savePath fields to steer the model's callbacks, then read back navigated and
// suggestedNames to see what the model asked for.
class OperatorSidebar : public ::testing::Test {
protected:
    // Nothing loaded or saved.
    SessionStore::Dependencies noFile() const {
        SessionStore::Dependencies deps;
        deps.workspaces = services.workspaces();
        return deps;
    }

    // The lambdas capture the fixture, so savePath may change between two calls on one model.
    // capturePane is different: it takes the value of capture at this moment, so a test must set
    // capture before make() and build a new model after changing it.
    OperatorSidebarModel::Services sidebarServices() {
        OperatorSidebarModel::Services made;
        made.navigate = [this](const NavDestination &target) { navigated.push_back(target); };
        made.capturePane = capture;
        // Plays the save dialog without opening one: it notes the suggested name and answers
        // before returning. An empty savePath stands for a cancelled dialog.
        made.pickSaveFile = [this](const QString &name, std::function<void(std::optional<QString>)> answer) {
            suggestedNames << name;
            answer(savePath);
        };
        return made;
    }
    // Each call gives a model with a fresh message log over the same store, so tabs and workspaces
    // added earlier stay visible to the new one.
    std::unique_ptr<OperatorSidebarModel>
    make(NavDestination destination = NavDestination(NavDestination::Kind::runs)) {
        return std::make_unique<OperatorSidebarModel>(&store, client, std::move(destination), sidebarServices());
    }
    // Leaves the message ids out, so a whole log can be compared with literal values.
    static std::vector<std::pair<Role, QString>> texts(const OperatorSidebarModel &model) {
        std::vector<std::pair<Role, QString>> out;
        for (const auto &message : model.messages())
            out.emplace_back(message.role, message.text);
        return out;
    }
    // Needs a log that is not empty, because back() on an empty list is undefined. The ready
    // notice the model starts with provides that.
    static std::pair<Role, QString> last(const OperatorSidebarModel &model) {
        return {model.messages().back().role, model.messages().back().text};
    }

    // The order of these members matters, as they are initialized from top to bottom: folder reads
    // dir, and store calls noFile(), which reads services. Destruction runs the other way, so the
    // folder on disk is removed after the store and the client are gone.
    QTemporaryDir dir;
    // Symbolic links are resolved here, so comparisons with paths as text do not fail where the
    // temporary directory is itself a link.
    QString folder = QDir(dir.path()).canonicalPath();
    TestServices services;
    SessionStore store{folder, noFile()};
    QuenlarkClient client{folder.toStdString()};
    std::vector<NavDestination> navigated;
    OperatorSidebarModel::PaneCapture capture;
    std::optional<QString> savePath;
    QStringList suggestedNames;
};

TEST_F(OperatorSidebar, StartsWithTheReadyNoticeAndTrimsGoals) {
    auto model = make();
    // Watches the model for the rest of the test and aborts it if the rows announced and the rows
    // present ever disagree while messages are added below.
    QAbstractItemModelTester tester(model->messagesModel(), QAbstractItemModelTester::FailureReportingMode::Fatal);
    ASSERT_EQ(texts(*model),
              (std::vector<std::pair<Role, QString>>{
                  {Role::system, "Ready for app control. Start a Quenlark run to inspect the app and act."}}));

    // A goal of white space alone is refused: no message is added, and the field keeps its text
    // exactly as typed.
    model->setInputText(" \n \t\n");
    model->submitGoal();
    EXPECT_EQ(model->messages().size(), 1u);
    EXPECT_EQ(model->inputText(), " \n \t\n");

    // An accepted goal empties the field and adds two messages, the trimmed goal and the reply
    // that quotes it, which makes three with the ready notice.
    model->setInputText("   fix the flaky deploy test \n");
    model->submitGoal();
    EXPECT_EQ(model->inputText(), "");
    ASSERT_EQ(model->messages().size(), 3u);
    EXPECT_EQ(texts(*model)[1], std::make_pair(Role::user, QString("fix the flaky deploy test")));
    EXPECT_EQ(
        texts(*model)[2],
        std::make_pair(Role::system, QString("Built-in chat has been removed. Open a terminal tab and launch your "
                                             "preferred agent CLI to run: fix the flaky deploy test")));
    // Row 0 is the ready notice, so row 1 is the user's goal.
    const QModelIndex row = model->messagesModel()->index(1, 0);
    EXPECT_EQ(row.data(OperatorMessageList::RoleName).toString(), "user");
    EXPECT_EQ(row.data(OperatorMessageList::LabelRole).toString(), "USER");
    // Both messages come from one submitGoal() call and must still get ids of their own.
    EXPECT_NE(model->messages()[1].id, model->messages()[2].id);
}

TEST_F(OperatorSidebar, LaunchesOpenTerminalCommandsInTheFirstTabsFolder) {
    auto model = make();
    // The store has no terminal tab yet, so the launch falls back to the store's own folder.
    model->openCodex();
    ASSERT_EQ(navigated.size(), 1u);
    EXPECT_EQ(navigated[0], NavDestination::terminalCommand("codex", folder, "Codex"));
    EXPECT_EQ(last(*model), std::make_pair(Role::system, QString("Opened Codex in a terminal.")));

    store.addTerminal(QStringLiteral("first"), QStringLiteral("/srv/api"));
    store.addTerminal(QStringLiteral("second"), QStringLiteral("/srv/other"));
    // The store lists its newest tab first.
    ASSERT_EQ(store.terminalTabs().front().workingDirectory, QString("/srv/other"));
    // Of the two tabs, the one at the front of the list decides, so the folder is /srv/other
    // although /srv/api was added earlier.
    model->openQuenlarkTUI();
    EXPECT_EQ(navigated.back(), NavDestination::terminalCommand("quenlark tui", "/srv/other", "Quenlark TUI"));
    EXPECT_EQ(last(*model), std::make_pair(Role::system, QString("Opened Quenlark TUI in a terminal.")));
    EXPECT_EQ(model->terminalCount(), 2);
}

TEST_F(OperatorSidebar, SnapshotFollowsTheShownTerminalWorkspace) {
    auto model = make();
    // The snapshot is posted as one agent message of five lines when no terminal is shown.
    model->postSnapshot();
    EXPECT_EQ(last(*model).first, Role::agent);
    EXPECT_EQ(last(*model).second.split('\n').size(), 5);
    EXPECT_TRUE(last(*model).second.startsWith("Route: Runs\n"));

    const QString id = store.addTerminal(QStringLiteral("Build"), folder, QStringLiteral("make"));
    model->setDestination(NavDestination::terminal(id));
    // Not built yet: no surface lines.
    if (store.terminalWorkspaces().count(id) == 0) {
        // Checked only if the store has not built the workspace by itself, so the test holds
        // whether workspaces are built at once or on demand.
        EXPECT_FALSE(model->appStateSnapshot().contains("Workspace surfaces: "));
    }
    // From here the workspace exists, and the snapshot can list its surfaces.
    TerminalWorkspace *workspace = store.ensureTerminalWorkspace(id);
    ASSERT_NE(workspace, nullptr);
    WorkspaceSurface page;
    page.kind = WorkspaceSurfaceKind::browser;
    page.title = QStringLiteral("Docs");
    page.id = workspace->insertSurface(page, WorkspaceSplitAxis::horizontal);
    // Splitting into lines makes each contains() below match a whole line, not a part of one.
    const QStringList lines = model->appStateSnapshot().split('\n');
    EXPECT_EQ(lines[0], "Route: Terminal");
    EXPECT_TRUE(lines.contains("Terminal Build: make @ " + folder));
    // The count is taken from the workspace, so it includes the surfaces it had before the browser
    // was inserted.
    EXPECT_TRUE(lines.contains("Workspace surfaces: " + QString::number(workspace->orderedSurfaces().size())));
    // The line ends in a space after the title, and the comparison of whole lines needs it.
    EXPECT_TRUE(lines.contains("Surface " + page.id.text() + ": browser Docs "));
}

TEST_F(OperatorSidebar, TerminalCaptureFailuresByTable) {
    // This stub fails with the tmux message. The three checks that follow expect other texts,
    // which shows that the model gave up before it reached the capture.
    capture = [](const std::string &, const std::string &, int) -> std::expected<std::string, TmuxControllerError> {
        return std::unexpected(TmuxControllerError::tmuxUnavailable());
    };
    auto model = make();
    model->captureFocusedTerminal();
    EXPECT_EQ(last(*model), std::make_pair(Role::system, QString("Open a terminal workspace first.")));

    // An id that belongs to no tab has no workspace, which gives a different message from having
    // no terminal route at all.
    model->setDestination(NavDestination::terminal(QStringLiteral("no-such-tab")));
    model->captureFocusedTerminal();
    EXPECT_EQ(last(*model), std::make_pair(Role::system, QString("Terminal workspace is not ready yet.")));

    const QString id = store.addTerminal(QStringLiteral("Build"));
    TerminalWorkspace *workspace = store.ensureTerminalWorkspace(id);
    ASSERT_NE(workspace, nullptr);
    model->setDestination(NavDestination::terminal(id));
    // The workspace's own terminal has no tmux names (tmux is off here).
    model->captureFocusedTerminal();
    EXPECT_EQ(last(*model), std::make_pair(Role::system, QString("No tmux-backed terminal surface is available.")));

    // A focused browser beside a tmux terminal: that terminal is read.
    std::vector<std::pair<std::string, std::string>> asked;
    // Runs off the main thread. The list it fills is read below only after the finished signal has
    // arrived.
    capture = [&asked](const std::string &socket, const std::string &session,
                       int lines) -> std::expected<std::string, TmuxControllerError> {
        // The model asks for 120 lines of the pane.
        EXPECT_EQ(lines, 120);
        asked.emplace_back(socket, session);
        return std::unexpected(TmuxControllerError::tmuxUnavailable());
    };
    // A new model is needed, as the earlier one still holds the first stub.
    model = make(NavDestination::terminal(id));
    // Remembered before anything is inserted, so this surface can be closed once the others are in
    // place.
    const SurfaceID root = workspace->orderedSurfaces().front().id;
    WorkspaceSurface tmux;
    tmux.title = QStringLiteral("tmux");
    tmux.tmuxSocketName = QStringLiteral("sock");
    tmux.tmuxSessionName = QStringLiteral("sess");
    workspace->insertSurface(tmux, WorkspaceSplitAxis::horizontal);
    WorkspaceSurface page;
    page.kind = WorkspaceSurfaceKind::browser;
    workspace->insertSurface(page, WorkspaceSplitAxis::horizontal);
    // Closing it leaves just the tmux terminal and the browser. The browser was inserted last and
    // has the focus, so the model has to look past the focused surface to find a terminal.
    workspace->closeSurface(root);
    ASSERT_EQ(workspace->focusedSurfaceId(), page.id);
    ASSERT_EQ(workspace->orderedSurfaces().size(), 2);
    // Both spies exist before the capture starts, or an early signal would go uncounted.
    QSignalSpy finished(model.get(), &OperatorSidebarModel::terminalCaptureFinished);
    QSignalSpy capturing(model.get(), &OperatorSidebarModel::capturingTerminalChanged);
    // The capture runs off the main thread; on a loaded machine it may have
    // ended before the call returns.
    model->captureFocusedTerminal();
    // wait() notices only new signals, so it would time out if the capture had already ended. The
    // count is therefore checked first.
    ASSERT_TRUE(!finished.isEmpty() || finished.wait(10000));
    EXPECT_EQ(capturing.count(), 2); // on while it ran, then off
    EXPECT_FALSE(model->capturingTerminal());
    // One call, with the names of the tmux surface: the browser was not asked for, and nothing was
    // tried twice.
    EXPECT_EQ(asked, (std::vector<std::pair<std::string, std::string>>{{"sock", "sess"}}));
    EXPECT_EQ(last(*model), std::make_pair(Role::system, QString("Terminal capture failed: tmux is not available.")));
}

// A tmux server of this test alone, on a socket named after the process.
class PrivateTmux {
public:
    // The process id keeps parallel runs apart, and the tag keeps servers within one run apart:
    // process 4242 with the tag "capture" gets quenlark-operator-test-4242-capture.
    explicit PrivateTmux(const QString &tag)
        : m_socket(QStringLiteral("quenlark-operator-test-%1-%2").arg(::getpid()).arg(tag)) {}
    // Ends the server with its sessions, also when a failed ASSERT leaves the test early; the
    // sleeping panes would otherwise outlive it.
    ~PrivateTmux() { QProcess::execute(QStringLiteral("tmux"), {"-L", m_socket, "kill-server"}); }
    // The empty configuration file keeps the user's tmux settings out, and the fixed 80 by 24 size
    // makes the pane the same everywhere. Success means that the session was created, not that its
    // command has printed anything yet.
    bool start(const QString &session, const QString &command) {
        return QProcess::execute(QStringLiteral("tmux"), {"-L", m_socket, "-f", "/dev/null", "new-session", "-d", "-s",
                                                          session, "-x", "80", "-y", "24", command}) == 0;
    }
    const QString &socket() const { return m_socket; }

private:
    QString m_socket;
};

TEST_F(OperatorSidebar, CapturesARealTmuxPane) {
    PrivateTmux tmux(QStringLiteral("capture"));
    // The output begins with an empty line and has spaces at both outer ends, to show the
    // trimming. The sleep keeps the pane alive, since a session ends with its command.
    ASSERT_TRUE(tmux.start("shown", "printf '\\n  first line\\nsecond line  \\n'; exec sleep 60"));
    ASSERT_TRUE(tmux.start("blank", "exec sleep 60"));
    // The default capture: the landed tmux helper.
    const QString id = store.addTerminal(QStringLiteral("Build"));
    TerminalWorkspace *workspace = store.ensureTerminalWorkspace(id);
    ASSERT_NE(workspace, nullptr);
    const SurfaceID root = workspace->orderedSurfaces().front().id;
    WorkspaceSurface shown;
    shown.title = QStringLiteral("shown");
    shown.tmuxSocketName = tmux.socket();
    shown.tmuxSessionName = QStringLiteral("shown");
    workspace->insertSurface(shown, WorkspaceSplitAxis::horizontal);
    workspace->closeSurface(root);
    // The services are left empty instead of coming from sidebarServices(), so no stub stands
    // between the model and tmux.
    OperatorSidebarModel model(&store, client, NavDestination::terminal(id), {});
    QSignalSpy finished(&model, &OperatorSidebarModel::terminalCaptureFinished);
    // One capture, to its end (which may come before the call returns).
    auto capture = [&] {
        // The count is taken before the call, so a signal sent during the call counts as the end
        // of this capture.
        const qsizetype before = finished.count();
        model.captureFocusedTerminal();
        return finished.count() > before || finished.wait(10000);
    };
    // The pane shows its text once the shell in it has run.
    ASSERT_TRUE(QTest::qWaitFor(
        [&] {
            // A capture that does not finish counts as not ready, and qWaitFor tries again until
            // its 20 seconds are over.
            if (!capture())
                return false;
            return model.messages().back().text.contains("second line");
        },
        20000));
    // The pane's text is trimmed as a whole: the leading empty line, the two spaces before "first"
    // and those after the second line are gone, while the line break between them stays.
    EXPECT_EQ(last(model), std::make_pair(Role::agent, QString("first line\nsecond line")));

    WorkspaceSurface blank = shown;
    // The copy would otherwise share the id of the surface it was copied from, and focusSurface()
    // could not tell the two apart.
    blank.id = SurfaceID();
    blank.tmuxSessionName = QStringLiteral("blank");
    workspace->insertSurface(blank, WorkspaceSplitAxis::horizontal);
    workspace->focusSurface(blank.id);
    ASSERT_TRUE(capture());
    // An empty pane is a successful capture, so the agent reports it and not the system.
    EXPECT_EQ(last(model), std::make_pair(Role::agent, QString("Focused terminal is empty.")));

    blank.id = SurfaceID();
    // No session has this name, so tmux itself reports the failure. Its wording follows the prefix
    // and is left out of the comparison.
    blank.tmuxSessionName = QStringLiteral("gone");
    workspace->insertSurface(blank, WorkspaceSplitAxis::horizontal);
    workspace->focusSurface(blank.id);
    ASSERT_TRUE(capture());
    EXPECT_EQ(last(model).first, Role::system);
    EXPECT_TRUE(last(model).second.startsWith("Terminal capture failed: ")) << last(model).second.toStdString();
}

// Gives null if the window cannot be created or does not appear in time. The engine must outlive
// the window, so callers declare the engine first.
std::unique_ptr<QQuickWindow> shownWindow(QQmlEngine &engine) {
    QQmlComponent component(&engine);
    // The white square covers 10 to 59 in both directions on a blue ground, which gives the
    // screenshot test a pixel of known colour.
    component.setData("import QtQuick\nWindow { width: 220; height: 130; visible: true; color: \"#4C8DFF\"\n"
                      "Rectangle { x: 10; y: 10; width: 50; height: 50; color: \"white\" } }",
                      QUrl());
    std::unique_ptr<QQuickWindow> window(qobject_cast<QQuickWindow *>(component.create()));
    if (window && !QTest::qWaitForWindowExposed(window.get()))
        window.reset(); // a window never shown cannot be captured
    return window;
}

TEST_F(OperatorSidebar, ScreenshotIsSavedPrivatelyAtThePixelSize) {
    QQmlEngine engine;
    auto window = shownWindow(engine);
    ASSERT_TRUE(window);
    // With no umask, a file created with the usual default mode would be 0666, so the 0600 found
    // below must come from the code that saves.
    const mode_t before = ::umask(0);
    savePath = QDir(folder).filePath("shot.png");
    auto model = make();
    model->captureScreenshot(window.get());
    ::umask(before);
    ASSERT_EQ(last(*model), std::make_pair(Role::agent, "Screenshot saved:\n" + *savePath));
    ASSERT_EQ(suggestedNames.size(), 1);
    // Only the fixed beginning of the suggested name is compared.
    EXPECT_TRUE(suggestedNames[0].startsWith("quenlark-gui-screenshot-"));
    struct stat info {};
    ASSERT_EQ(::stat(QFile::encodeName(*savePath).constData(), &info), 0);
    EXPECT_EQ(info.st_mode & 0777, 0600u);
    const QImage saved(*savePath);
    // The image is in device pixels: the 220 by 130 window gives 440 by 260 at a ratio of 2.
    EXPECT_EQ(saved.size(), window->size() * window->devicePixelRatio());
    // Pixel 30,30 lies in the white square at a ratio of 1, and also at 2, where it is the logical
    // point 15,15.
    EXPECT_EQ(saved.pixelColor(30, 30), QColor("white"));
    // Nothing else is left in the folder (the temporary file was renamed).
    EXPECT_EQ(QDir(folder).entryList(QDir::Files | QDir::Hidden), QStringList{"shot.png"});
}

TEST_F(OperatorSidebar, ScreenshotFailuresWriteNothing) {
    QQmlEngine engine;
    auto window = shownWindow(engine);
    ASSERT_TRUE(window);
    auto model = make();
    savePath = std::nullopt;
    model->captureScreenshot(window.get());
    EXPECT_EQ(last(*model), std::make_pair(Role::system, QString("Screenshot capture canceled.")));

    // The parent folder does not exist, so the save fails with the system's own error text.
    savePath = QDir(folder).filePath("missing/shot.png");
    model->captureScreenshot(window.get());
    EXPECT_EQ(last(*model).first, Role::system);
    EXPECT_EQ(last(*model).second, "Screenshot save failed: No such file or directory");
    EXPECT_TRUE(QDir(folder).entryList(QDir::Files | QDir::Hidden | QDir::NoDotAndDotDot).isEmpty());

    // savePath still names the missing folder, yet the message is about the window, so visibility
    // is checked before anything is saved.
    window->hide();
    model->captureScreenshot(window.get());
    EXPECT_EQ(last(*model),
              std::make_pair(Role::system, QString("No visible app window is available for screenshot capture.")));
}

TEST_F(OperatorSidebar, ViewFoldsAndShowsTheStatus) {
    store.addTerminal(QStringLiteral("one"));
    auto model = make();
    QQmlEngine engine;
    engine.addImportPath(QStringLiteral("qrc:/qt/qml"));
    QQmlComponent component(&engine, QUrl("qrc:/qt/qml/Quenlark/Operator/OperatorSidebar.qml"));
    // The model is passed as an initial property, so the view's bindings find it when they are
    // first evaluated.
    std::unique_ptr<QObject> view(
        component.createWithInitialProperties({{"sidebar", QVariant::fromValue(model.get())}}));
    ASSERT_TRUE(view) << component.errorString().toStdString();
    auto *item = qobject_cast<QQuickItem *>(view.get());
    // The view starts folded, and its object name tells which state it is in.
    EXPECT_EQ(item->objectName(), "guiControl.sidebar.collapsed");
    EXPECT_EQ(item->implicitWidth(), 30);
    model->setExpanded(true);
    EXPECT_EQ(item->objectName(), "guiControl.sidebar.expanded");
    auto *terminals = item->findChild<QQuickItem *>("guiControl.status.terminals");
    ASSERT_NE(terminals, nullptr);
    EXPECT_EQ(terminals->property("label").toString(), "1 terminals");
    EXPECT_TRUE(terminals->property("lit").toBool());
    EXPECT_FALSE(item->findChild<QQuickItem *>("guiControl.status.cli")->property("lit").toBool());
    // Folding keeps the log.
    model->postSnapshot();
    model->setExpanded(false);
    model->setExpanded(true);
    // The ready notice and the snapshot, both still there after folding and unfolding.
    EXPECT_EQ(model->messages().size(), 2u);
}

} // namespace
