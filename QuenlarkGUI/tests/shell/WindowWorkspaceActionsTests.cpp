// The window's actions inside terminal tabs, over a real session store and
// its live workspaces: splits and focus moves, surface numbers, browser
// commands, jumping to unread surfaces, and markdown files from the palette,
// the picker and drops opening as markdown surfaces.
#include "foundation/AppSettings.h"
#include "notifications/AppNotifications.h"
#include "shell/AppServices.h"
#include "shell/ContentViewModel.h"
#include "shell/SessionStoreTabs.h"
#include "shell/WindowActions.h"
#include "terminal/SurfaceNotificationStore.h"
#include "workspaces/SessionStore.h"
#include "workspaces/TerminalWorkspace.h"

#include "support/NoSessionDaemon.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

using namespace Quenlark;
using Kind = NavDestination::Kind;

namespace {

struct WorkspaceActionsFixture {
    QTemporaryDir dir;
    AppServices appServices{AppServices::testOptions(dir.path())};
    AppSettings settings{dir.filePath(QStringLiteral("app.ini"))};
    AppNotifications notifications{nullptr};
    ContentViewModel content{appServices, dir.path(), NavDestination(Kind::home), nullptr};
    std::shared_ptr<SessionStore> sessions = std::make_shared<SessionStore>(
        QDir(dir.path()).canonicalPath(), SessionStore::Dependencies{.workspaces = appServices.workspaceServices()});
    SessionStoreTabs store{sessions};
    QStringList browserCommands; // "surface id:command"
    WindowActions actions{services()};

    WindowActions::Services services() {
        WindowActions::Services s;
        s.content = &content;
        s.store = &store;
        s.notifications = &notifications;
        s.settings = &settings;
        s.surfaceNotifications = appServices.terminal().notifications;
        s.actionCenter = &appServices.actionCenter();
        s.palette = content.keyboard()->palette();
        s.openExternally = [](const QUrl &) { return true; };
        s.browserCommand = [this](TerminalWorkspace &, const QString &surfaceId, const QString &command) {
            browserCommands << surfaceId + u':' + command;
        };
        return s;
    }
    QString lastToast() const {
        return notifications.toasts().empty()
                   ? QString()
                   : notifications.toasts().back().title + u'|' + notifications.toasts().back().message;
    }
    // A terminal tab, shown, with its live workspace.
    TerminalWorkspace *showNewTab(const QString &title) {
        const QString id = store.addTerminal(title, {}, {});
        content.setDestination(NavDestination::terminal(id));
        return store.terminalWorkspace(id);
    }
    QString file(const QString &name) {
        QFile f(dir.filePath(name));
        f.open(QIODevice::WriteOnly);
        f.write("# x\n");
        return QDir::cleanPath(f.fileName());
    }
    void press(ShortcutAction action) { actions.performShortcutAction(action); }
};

QStringList kinds(const TerminalWorkspace &workspace) {
    QStringList result;
    for (const auto &surface : workspace.orderedSurfaces())
        result << QString::fromLatin1(surface.kind == WorkspaceSurfaceKind::terminal  ? "terminal"
                                      : surface.kind == WorkspaceSurfaceKind::browser ? "browser"
                                                                                      : "markdown");
    return result;
}

// The focused surface's place in layout order (-1: none).
int focusedIndex(const TerminalWorkspace &workspace) {
    return int(workspace.orderedSurfaceIdTexts().indexOf(workspace.focusedSurfaceIdText()));
}

QStringList markdownPaths(const TerminalWorkspace &workspace) {
    QStringList paths;
    for (const auto &surface : workspace.orderedSurfaces())
        if (surface.markdownFilePath)
            paths << *surface.markdownFilePath;
    return paths;
}

} // namespace

TEST(WindowWorkspaceActions, SplitsAndFocusMovesActOnTheShownTab) {
    WorkspaceActionsFixture f;
    TerminalWorkspace *workspace = f.showNewTab(QStringLiteral("Build"));
    ASSERT_NE(workspace, nullptr);

    f.press(ShortcutAction::splitRight);
    EXPECT_EQ(kinds(*workspace), (QStringList{"terminal", "terminal"}));
    EXPECT_EQ(workspace->layoutTree().value(QStringLiteral("axis")).toString(), "horizontal");
    EXPECT_EQ(focusedIndex(*workspace), 1); // the new surface takes focus
    f.press(ShortcutAction::splitDown);
    EXPECT_EQ(workspace->orderedSurfaces().size(), 3);
    EXPECT_EQ(focusedIndex(*workspace), 2);
    EXPECT_FALSE(f.content.developerDebugPanelVisible());

    // Focus moves step through layout order and wrap both ways.
    const std::vector<std::pair<ShortcutAction, int>> moves{
        {ShortcutAction::nextSurface, 0}, {ShortcutAction::focusRight, 1}, {ShortcutAction::focusDown, 2},
        {ShortcutAction::prevSurface, 1}, {ShortcutAction::focusLeft, 0},  {ShortcutAction::focusUp, 2},
    };
    for (const auto &[action, expected] : moves) {
        f.press(action);
        EXPECT_EQ(focusedIndex(*workspace), expected) << shortcutActionId(action);
    }
    f.actions.handleKeyboardShortcutCommand(
        KeyboardShortcutCommand::numbered(ShortcutAction::selectSurfaceByNumber, 2));
    EXPECT_EQ(focusedIndex(*workspace), 1);
    f.actions.handleKeyboardShortcutCommand(
        KeyboardShortcutCommand::numbered(ShortcutAction::selectSurfaceByNumber, 9));
    EXPECT_EQ(focusedIndex(*workspace), 1);
    EXPECT_EQ(f.store.sidebarWorkspaces({}).size(), 1u); // no tab was added

    // Outside a terminal tab: either split opens a tab (the developer panel
    // has a key of its own), focus moves do nothing.
    f.content.setDestination(NavDestination(Kind::runs));
    f.press(ShortcutAction::nextSurface);
    EXPECT_EQ(focusedIndex(*workspace), 1);
    f.settings.setDeveloperToolsEnabled(true);
    f.press(ShortcutAction::splitDown);
    EXPECT_FALSE(f.content.developerDebugPanelVisible());
    EXPECT_EQ(f.content.destination().kind(), Kind::terminal);
    EXPECT_EQ(f.store.sidebarWorkspaces({}).size(), 2u);
    f.content.setDestination(NavDestination(Kind::runs));
    f.press(ShortcutAction::splitRight);
    EXPECT_EQ(f.content.destination().kind(), Kind::terminal);
    EXPECT_EQ(f.store.sidebarWorkspaces({}).size(), 3u);
    EXPECT_EQ(workspace->orderedSurfaces().size(), 3);
}

TEST(WindowWorkspaceActions, BrowserCommandsGoToTheFocusedBrowserSurfaceOnly) {
    WorkspaceActionsFixture f;
    TerminalWorkspace *workspace = f.showNewTab(QStringLiteral("Web"));
    ASSERT_NE(workspace, nullptr);
    const int nonce = f.content.detailRefreshNonce();

    // A terminal surface focused: no browser command; reload refreshes the screen.
    for (auto action : {ShortcutAction::browserBack, ShortcutAction::browserForward,
                        ShortcutAction::focusBrowserAddressBar, ShortcutAction::browserReload})
        f.press(action);
    EXPECT_TRUE(f.browserCommands.isEmpty());
    EXPECT_EQ(f.content.detailRefreshNonce(), nonce + 1);
    EXPECT_FALSE(f.actions.focusedBrowserSurfaceId().has_value());
    // Their keys then go on to the window's history steps.
    for (auto action : {ShortcutAction::browserBack, ShortcutAction::browserForward})
        EXPECT_FALSE(f.actions.handleKeyboardShortcutCommand(KeyboardShortcutCommand::shortcut(action)));

    f.press(ShortcutAction::openBrowser);
    EXPECT_EQ(kinds(*workspace), (QStringList{"terminal", "browser"}));
    const QString browser = workspace->focusedSurfaceIdText();
    EXPECT_EQ(f.actions.focusedBrowserSurfaceId(), browser);
    const std::vector<std::pair<ShortcutAction, QString>> commands{
        {ShortcutAction::browserBack, "goBack"},
        {ShortcutAction::browserForward, "goForward"},
        {ShortcutAction::browserReload, "reload"},
        {ShortcutAction::focusBrowserAddressBar, "focusAddressBar"},
    };
    for (const auto &[action, command] : commands) {
        f.browserCommands.clear();
        f.press(action);
        EXPECT_EQ(f.browserCommands, QStringList{browser + u':' + command}) << shortcutActionId(action);
    }
    EXPECT_EQ(f.content.detailRefreshNonce(), nonce + 1); // the browser reloaded, not the screen
    EXPECT_TRUE(
        f.actions.handleKeyboardShortcutCommand(KeyboardShortcutCommand::shortcut(ShortcutAction::browserBack)));

    // Another screen has no focused browser surface.
    f.content.setDestination(NavDestination(Kind::runs));
    f.browserCommands.clear();
    f.press(ShortcutAction::browserBack);
    EXPECT_TRUE(f.browserCommands.isEmpty());
    f.press(ShortcutAction::openBrowser);
    EXPECT_EQ(f.lastToast(), "Browser|Open a terminal workspace before adding a browser surface.");
}

TEST(WindowWorkspaceActions, JumpToUnreadPrefersTheShownTab) {
    WorkspaceActionsFixture f;
    SurfaceNotificationStore &notifications = *f.appServices.terminal().notifications;
    TerminalWorkspace *other = f.showNewTab(QStringLiteral("Other"));
    const QString otherTab = f.content.destination().first();
    TerminalWorkspace *shown = f.showNewTab(QStringLiteral("Shown"));
    ASSERT_TRUE(other && shown);
    f.press(ShortcutAction::splitRight);
    const QString ownSurface = shown->orderedSurfaceIdTexts().at(0);
    const QString otherSurface = other->orderedSurfaceIdTexts().at(0);

    // The shown tab's unread surface wins over a newer one elsewhere.
    notifications.post(ownSurface, QStringLiteral("Done"), {});
    notifications.post(otherSurface, QStringLiteral("Newer"), {});
    f.press(ShortcutAction::jumpToUnread);
    EXPECT_EQ(shown->focusedSurfaceIdText(), ownSurface);
    EXPECT_FALSE(notifications.unreadSurfaceIds().contains(ownSurface));

    // Then the newest anywhere: its tab is shown and the surface read.
    f.content.setDestination(NavDestination(Kind::runs));
    f.press(ShortcutAction::jumpToUnread);
    EXPECT_EQ(f.content.destination(), NavDestination::terminal(otherTab));
    EXPECT_FALSE(notifications.unreadSurfaceIds().contains(otherSurface));

    // A surface of no known workspace, or nothing unread: the toast.
    notifications.post(QStringLiteral("elsewhere"), QStringLiteral("x"), {});
    f.press(ShortcutAction::jumpToUnread);
    EXPECT_EQ(f.lastToast(), "Notifications|No unread surfaces.");
    notifications.markRead(QStringLiteral("elsewhere"));
}

TEST(WindowWorkspaceActions, MarkdownFilesOpenAsSurfacesOfTheShownOrANewTab) {
    WorkspaceActionsFixture f;
    const QString readme = f.file(QStringLiteral("README.md"));
    const QString guide = f.file(QStringLiteral("guide.markdown"));

    // From another screen: a new tab named after the file.
    f.content.setDestination(NavDestination(Kind::runs));
    f.actions.openPaletteFile(QStringLiteral("README.md"));
    ASSERT_EQ(f.content.destination().kind(), Kind::terminal);
    const QString tab = f.content.destination().first();
    EXPECT_EQ(f.store.terminalTitle(tab), "README");
    TerminalWorkspace *workspace = f.store.terminalWorkspace(tab);
    ASSERT_NE(workspace, nullptr);
    EXPECT_EQ(kinds(*workspace), (QStringList{"terminal", "markdown"}));
    EXPECT_EQ(markdownPaths(*workspace), QStringList{readme});

    // The same file again focuses its surface; another file adds one beside it.
    f.press(ShortcutAction::prevSurface);
    f.actions.openMarkdownFile(QUrl::fromLocalFile(readme));
    EXPECT_EQ(workspace->orderedSurfaces().size(), 2);
    EXPECT_EQ(focusedIndex(*workspace), 1);
    f.actions.performPaletteAction(
        CommandPaletteAction::withText(CommandPaletteAction::Kind::openFile, "guide.markdown"), {});
    EXPECT_EQ(markdownPaths(*workspace), (QStringList{readme, guide}));
    EXPECT_EQ(f.store.sidebarWorkspaces({}).size(), 1u);

    // Drops open in the shown tab after the drop has returned.
    const QString dropped = f.file(QStringLiteral("dropped.md"));
    EXPECT_TRUE(f.actions.handleDroppedFiles({QUrl::fromLocalFile(dropped)}));
    EXPECT_EQ(markdownPaths(*workspace).size(), 2);
    QCoreApplication::processEvents();
    EXPECT_EQ(markdownPaths(*workspace), (QStringList{readme, guide, dropped}));
    EXPECT_EQ(f.content.destination(), NavDestination::terminal(tab));

    // A file whose name is only its extension gets the tab title "Markdown".
    f.content.setDestination(NavDestination(Kind::home));
    f.actions.openMarkdownFile(QUrl::fromLocalFile(f.file(QStringLiteral(".md"))));
    EXPECT_EQ(f.store.terminalTitle(f.content.destination().first()), "Markdown");
}
