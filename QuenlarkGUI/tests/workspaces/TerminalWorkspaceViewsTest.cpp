// The terminal workspace views offscreen: the surface controller's texts and
// rules, then the workspace view found by objectName (split geometry with the
// minimum sizes, the divider dragged, status panels giving way to the
// terminal handed to its controller, the context menu's items, a terminal
// built again elsewhere still tracked).
#include "workspaces/TerminalTabSink.h"
#include "workspaces/TerminalWorkspace.h"
#include "workspaces/WorkspaceSurfaceController.h"

#include "commands/ShortcutCommandSink.h"
#include "terminal/SurfaceNotificationStore.h"
#include "terminal/TerminalProcessTracker.h"
#include "terminal/TerminalView.h"

#include "support/TestServices.h"

#include <QQmlComponent>
#include <QQmlEngine>
#include <QQuickItem>
#include <QQuickWindow>
#include <QSignalSpy>
#include <QTest>

#include <gtest/gtest.h>

using namespace Quenlark;
using S = NativeTerminalAttachmentState;

namespace {

WorkspaceSurface nativeTerminal(std::optional<QString> sessionId, std::optional<S> state) {
    WorkspaceSurface s;
    s.kind = WorkspaceSurfaceKind::terminal;
    s.title = QStringLiteral("Terminal");
    s.terminalBackend = TerminalBackend::native;
    s.sessionId = sessionId;
    s.nativeAttachmentState = state;
    return s;
}

struct ViewsRecorder : TerminalWorkspaceChangeDelegate {
    int calls = 0;
    void terminalWorkspaceDidChange(TerminalWorkspace &) override { ++calls; }
};

} // namespace

// The workspace's view alone in a 700 x 400 window, shown; the view goes
// before its window and engine.
struct WorkspaceViewWindow {
    QQmlEngine engine;
    QQuickWindow window;
    std::unique_ptr<QObject> object;
    QQuickItem *root = nullptr;
    QString error;

    explicit WorkspaceViewWindow(TerminalWorkspace *workspace) {
        engine.addImportPath(QStringLiteral("qrc:/qt/qml"));
        QQmlComponent component(&engine);
        component.setData("import QtQuick\nimport Quenlark.Workspaces\n"
                          "TerminalWorkspaceView { width: 700; height: 400 }",
                          QUrl(QStringLiteral("qrc:/test/View.qml")));
        window.resize(700, 400);
        object.reset(component.createWithInitialProperties({{"workspace", QVariant::fromValue(workspace)}}));
        root = qobject_cast<QQuickItem *>(object.get());
        if (!root) {
            error = component.errorString();
            return;
        }
        root->setParentItem(window.contentItem());
        window.show();
    }
};

TEST(WorkspaceSurfaceController, ContentTextsAndRules) {
    const WorkspaceSurface starting = nativeTerminal(std::nullopt, S::pending());
    const WorkspaceSurface reattaching = nativeTerminal(QStringLiteral("s-1"), S::pending());
    const WorkspaceSurface gone = nativeTerminal(std::nullopt, S::unavailable());
    const WorkspaceSurface goneWithReason = nativeTerminal(std::nullopt, S::unavailable(QStringLiteral("daemon down")));
    const auto layout = WorkspaceLayoutNode::split(
        PaneID(), WorkspaceSplitAxis::horizontal,
        WorkspaceLayoutNode::split(PaneID(), WorkspaceSplitAxis::vertical, WorkspaceLayoutNode::leaf(starting.id),
                                   WorkspaceLayoutNode::leaf(reattaching.id)),
        WorkspaceLayoutNode::split(PaneID(), WorkspaceSplitAxis::vertical, WorkspaceLayoutNode::leaf(gone.id),
                                   WorkspaceLayoutNode::leaf(goneWithReason.id)));
    // Restoring turns every native terminal pending except those saved
    // unavailable without a session.
    std::unique_ptr<TerminalWorkspace> workspace(TerminalWorkspace::restore(
        programTestServices().workspaces(), WorkspaceID(), WindowID(),
        {"T", {starting, reattaching, gone, goneWithReason}, layout, std::nullopt, true}, QStringLiteral("/w"),
        std::nullopt, TerminalBackend::native, std::nullopt, std::nullopt));
    struct Case {
        const WorkspaceSurface *surface;
        const char *content;
        const char *title;
        const char *message;
    };
    const char *waiting = "Waiting for the daemon-backed terminal to become available.";
    const Case cases[] = {
        {&starting, "status", "Starting terminal session...", waiting},
        {&reattaching, "status", "Reattaching terminal session...", waiting},
        {&gone, "status", "Terminal session unavailable",
         "The saved terminal session no longer exists. Quenlark will not start a fresh shell automatically."},
        {&goneWithReason, "status", "Terminal session unavailable", "daemon down"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.title);
        WorkspaceSurfaceController controller;
        controller.setWorkspace(workspace.get());
        controller.setSurfaceId(c.surface->id.text());
        EXPECT_EQ(controller.content(), QLatin1String(c.content));
        EXPECT_EQ(controller.statusTitle(), QLatin1String(c.title));
        EXPECT_EQ(controller.statusMessage(), QLatin1String(c.message));
    }

    // Ready: the terminal host with the attach line of its session.
    WorkspaceSurfaceController controller;
    controller.setWorkspace(workspace.get());
    controller.setSurfaceId(reattaching.id.text());
    workspace->markNativeReady(reattaching.id, QStringLiteral("it's-1"));
    EXPECT_EQ(controller.content(), "terminal");
    EXPECT_TRUE(controller.terminalCommand().contains(QStringLiteral("'it'\"'\"'s-1' --socket '")))
        << controller.terminalCommand().toStdString();

    // Close and process exit: surfaces go one by one, the last one closes the tab.
    ViewsRecorder recorder;
    workspace->setChangeDelegate(&recorder);
    EXPECT_FALSE(controller.close());
    EXPECT_FALSE(workspace->surfaces().contains(reattaching.id));
    for (const WorkspaceSurface *s : {&starting, &gone}) {
        WorkspaceSurfaceController other;
        other.setWorkspace(workspace.get());
        other.setSurfaceId(s->id.text());
        EXPECT_FALSE(other.processExited());
    }
    WorkspaceSurfaceController last;
    last.setWorkspace(workspace.get());
    last.setSurfaceId(goneWithReason.id.text());
    EXPECT_TRUE(last.close());
    EXPECT_TRUE(last.processExited());
    EXPECT_EQ(workspace->surfaces().size(), 1);

    // A bell is a notification titled like the surface; jumping focuses the newest unread.
    const SurfaceID second = workspace->addSurface(WorkspaceSurfaceKind::terminal, WorkspaceSplitAxis::horizontal);
    EXPECT_FALSE(last.canJumpToUnread());
    last.bell();
    EXPECT_EQ(programTestServices()
                  .terminalSet()
                  .notifications()
                  .notificationsBySurfaceId()
                  .at(goneWithReason.id.text())
                  .body,
              "Terminal bell");
    EXPECT_EQ(programTestServices()
                  .terminalSet()
                  .notifications()
                  .notificationsBySurfaceId()
                  .at(goneWithReason.id.text())
                  .title,
              "Terminal");
    EXPECT_TRUE(last.canJumpToUnread());
    EXPECT_EQ(workspace->focusedSurfaceId(), second);
    last.jumpToUnread();
    EXPECT_EQ(workspace->focusedSurfaceId(), goneWithReason.id);
}

// The controller takes its terminal's events in C++: each closure it sets
// on the terminal acts on the workspace, the tab or the window's sink.
TEST(WorkspaceSurfaceController, TakesItsTerminalsEvents) {
    WorkspaceSurface first = nativeTerminal(std::nullopt, std::nullopt);
    first.terminalBackend = TerminalBackend::ghostty;
    std::unique_ptr<TerminalWorkspace> workspace(
        new TerminalWorkspace(programTestServices().workspaces(), WorkspaceID(), WindowID(), QStringLiteral("T"), first,
                              QStringLiteral("/w"), TerminalBackend::ghostty, std::nullopt, std::nullopt));
    workspace->setTabId(QStringLiteral("tab-1"));
    const SurfaceID second = workspace->addSurface(WorkspaceSurfaceKind::terminal, WorkspaceSplitAxis::horizontal);
    QQuickWindow window;
    // The window's tab sink: what reaches it, as "close|tab-1".
    struct RecordingTabSink : TerminalTabSink {
        QStringList requests;
        void terminalTabCloseRequested(const QString &id) override { requests << "close|" + id; }
        void terminalTabRestartRequested(const QString &id) override { requests << "restart|" + id; }
        void terminalTabProcessExited(const QString &id) override { requests << "exited|" + id; }
    } tabs;
    tabs.attachTabSinkTo(&window);
    TerminalView terminal;
    terminal.setParentItem(window.contentItem());
    WorkspaceSurfaceController controller;
    controller.setWorkspace(workspace.get());
    controller.setSurfaceId(second.text());
    controller.setTerminal(&terminal);
    const TerminalCallbacks &events = terminal.callbacks();
    ASSERT_TRUE(events.onClose && events.onProcessExited && events.onRestart && events.onAppShortcutCommand);

    events.onTitleChange(QStringLiteral("vim"));
    events.onWorkingDirectoryChange(QStringLiteral("/w/src"));
    EXPECT_EQ(workspace->surfaces().value(second).title, "vim");
    EXPECT_EQ(workspace->surfaces().value(second).terminalWorkingDirectory, "/w/src");
    workspace->focusSurface(first.id);
    events.onFocus();
    EXPECT_EQ(workspace->focusedSurfaceId(), second);
    events.onNotification(QStringLiteral("Build"), QStringLiteral("done"));
    EXPECT_EQ(programTestServices().terminalSet().notifications().notificationsBySurfaceId().at(second.text()).body,
              "done");
    programTestServices().terminalSet().notifications().removeSurface(second.text());

    // Restart only where the tab can; application shortcuts to the window's sink.
    events.onRestart();
    EXPECT_TRUE(tabs.requests.isEmpty());
    controller.setRestartAvailable(true);
    events.onRestart();
    EXPECT_EQ(tabs.requests, QStringList{"restart|tab-1"});
    tabs.requests.clear();
    struct RecordingSink : ShortcutCommandSink {
        std::vector<KeyboardShortcutCommand> commands;
        bool performShortcutCommand(const KeyboardShortcutCommand &command) override {
            commands.push_back(command);
            return true;
        }
    } sink;
    const auto command = KeyboardShortcutCommand::numbered(ShortcutAction::selectWorkspaceByNumber, 3);
    events.onAppShortcutCommand(command);
    EXPECT_TRUE(sink.commands.empty());
    sink.attachTo(&window);
    events.onAppShortcutCommand(command);
    EXPECT_EQ(sink.commands, std::vector{command});

    // A split from the terminal, then close and exit: the tab goes with its last surface.
    events.onSplitDown();
    EXPECT_EQ(workspace->orderedSurfaces().size(), 3);
    events.onClose();
    EXPECT_FALSE(workspace->surfaces().contains(second));
    EXPECT_TRUE(tabs.requests.isEmpty());
    for (const WorkspaceSurface &s : workspace->orderedSurfaces())
        if (s.id != first.id)
            workspace->closeSurface(s.id);
    controller.setSurfaceId(first.id.text());
    events.onProcessExited();
    events.onClose();
    EXPECT_EQ(tabs.requests, (QStringList{"exited|tab-1", "close|tab-1"}));

    // Let go: the terminal's events go nowhere.
    controller.setTerminal(nullptr);
    EXPECT_FALSE(terminal.callbacks().onClose);
}

TEST(TerminalWorkspaceViews, SplitPanelsAndMenuOffscreen) {
    const WorkspaceSurface left = nativeTerminal(std::nullopt, S::pending());
    const WorkspaceSurface right = nativeTerminal(QStringLiteral("s-2"), S::pending());
    const auto layout =
        WorkspaceLayoutNode::split(PaneID(), WorkspaceSplitAxis::horizontal, WorkspaceLayoutNode::leaf(left.id),
                                   WorkspaceLayoutNode::leaf(right.id));
    std::unique_ptr<TerminalWorkspace> workspace(TerminalWorkspace::restore(
        programTestServices().workspaces(), WorkspaceID(), WindowID(), {"T", {left, right}, layout, std::nullopt, true},
        QStringLiteral("/w"), std::nullopt, TerminalBackend::native, std::nullopt, std::nullopt));

    WorkspaceViewWindow view(workspace.get());
    ASSERT_TRUE(view.root) << view.error.toStdString();
    QQuickWindow &window = view.window;
    QQuickItem *root = view.root;
    EXPECT_EQ(root->objectName(), "workspace.terminal.root");

    auto find = [&](const QString &name) { return root->findChild<QQuickItem *>(name); };
    QQuickItem *leftItem = nullptr, *rightItem = nullptr;
    ASSERT_TRUE(QTest::qWaitFor(
        [&] {
            leftItem = find("surface." + left.id.text());
            rightItem = find("surface." + right.id.text());
            return leftItem && rightItem && leftItem->width() > 0 && rightItem->width() > 0;
        },
        10000));
    const QPointF leftAt = leftItem->mapToItem(root, QPointF(0, 0));
    const QPointF rightAt = rightItem->mapToItem(root, QPointF(0, 0));
    EXPECT_LT(leftAt.x(), rightAt.x());
    EXPECT_EQ(leftAt.y(), rightAt.y());
    EXPECT_GE(leftItem->width(), 280);
    EXPECT_GE(rightItem->width(), 280);

    // The divider between them drags: the left pane follows the pointer until
    // the right one is down to its minimum.
    auto *handle = find("workspace.split.handle");
    ASSERT_TRUE(handle);
    struct Drag {
        double by;
        double leftWidth;
    };
    const double startWidth = leftItem->width();
    for (const Drag &drag : {Drag{50, startWidth + 50}, Drag{300, 700 - 1 - 280}}) {
        // On the divider's one column of pixels, half way down.
        const QPoint from = handle->mapToScene(QPointF(0, handle->height() / 2)).toPoint();
        const QPoint to = from + QPoint(int(drag.by), 0);
        QTest::mousePress(&window, Qt::LeftButton, {}, from);
        QTest::mouseMove(&window, to);
        QTest::mouseRelease(&window, Qt::LeftButton, {}, to);
        EXPECT_TRUE(QTest::qWaitFor([&] { return qAbs(leftItem->width() - drag.leftWidth) <= 1; }, 2000))
            << "by " << drag.by << ": " << leftItem->width();
        EXPECT_NEAR(leftItem->width() + 1 + rightItem->width(), 700, 1) << "by " << drag.by;
    }

    // Pending panels with their titles.
    auto statusTitle = [&](QQuickItem *surface) {
        auto *title = surface->findChild<QQuickItem *>("terminal.native.status.title");
        return title ? title->property("text").toString() : QString();
    };
    EXPECT_EQ(statusTitle(leftItem), "Starting terminal session...");
    EXPECT_EQ(statusTitle(rightItem), "Reattaching terminal session...");
    ASSERT_TRUE(leftItem->findChild<QQuickItem *>("terminal.native.status"));

    // Ready: the panel gives way to the terminal.
    workspace->markNativeReady(right.id, QStringLiteral("s-2"));
    auto shows = [](QQuickItem *surface, const char *name) {
        auto *item = surface->findChild<QQuickItem *>(QLatin1String(name));
        return item && item->isVisible() && item->parentItem();
    };
    EXPECT_TRUE(QTest::qWaitFor([&] { return !shows(rightItem, "terminal.native.status"); }, 5000));
    EXPECT_TRUE(rightItem->findChild<QObject *>("terminal.failed") ||
                rightItem->findChild<QObject *>("terminal.placeholder"));
    // The surface's controller holds the pane's terminal, whose events it takes in C++.
    auto *terminal = rightItem->findChild<TerminalView *>();
    auto *controller = rightItem->findChild<WorkspaceSurfaceController *>();
    ASSERT_TRUE(terminal && controller);
    EXPECT_EQ(controller->terminal(), terminal);

    // The menu: no jump without unread, a restart only for tabs that can.
    auto *menu = root->findChild<QObject *>("surface.contextMenu." + left.id.text());
    ASSERT_TRUE(menu);
    auto *jump = menu->findChild<QObject *>("surface.jumpToUnread");
    auto *restart = menu->findChild<QObject *>("surface.restart");
    ASSERT_TRUE(jump && restart);
    EXPECT_FALSE(jump->property("visible").toBool());
    EXPECT_FALSE(restart->property("visible").toBool());

    // A split from the model shows a third pane beside its target.
    workspace->focusSurface(left.id);
    const SurfaceID added = workspace->addSurface(WorkspaceSurfaceKind::terminal, WorkspaceSplitAxis::vertical);
    EXPECT_TRUE(QTest::qWaitFor([&] { return find("surface." + added.text()) != nullptr; }, 5000));
}

// A surface saved while starting comes back as a placeholder that says why;
// its one button, pressed from the keyboard, builds it, and its mark goes once
// it is up. The pane beside it, never started before, is marked and saved
// before its terminal is built.
TEST(TerminalWorkspaceViews, AnInterruptedStartIsAPlaceholderUntilOpenedAgain) {
    WorkspaceSurface crashed = nativeTerminal(std::nullopt, std::nullopt);
    crashed.terminalBackend = TerminalBackend::ghostty;
    crashed.isStarting = true;
    WorkspaceSurface beside = crashed;
    beside.id = SurfaceID();
    beside.isStarting = false;
    const auto layout =
        WorkspaceLayoutNode::split(PaneID(), WorkspaceSplitAxis::horizontal, WorkspaceLayoutNode::leaf(crashed.id),
                                   WorkspaceLayoutNode::leaf(beside.id));
    std::unique_ptr<TerminalWorkspace> workspace(
        TerminalWorkspace::restore(programTestServices().workspaces(), WorkspaceID(), WindowID(),
                                   {"T", {crashed, beside}, layout, beside.id, true}, QStringLiteral("/w"),
                                   std::nullopt, TerminalBackend::ghostty, std::nullopt, std::nullopt));
    ASSERT_TRUE(workspace->isStartInterrupted(crashed.id));
    // What was marked when the marks had to be written.
    struct Saver : TerminalWorkspaceChangeDelegate {
        std::vector<QSet<QString>> saved;
        void terminalWorkspaceDidChange(TerminalWorkspace &) override {}
        void terminalWorkspaceNeedsSaving(TerminalWorkspace &workspace) override {
            QSet<QString> starting;
            for (const WorkspaceSurface &s : workspace.surfaces())
                if (s.isStarting)
                    starting.insert(s.id.text());
            saved.push_back(starting);
        }
    } saver;
    workspace->setChangeDelegate(&saver);

    WorkspaceViewWindow view(workspace.get());
    ASSERT_TRUE(view.root) << view.error.toStdString();
    QQuickWindow &window = view.window;
    QQuickItem *root = view.root;
    window.requestActivate();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));

    QQuickItem *crashedItem = nullptr, *besideItem = nullptr;
    ASSERT_TRUE(QTest::qWaitFor(
        [&] {
            crashedItem = root->findChild<QQuickItem *>("surface." + crashed.id.text());
            besideItem = root->findChild<QQuickItem *>("surface." + beside.id.text());
            return crashedItem && besideItem && besideItem->findChild<TerminalView *>();
        },
        10000));
    auto *placeholder = crashedItem->findChild<QQuickItem *>("surface.startInterrupted");
    ASSERT_TRUE(placeholder);
    const auto text = [&](const char *name) {
        auto *item = placeholder->findChild<QQuickItem *>(QLatin1String(name));
        return item ? item->property("text").toString() : QString();
    };
    EXPECT_EQ(text("surface.startInterrupted.title"), "This terminal did not finish opening");
    EXPECT_EQ(text("surface.startInterrupted.message"),
              "Quenlark ended while it was starting last time, so it was not opened again automatically.");
    EXPECT_EQ(text("surface.startInterrupted.reopen"), "Open Again");
    EXPECT_FALSE(crashedItem->findChild<TerminalView *>());

    // The pane beside it was marked, and the mark written, before its terminal was built; it goes once up.
    ASSERT_EQ(saver.saved.size(), 1u);
    EXPECT_EQ(saver.saved[0], (QSet<QString>{crashed.id.text(), beside.id.text()}));
    EXPECT_TRUE(QTest::qWaitFor([&] { return !workspace->surfaces().value(beside.id).isStarting; }, 15000));
    EXPECT_TRUE(workspace->surfaces().value(crashed.id).isStarting);

    // Focus reaches the button; Return opens the surface, whose mark goes once it is up.
    workspace->focusSurface(crashed.id);
    auto *button = placeholder->findChild<QQuickItem *>("surface.startInterrupted.reopen");
    ASSERT_TRUE(button);
    ASSERT_TRUE(QTest::qWaitFor([&] { return button->hasActiveFocus(); }, 5000));
    QTest::keyClick(&window, Qt::Key_Return);
    EXPECT_FALSE(workspace->isStartInterrupted(crashed.id));
    EXPECT_TRUE(QTest::qWaitFor([&] { return crashedItem->findChild<TerminalView *>() != nullptr; }, 10000));
    EXPECT_FALSE(crashedItem->findChild<QQuickItem *>("surface.startInterrupted"));
    EXPECT_TRUE(QTest::qWaitFor([&] { return !workspace->surfaces().value(crashed.id).isStarting; }, 15000));
    EXPECT_EQ(saver.saved.size(), 1u); // its mark was already saved
    workspace->setChangeDelegate(nullptr);
}

// Closing one pane of a split builds the other again at the root; the view it
// leaves is deleted only later, and must not take the new view's tracking of
// the terminal's foreground program with it.
TEST(TerminalWorkspaceViews, ATerminalBuiltAgainElsewhereStaysTracked) {
    WorkspaceSurface left = nativeTerminal(std::nullopt, std::nullopt);
    left.terminalBackend = TerminalBackend::ghostty;
    WorkspaceSurface right = left;
    right.id = SurfaceID();
    const auto layout =
        WorkspaceLayoutNode::split(PaneID(), WorkspaceSplitAxis::horizontal, WorkspaceLayoutNode::leaf(left.id),
                                   WorkspaceLayoutNode::leaf(right.id));
    std::unique_ptr<TerminalWorkspace> workspace(TerminalWorkspace::restore(
        programTestServices().workspaces(), WorkspaceID(), WindowID(), {"T", {left, right}, layout, right.id, true},
        QStringLiteral("/w"), std::nullopt, TerminalBackend::ghostty, std::nullopt, std::nullopt));
    const TerminalProcessTracker &tracker = programTestServices().terminalSet().processes();
    ASSERT_FALSE(tracker.isRunning());

    WorkspaceViewWindow view(workspace.get());
    ASSERT_TRUE(view.root) << view.error.toStdString();
    QQuickItem *root = view.root;
    const auto terminals = [&] { return root->findChildren<TerminalView *>().size(); };
    ASSERT_TRUE(QTest::qWaitFor([&] { return terminals() == 2; }, 10000));
    EXPECT_TRUE(tracker.isRunning());

    // One terminal left once the views let go are deleted, and still tracked.
    workspace->closeSurface(right.id);
    ASSERT_TRUE(QTest::qWaitFor([&] { return terminals() == 1; }, 5000));
    EXPECT_TRUE(tracker.isRunning());
    view.object.reset();
    EXPECT_FALSE(tracker.isRunning());
}
