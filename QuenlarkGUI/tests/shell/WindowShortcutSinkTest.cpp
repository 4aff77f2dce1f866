// The window's actions as the sink of application shortcuts caught in its
// terminals: a terminal tab split in two real terminals, each surface wired
// as the workspace view wires it (its controller takes the terminal's events
// in C++), and a key pressed in the second terminal reaching the window's
// actions through C++ alone; the focused pane of a split keeping the keyboard
// whichever pane comes on screen last, and Ctrl+Alt+Up pressed in it moving
// the focus and the keyboard without a byte reaching the terminal; and a
// tab's own requests reaching the window's actions the same way.
#include "commands/ShortcutCommandSink.h"
#include "shell/AppServices.h"
#include "shell/ContentViewModel.h"
#include "shell/WindowActions.h"
#include "shell/WindowKeyboardLayer.h"
#include "terminal/TerminalHost.h"
#include "terminal/TerminalSurfaceRegistry.h"
#include "terminal/TerminalSurfaceView.h"
#include "terminal/TerminalView.h"
#include "workspaces/SessionStore.h"
#include "workspaces/TerminalTabSink.h"
#include "workspaces/TerminalWorkspace.h"
#include "workspaces/WorkspaceSurfaceController.h"

#include <QKeyEvent>
#include <QQmlParserStatus>
#include <QQuickWindow>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>

#include <gtest/gtest.h>

#include <memory>

namespace windowshortcutsinktest {

using namespace Quenlark;

namespace {

WorkspaceSurface terminalRunning(const QString &command) {
    WorkspaceSurface surface;
    surface.kind = WorkspaceSurfaceKind::terminal;
    surface.title = QStringLiteral("Terminal");
    surface.terminalBackend = TerminalBackend::ghostty;
    surface.terminalCommand = command;
    return surface;
}

// One surface of the workspace view: its controller and the terminal it shows.
struct Pane {
    std::unique_ptr<WorkspaceSurfaceController> controller;
    std::unique_ptr<TerminalView> terminal;
};

Pane showPane(TerminalWorkspace &workspace, const SurfaceID &surfaceId, QQuickWindow &window, qreal x) {
    Pane pane{std::make_unique<WorkspaceSurfaceController>(), std::make_unique<TerminalView>()};
    pane.controller->setWorkspace(&workspace);
    pane.controller->setSurfaceId(surfaceId.text());
    TerminalView &view = *pane.terminal;
    static_cast<QQmlParserStatus &>(view).classBegin();
    view.setSessionId(surfaceId.text());
    view.setCommand(pane.controller->terminalCommand());
    view.setParentItem(window.contentItem());
    view.setPosition(QPointF(x, 0));
    view.setSize(QSizeF(400, 480));
    static_cast<QQmlParserStatus &>(view).componentComplete();
    pane.controller->setTerminal(&view);
    return pane;
}

} // namespace

TEST(WindowShortcutSink, AShortcutPressedInASplitTerminalReachesTheWindowsActions) {
    QTemporaryDir dir;
    AppServices services(AppServices::testOptions(dir.path(), true));
    ASSERT_TRUE(services.terminalSet().host().hasApp());
    ContentViewModel content(services, dir.path(), NavDestination(NavDestination::Kind::home), nullptr);
    QQuickWindow window;
    window.resize(800, 480);
    window.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));

    TerminalWorkspace workspace(services.workspaceServices(), WorkspaceID(), WindowID(), QStringLiteral("Split"),
                                terminalRunning(QStringLiteral("printf '\\033]2;left-title\\007'; exec sleep 30")),
                                dir.path(), TerminalBackend::ghostty, std::nullopt, std::nullopt);
    const SurfaceID left = workspace.rootSurface()->id;
    const SurfaceID right =
        workspace.insertSurface(terminalRunning(QStringLiteral("exec sleep 30")), WorkspaceSplitAxis::horizontal);
    ASSERT_EQ(workspace.orderedSurfaces().size(), 2);
    Pane leftPane = showPane(workspace, left, window, 0);
    Pane rightPane = showPane(workspace, right, window, 400);
    ASSERT_TRUE(QTest::qWaitFor(
        [&] {
            return leftPane.terminal->status() == TerminalView::Status::running &&
                   rightPane.terminal->status() == TerminalView::Status::running;
        },
        20000));

    // The left terminal's title reaches its surface through the controller.
    ASSERT_TRUE(QTest::qWaitFor([&] { return workspace.surfaces().value(left).title == u"left-title"; }, 20000));

    // Ctrl+Shift+B (Toggle Sidebar while a terminal has focus) in the right
    // terminal, as the terminal reads its keys (the window's key monitor,
    // which sees keys first, is left out): before the window attaches its
    // actions there is no sink and nothing happens; after it, the sidebar goes.
    const QKeyEvent press(QEvent::KeyPress, Qt::Key_B, Qt::ControlModifier | Qt::ShiftModifier, QStringLiteral("\x02"));
    TerminalSurfaceView &rightTerminal = *rightPane.terminal->surfaceView();
    ASSERT_TRUE(content.sidebarVisible());
    EXPECT_EQ(ShortcutCommandSink::of(&window), nullptr);
    EXPECT_TRUE(rightTerminal.handleKeyPress(press));
    EXPECT_TRUE(content.sidebarVisible());

    content.keyboard()->setWindow(&window);
    EXPECT_EQ(ShortcutCommandSink::of(&window), content.actions());
    EXPECT_TRUE(rightTerminal.handleKeyPress(press));
    EXPECT_FALSE(content.sidebarVisible());

    // The window gone, its sink is detached again.
    content.windowDidDisappear();
    EXPECT_EQ(ShortcutCommandSink::of(&window), nullptr);

    leftPane.terminal.reset();
    rightPane.terminal.reset();
    for (const QString &id : services.terminalSet().registry().sessionIds())
        services.terminalSet().registry().unregister(id);
}

// A split terminal tab whose panes come on screen unfocused one last: the
// focused pane's terminal has the keyboard and keeps it. Ctrl+Alt+Up in it,
// through the window's key monitor as a user's press goes: the pane above
// takes the focus and the keyboard, and the terminal that had it reads
// nothing but the next key typed into it.
TEST(WindowShortcutSink, CtrlAltUpInASplitTerminalMovesFocusAndWritesNothing) {
    QTemporaryDir dir;
    AppServices services(AppServices::testOptions(dir.path(), true));
    ASSERT_TRUE(services.terminalSet().host().hasApp());
    ContentViewModel content(services, dir.path(), NavDestination(NavDestination::Kind::home), nullptr);
    QQuickWindow window;
    window.resize(800, 480);
    window.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
    content.keyboard()->setWindow(&window);

    // Each terminal prints the bytes of the first key it reads, in hex.
    const QString reader = QStringLiteral("stty raw -echo; printf 'ready\\n'; head -c 1 | od -An -tx1; exec sleep 30");
    SessionStore &store = *content.sessionStore();
    const QString tab = store.addTerminal(QStringLiteral("Split"), dir.path());
    TerminalWorkspace *workspace = store.ensureTerminalWorkspace(tab);
    ASSERT_TRUE(workspace);
    content.setDestination(NavDestination::terminal(tab));
    // Two panes of the library's own terminals, one above the other, after the tab's first.
    const SurfaceID upper = workspace->insertSurface(terminalRunning(reader), WorkspaceSplitAxis::vertical);
    const SurfaceID lower = workspace->insertSurface(terminalRunning(reader), WorkspaceSplitAxis::vertical);
    ASSERT_EQ(workspace->focusedSurfaceIdText(), lower.text()); // a new pane has the focus
    // The panes come on screen in the other order, as a layout change may build them: the
    // unfocused one last, which must not take the keyboard from the focused one.
    Pane lowerPane = showPane(*workspace, lower, window, 400);
    Pane upperPane = showPane(*workspace, upper, window, 0);
    const auto screen = [](Pane &pane) {
        return pane.terminal->surfaceView() ? pane.terminal->surfaceView()->screenText() : QString();
    };
    ASSERT_TRUE(QTest::qWaitFor(
        [&] { return screen(upperPane).contains(u"ready") && screen(lowerPane).contains(u"ready"); }, 20000));
    TerminalSurfaceView &lowerTerminal = *lowerPane.terminal->surfaceView();
    TerminalSurfaceView &upperTerminal = *upperPane.terminal->surfaceView();
    ASSERT_TRUE(QTest::qWaitFor([&] { return lowerTerminal.hasActiveFocus(); }, 5000));
    // Past the moment a shown terminal takes the keyboard (its timers, shorter and started
    // earlier, run before this one), the focus has stayed where it was.
    bool settled = false;
    QTimer::singleShot(500, [&settled] { settled = true; });
    ASSERT_TRUE(QTest::qWaitFor([&] { return settled; }, 20000));
    EXPECT_TRUE(lowerTerminal.hasActiveFocus());
    EXPECT_FALSE(upperTerminal.hasActiveFocus());
    ASSERT_EQ(workspace->focusedSurfaceIdText(), lower.text());

    QTest::keyClick(&window, Qt::Key_Up, Qt::ControlModifier | Qt::AltModifier);
    EXPECT_EQ(workspace->focusedSurfaceIdText(), upper.text());
    // The keyboard moved with it.
    EXPECT_TRUE(QTest::qWaitFor([&] { return upperTerminal.hasActiveFocus(); }, 5000));

    // The next key the lower terminal reads is the "x" typed now (78), not
    // the arrow (1b 5b 31 3b 37 41).
    const QKeyEvent x(QEvent::KeyPress, Qt::Key_X, Qt::NoModifier, QStringLiteral("x"));
    EXPECT_TRUE(lowerTerminal.handleKeyPress(x));
    ASSERT_TRUE(QTest::qWaitFor([&] { return screen(lowerPane).contains(u"78"); }, 20000))
        << screen(lowerPane).toStdString();
    EXPECT_FALSE(screen(lowerPane).contains(u"1b")) << screen(lowerPane).toStdString();

    upperPane.terminal.reset();
    lowerPane.terminal.reset();
    for (const QString &id : services.terminalSet().registry().sessionIds())
        services.terminalSet().registry().unregister(id);
}

// A tab's own requests (close, restart, last program ended) go from a surface
// controller to the actions of the window the surface is shown in, in C++:
// nothing before the window attaches its actions, the confirmation after.
TEST(WindowTerminalTabSink, ATabsRequestsReachTheWindowsActions) {
    QTemporaryDir dir;
    AppServices services(AppServices::testOptions(dir.path()));
    ContentViewModel content(services, dir.path(), NavDestination(NavDestination::Kind::home), nullptr);
    SessionStore &store = *content.sessionStore();
    const QString tab = store.addBrowser(QStringLiteral("Docs"), QStringLiteral("http://127.0.0.1:1/"));
    TerminalWorkspace *workspace = store.ensureTerminalWorkspace(tab);
    ASSERT_TRUE(workspace);
    QQuickWindow window;
    QQuickItem view;
    view.setParentItem(window.contentItem());
    WorkspaceSurfaceController controller;
    controller.setWorkspace(workspace);
    controller.setSurfaceId(workspace->rootSurface()->id.text());
    controller.setView(&view);

    controller.requestClose();
    EXPECT_FALSE(content.hasPendingTerminalClose());
    content.keyboard()->setWindow(&window);
    EXPECT_EQ(TerminalTabSink::tabSinkOf(&window), content.actions());
    controller.requestClose();
    EXPECT_EQ(content.pendingTerminalCloseId(), tab);
    EXPECT_EQ(content.pendingTerminalCloseTitle(), "Docs");

    // The window gone, its tab sink is detached again.
    content.windowDidDisappear();
    EXPECT_EQ(TerminalTabSink::tabSinkOf(&window), nullptr);
}

} // namespace windowshortcutsinktest
