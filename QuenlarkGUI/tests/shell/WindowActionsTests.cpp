// The main window's actions over its content model and an in-memory tab
// list: key commands and their fixed toasts, palette entries and slash
// commands, files, the terminate confirmation, sidebar stepping, drops and
// the action notice.
#include "foundation/AppSettings.h"
#include "notifications/AppNotifications.h"
#include "palette/CommandPaletteController.h"
#include "palette/CommandPaletteViewModel.h"
#include "shell/AppServices.h"
#include "shell/ContentViewModel.h"
#include "shell/SessionStoreTabs.h"
#include "shell/ShortcutButtons.h"
#include "shell/SidebarViewModel.h"
#include "shell/WindowActions.h"
#include "workspaces/NewTabPalette.h"
#include "workspaces/SessionStore.h"
#include "workspaces/TerminalWorkspace.h"
#include "workspaces/WorkspaceLayoutNode.h"

#include "support/NoSessionDaemon.h"

#include <QAbstractItemModelTester>
#include <QClipboard>
#include <QDir>
#include <QFile>
#include <QGuiApplication>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>

#include <algorithm>

#include <gtest/gtest.h>

using namespace Quenlark;
using Kind = NavDestination::Kind;

namespace {

// Gives a test one window's state: services rooted in a temporary directory, a content model that
// starts on Home, a tab list kept in memory, and the actions object that drives them. What would
// leave the window is caught in plain fields: URLs opened, folders revealed, cheat sheet toggles
// and quits. Member order carries meaning, since later members take paths, pointers and services
// from earlier ones, and destruction runs in reverse, so the actions object goes before what it
// points at.
struct Fixture {
    QTemporaryDir dir;
    AppServices appServices{AppServices::testOptions(dir.path())};
    // A second settings object, apart from appServices.settings(). The actions object below is
    // handed this one, so a test that changes a setting must pick the object read by the code it
    // exercises.
    AppSettings settings{dir.filePath(QStringLiteral("app.ini"))};
    AppNotifications notifications{nullptr};
    ContentViewModel content{appServices, dir.path(), NavDestination(Kind::home), nullptr};
    // Kept beside the wrapper so a test can call the store directly and spy on its signals.
    // canonicalPath() gives an empty string for a path that does not exist, so the temporary
    // directory must exist by now, as its place at the top of the struct ensures.
    std::shared_ptr<SessionStore> sessions = std::make_shared<SessionStore>(
        QDir(dir.path()).canonicalPath(), SessionStore::Dependencies{.workspaces = appServices.workspaceServices()});
    SessionStoreTabs store{sessions};
    QList<QUrl> opened;
    QStringList revealed;
    int cheatSheets = 0;
    int quits = 0;
    // Calls services() while the fixture is still being built. That is sound only because the
    // members it uses are declared above; content moved below this line would have keyboard()
    // called on an object not yet constructed.
    WindowActions actions{services()};

    // Hands out addresses of fixture members and lambdas that capture this, so the result is valid
    // only while this fixture lives at the same address. A copied or moved fixture would leave the
    // actions pointing at the old one.
    WindowActions::Services services() {
        WindowActions::Services s;
        s.content = &content;
        s.store = &store;
        s.notifications = &notifications;
        s.settings = &settings;
        s.surfaceNotifications = appServices.terminal().notifications;
        s.actionCenter = &appServices.actionCenter();
        s.palette = content.keyboard()->palette();
        // Returning true reports that the desktop accepted the URL, so the tests take the success
        // path of opening a file and no real program is started.
        s.openExternally = [this](const QUrl &url) {
            opened << url;
            return true;
        };
        s.revealFolder = [this](const QString &folder) { revealed << folder; };
        s.toggleShortcutCheatSheet = [this] { ++cheatSheets; };
        s.quit = [this] { ++quits; };
        return s;
    }
    // The newest toast as "title|message|level".
    QString lastToast() const {
        // back() on an empty list is undefined, so no toast gives a null string, which compares
        // equal to "".
        if (notifications.toasts().empty())
            return {};
        const GUIToast &toast = notifications.toasts().back();
        return toast.title + u'|' + toast.message + u'|' + QString::fromLatin1(notificationLevelName(toast.level));
    }
    // Returns the query text of an open palette. An open palette with nothing typed gives "", so
    // the closed state needs a marker of its own; without it the plain palette on Runs could not
    // be told from one that never opened.
    QString paletteSeed() const {
        auto *palette = content.keyboard()->palette();
        return palette->visible() ? palette->palette()->query() : QStringLiteral("<closed>");
    }
    void closePalette() { content.keyboard()->palette()->close(); }
    // Writes a small file into the temporary directory and returns its path. The file object
    // closes when the function returns, so the content is flushed before the caller uses the path.
    // The default content is one byte, for tests where only the name matters.
    QString file(const QString &name, const QByteArray &text = "x") {
        QFile f(dir.filePath(name));
        f.open(QIODevice::WriteOnly);
        f.write(text);
        return f.fileName();
    }
};

} // namespace

TEST(WindowActions, ShortcutActionsShowTheirFixedToasts) {
    // Each expected text is in the title|message|level form that lastToast() builds, so a change
    // of wording, title or level fails the matching row. These actions run on a fresh window: Home
    // shown, no tabs and nothing unread.
    const std::vector<std::pair<ShortcutAction, QString>> cases{
        {ShortcutAction::reopenClosedTab, "Tabs|Reopen closed tab is not available yet.|info"},
        {ShortcutAction::toggleSplitZoom, "Workspace|Split zoom is not available yet.|info"},
        {ShortcutAction::renameWorkspace, "Workspace|Rename from keyboard is not available yet.|info"},
        {ShortcutAction::findNext, "Find|Find next is not available in this view.|info"},
        {ShortcutAction::findPrevious, "Find|Find previous is not available in this view.|info"},
        {ShortcutAction::useSelectionForFind, "Find|Use selection for find is not available in this view.|info"},
        {ShortcutAction::openBrowser, "Browser|Open a terminal workspace before adding a browser surface.|info"},
        {ShortcutAction::cancelCurrentOperation, "Cancel|No cancellable operation is active.|info"},
        {ShortcutAction::jumpToUnread, "Notifications|No unread surfaces.|info"},
    };
    for (const auto &[action, expected] : cases) {
        // A new fixture for each action, so the newest toast can only come from that action. With
        // a shared one, an action that showed nothing would be judged by the toast left from the
        // row before.
        Fixture f;
        f.actions.performShortcutAction(action);
        EXPECT_EQ(f.lastToast(), expected) << shortcutActionId(action);
    }
    // The notifications summary counts the toasts on screen.
    Fixture f;
    // The summary is worded before its own toast is added. The first call sees none, the second
    // sees the first call's toast and uses the singular, the third sees two. The three calls must
    // therefore share this fixture and stay in order.
    f.actions.performShortcutAction(ShortcutAction::showNotifications);
    EXPECT_EQ(f.lastToast(), "Notifications|No notifications.|info");
    f.actions.performShortcutAction(ShortcutAction::showNotifications);
    EXPECT_EQ(f.lastToast(), "Notifications|1 notification visible.|info");
    f.actions.performShortcutAction(ShortcutAction::showNotifications);
    EXPECT_EQ(f.lastToast(), "Notifications|2 notifications visible.|info");
}

// Runs each shortcut from a given destination and checks two results together: what the palette
// was opened with, and where the window ended up. A shortcut that should only open the palette
// must not navigate, and one that navigates must leave the palette closed.
TEST(WindowActions, PaletteShortcutsFindAndSearch) {
    struct Case {
        NavDestination shown;
        ShortcutAction action;
        QString seed;     // "<closed>": the palette stays closed
        Kind destination; // afterwards
    };
    // Find seeds the palette with the lower-case name of what is shown plus a space, so the sql
    // destination gives "sql browser " and a command terminal titled "Agent" gives "agent ". On
    // the search screen it leaves the palette closed. From Runs, hideFind and globalSearch both
    // end on the search screen. The same palette shortcut can differ by screen: on Home
    // commandPalette opens nothing, on Runs it opens with an empty query.
    const std::vector<Case> cases{
        {NavDestination(Kind::home), ShortcutAction::commandPalette, "<closed>", Kind::home},
        {NavDestination(Kind::home), ShortcutAction::commandPaletteAskAI, "<closed>", Kind::home},
        {NavDestination(Kind::runs), ShortcutAction::commandPalette, "", Kind::runs},
        {NavDestination(Kind::runs), ShortcutAction::commandPaletteCommandMode, ">", Kind::runs},
        {NavDestination(Kind::runs), ShortcutAction::commandPaletteAskAI, "?", Kind::runs},
        {NavDestination(Kind::runs), ShortcutAction::showShortcutCheatSheet, "<closed>", Kind::runs},
        {NavDestination(Kind::home), ShortcutAction::find, "home ", Kind::home},
        {NavDestination(Kind::sql), ShortcutAction::find, "sql browser ", Kind::sql},
        {NavDestination::terminalCommand("b", "/w", "Agent"), ShortcutAction::find, "agent ", Kind::terminalCommand},
        {NavDestination(Kind::search), ShortcutAction::find, "<closed>", Kind::search},
        {NavDestination(Kind::runs), ShortcutAction::hideFind, "<closed>", Kind::search},
        {NavDestination(Kind::runs), ShortcutAction::globalSearch, "<closed>", Kind::search},
    };
    for (const auto &c : cases) {
        Fixture f;
        f.content.setDestination(c.shown);
        f.actions.performShortcutAction(c.action);
        // The shortcut id and the destination are printed because the same action appears in
        // several rows and the id alone would not tell which one failed.
        EXPECT_EQ(f.paletteSeed(), c.seed) << shortcutActionId(c.action) << " on " << c.shown.caseName().toStdString();
        EXPECT_EQ(f.content.destination().kind(), c.destination) << shortcutActionId(c.action);
        f.closePalette();
    }
}

TEST(WindowActions, CheatSheetAndQuitFromKeysAndPalette) {
    Fixture f;
    f.actions.performShortcutAction(ShortcutAction::showShortcutCheatSheet);
    // The key and the palette entry both end in the same callback, so the counter reaches 2, one
    // for each road.
    f.actions.performPaletteAction(CommandPaletteAction::of(CommandPaletteAction::Kind::showShortcutCheatSheet), {});
    EXPECT_EQ(f.cheatSheets, 2);
    EXPECT_EQ(f.paletteSeed(), "<closed>");
    // The return value says the command was handled; the counter on the next line shows that the
    // quit callback ran once.
    EXPECT_TRUE(f.actions.handleKeyboardShortcutCommand(KeyboardShortcutCommand::quit()));
    EXPECT_EQ(f.quits, 1);
}

TEST(WindowActions, RefreshSidebarAndDeveloperPanel) {
    Fixture f;
    // Only the difference from this starting value is checked, so the test does not depend on
    // where the counter begins.
    const int nonce = f.content.detailRefreshNonce();
    f.actions.performShortcutAction(ShortcutAction::browserReload); // no browser surface: a refresh
    f.actions.performShortcutAction(ShortcutAction::refreshCurrentView);
    EXPECT_EQ(f.content.detailRefreshNonce(), nonce + 2);

    f.actions.performShortcutAction(ShortcutAction::toggleSidebar);
    EXPECT_FALSE(f.content.sidebarVisible());
    f.actions.performShortcutAction(ShortcutAction::toggleSidebar);
    EXPECT_TRUE(f.content.sidebarVisible());

    // The developer panel follows the setting.
    f.actions.performShortcutAction(ShortcutAction::splitDown);
    // The setting has not been turned on at this point, and the panel stays hidden.
    EXPECT_FALSE(f.content.developerDebugPanelVisible());
    // This has to be the fixture's own settings object, the one passed in services(). Changing
    // appServices.settings() would not reach these actions.
    f.settings.setDeveloperToolsEnabled(true);
    f.actions.performShortcutAction(ShortcutAction::toggleDeveloperDebug);
    EXPECT_TRUE(f.content.developerDebugPanelVisible());
}

// Stepping moves through the sidebar entries in display order and joins the ends, while selection
// by number ignores a number past the last entry. The order matters for the expected values: the
// run is at index 0, "two" at 1 and "one" at 2.
TEST(WindowActions, SidebarSteppingWrapsAndNumbersStayInRange) {
    Fixture f;
    const QString first = f.store.addTerminal(QStringLiteral("one"), {}, {});
    const QString second = f.store.addTerminal(QStringLiteral("two"), {}, {});
    f.store.addRunTab(QStringLiteral("run-abcdefghij"), std::nullopt, std::nullopt);
    // Entries: the run, then the terminals newest first.
    const auto entries = f.store.sidebarWorkspaces({});
    // An assert rather than an expect, because the lines below index into the list.
    ASSERT_EQ(entries.size(), 3u);
    // The run was added without a title, so the entry is named after the first eight characters of
    // its id: "run-abcdefghij" becomes "Run run-abcd".
    EXPECT_EQ(entries[0].title, "Run run-abcd");
    EXPECT_EQ(entries[0].preview, "Workflow run");

    // Nothing selected: +1 goes to the second entry, -1 to the last.
    f.actions.selectAdjacentSidebarTab(1);
    // Home matches no entry, and stepping then counts from index 0: 0 + 1 is the terminal "two".
    EXPECT_EQ(f.content.destination(), NavDestination::terminal(second));
    // Back to a destination outside the list, so that the next step again starts with nothing
    // selected.
    f.content.setDestination(NavDestination(Kind::home));
    f.actions.selectAdjacentSidebarTab(-1);
    // 0 - 1 wraps to index 2, the terminal "one".
    EXPECT_EQ(f.content.destination(), NavDestination::terminal(first));
    // Now a listed entry is shown, the last one, so +1 wraps round to the run at index 0.
    f.actions.selectAdjacentSidebarTab(1);
    EXPECT_EQ(f.content.destination(), NavDestination::liveRun(QStringLiteral("run-abcdefghij")));

    // Number 9 is beyond the three entries and leaves the live run on screen. Numbers start at 1,
    // so the 2 below picks index 1, the terminal "two".
    f.actions.handleKeyboardShortcutCommand(
        KeyboardShortcutCommand::numbered(ShortcutAction::selectWorkspaceByNumber, 9));
    EXPECT_EQ(f.content.destination().kind(), Kind::liveRun);
    f.actions.handleKeyboardShortcutCommand(
        KeyboardShortcutCommand::numbered(ShortcutAction::selectWorkspaceByNumber, 2));
    EXPECT_EQ(f.content.destination(), NavDestination::terminal(second));
}

// Closing a terminal takes two steps: a request records the id and title as pending, and only the
// confirmation removes the tab. The test also covers what clears the pending request without a
// confirmation, namely the exit of that tab's process.
TEST(WindowActions, TerminateConfirmationAndProcessExit) {
    Fixture f;
    const QString shown = f.store.addTerminal(QStringLiteral("Build"), {}, {});
    const QString other = f.store.addTerminal(QStringLiteral("Other"), {}, {});
    f.content.setDestination(NavDestination::terminal(shown));

    // Closing the shown tab only asks; confirming lands on Home.
    f.actions.performShortcutAction(ShortcutAction::closeCurrentTab);
    EXPECT_EQ(f.content.pendingTerminalCloseId(), shown);
    EXPECT_EQ(f.content.pendingTerminalCloseTitle(), "Build");
    // The tab must still exist here; removing it on the request would end a session before the
    // user had answered.
    EXPECT_TRUE(f.store.terminalTitle(shown).has_value());
    f.actions.confirmTerminalClose();
    EXPECT_FALSE(f.store.terminalTitle(shown).has_value());
    EXPECT_EQ(f.content.destination().kind(), Kind::home);
    EXPECT_FALSE(f.content.hasPendingTerminalClose());
    f.actions.confirmTerminalClose(); // nothing pending: nothing happens
    // With nothing pending the second confirmation must not fall through to another tab, so the
    // remaining one is checked.
    EXPECT_TRUE(f.store.terminalTitle(other).has_value());

    // An unknown id is its own title; the tab's exit withdraws the question.
    f.actions.requestTerminalClose(QStringLiteral("gone"));
    EXPECT_EQ(f.content.pendingTerminalCloseTitle(), "gone");
    // A new request replaces the pending one, so the question is now about this tab and no longer
    // about "gone".
    f.actions.requestTerminalClose(other);
    // Another screen is shown before the process exits, to prove that the exit of a tab that is
    // not on screen does not move the user away from Runs.
    f.content.setDestination(NavDestination(Kind::runs));
    f.actions.handleTerminalProcessExited(other);
    EXPECT_FALSE(f.content.hasPendingTerminalClose());
    EXPECT_EQ(f.content.destination().kind(), Kind::runs);

    // An id the store does not know gets a warning toast instead of being ignored.
    f.actions.restartTerminalTab(QStringLiteral("gone"));
    EXPECT_EQ(f.lastToast(), "Restart|This tab cannot be restarted.|warning");
}

// The sidebar keeps its own rename and terminate dialogs, addressed by entry id. Its confirmation
// leaves the window on the dashboard, while WindowActions::confirmTerminalClose() ends on Home, so
// the two roads are not interchangeable.
TEST(SidebarViewModel, TerminateOfTheShownTabLandsOnDashboard) {
    Fixture f;
    SidebarViewModel sidebar(&f.content, &f.store, &f.actions, f.settings);
    const QString id = f.store.addTerminal(QStringLiteral("Build"), {}, {});
    f.content.setDestination(NavDestination::terminal(id));
    // Sidebar entries are addressed by kind and id, such as "terminal:" followed by the tab id.
    // The store and the destinations use the bare id.
    const QString entryId = QStringLiteral("terminal:") + id;

    // The menu comes as a list of maps. Collecting only their texts pins both the wording and the
    // order; the two empty texts stand between groups of entries.
    const QVariantList menu = sidebar.contextMenu(entryId);
    QStringList texts;
    for (const auto &item : menu)
        texts << item.toMap().value(QStringLiteral("text")).toString();
    EXPECT_EQ(texts, (QStringList{"Pin terminal", "Rename terminal", "Restart", "", "Copy working directory",
                                  "Copy workspace ID", "Copy session ID", "Copy tmux attach command", "",
                                  "Terminate terminal"}));

    sidebar.triggerMenuItem(entryId, QStringLiteral("rename"));
    EXPECT_EQ(sidebar.renameTerminalTitle(), "Build");
    // A title of spaces only is no title. Saving it keeps "Build" and still ends the rename, which
    // the emptied rename id shows.
    sidebar.setRenameTerminalTitle(QStringLiteral("   "));
    sidebar.saveRename();
    EXPECT_EQ(f.store.terminalTitle(id), "Build");
    EXPECT_EQ(sidebar.renameTerminalID(), "");

    sidebar.triggerMenuItem(entryId, QStringLiteral("terminate"));
    EXPECT_EQ(sidebar.terminateMessage(), "Terminate \"Build\"? This will stop the terminal session and close the "
                                          "workspace. This action cannot be undone.");
    sidebar.confirmTerminate();
    EXPECT_EQ(f.content.destination().kind(), Kind::dashboard);
    EXPECT_FALSE(f.store.terminalTitle(id).has_value());
    // No run tab exists in this store, so a run entry id yields an empty menu.
    EXPECT_TRUE(sidebar.contextMenu(QStringLiteral("run:x")).isEmpty());
}

// A split terminal tab lists its panes under its row in split order, the
// focused one marked while the tab is shown; a pane row focuses its surface,
// and "Rename surface" (the pane's menu or the renameSurface key) renames it.
TEST(SidebarViewModel, PaneRowsAndRenameSurface) {
    Fixture f;
    SidebarViewModel sidebar(&f.content, &f.store, &f.actions, f.settings);
    const QString id = f.store.addTerminal(QStringLiteral("Build"), {}, {});
    // Reads the rows anew on each call and returns a copy. A list taken earlier does not follow
    // later focus or title changes, so the test calls this again after each one.
    const auto panes = [&] {
        QVariantList found;
        for (const auto &row : sidebar.rows())
            if (row.toMap().value(QStringLiteral("kind")) == QLatin1String("pane"))
                found << row;
        return found;
    };
    TerminalWorkspace *workspace = f.store.terminalWorkspace(id);
    ASSERT_NE(workspace, nullptr);
    EXPECT_TRUE(panes().isEmpty()) << "one surface: no pane rows";
    const QString first = workspace->layout().surfaceIds().value(0).text();
    // The second surface is what makes the tab a split one; pane rows appear from two surfaces on.
    const QString second = workspace->addSurface(QStringLiteral("terminal"), QStringLiteral("horizontal"));
    ASSERT_EQ(workspace->layout().surfaceIds().size(), 2);

    QVariantList rows = panes();
    ASSERT_EQ(rows.size(), 2);
    const QVariantMap a = rows[0].toMap();
    const QVariantMap b = rows[1].toMap();
    EXPECT_EQ(a.value("id").toString(), first);
    // The row carries the upper-case form of the id. The string returned by addSurface() has to be
    // raised to match, while the layout's text() above is compared as it is.
    EXPECT_EQ(b.value("id").toString(), second.toUpper());
    EXPECT_EQ(a.value("tabId").toString(), QStringLiteral("terminal:") + id);
    EXPECT_EQ(a.value("level").toInt(), 2);
    // Not marked while another destination is on screen.
    EXPECT_FALSE(a.value("isSelected").toBool() || b.value("isSelected").toBool());

    // Does two things at once: it brings the tab on screen and gives the first surface focus. The
    // rename key further down relies on that focus.
    sidebar.selectPane(id, first);
    EXPECT_EQ(f.content.destination(), NavDestination::terminal(id));
    rows = panes();
    EXPECT_TRUE(rows[0].toMap().value("isSelected").toBool());
    EXPECT_FALSE(rows[1].toMap().value("isSelected").toBool());

    sidebar.beginRenameSurface(id, first);
    EXPECT_EQ(sidebar.renameSurfaceID(), first);
    // The dialog starts from the title the pane row shows, so saving without an edit would keep
    // the name the user sees.
    EXPECT_EQ(sidebar.renameSurfaceTitle(), rows[0].toMap().value("title").toString());
    // Spaces around the name are dropped on saving, so "  Logs " is stored as "Logs".
    sidebar.setRenameSurfaceTitle(QStringLiteral("  Logs "));
    sidebar.saveSurfaceRename();
    EXPECT_EQ(sidebar.renameSurfaceID(), "");
    EXPECT_EQ(panes()[0].toMap().value("title").toString(), "Logs");

    // The key opens the dialog for the focused surface; Cancel clears it.
    f.actions.performShortcutAction(ShortcutAction::renameSurface);
    EXPECT_EQ(sidebar.renameSurfaceID(), first);
    EXPECT_EQ(sidebar.renameSurfaceTitle(), "Logs");
    sidebar.cancelSurfaceRename();
    EXPECT_EQ(sidebar.renameSurfaceID(), "");
    EXPECT_EQ(sidebar.renameSurfaceTitle(), "");
    // The key found a focused surface and opened the dialog, so it had no reason to show a
    // message.
    EXPECT_TRUE(f.notifications.toasts().empty());
}

// "Open local folder…": the picked folder opens as a terminal tab named after
// it and working there; a URL that is no local file opens nothing.
TEST(SidebarViewModel, OpenLocalFolderOpensATerminalTabThere) {
    Fixture f;
    SidebarViewModel sidebar(&f.content, &f.store, &f.actions, f.settings);
    // The folder is made on disk first, two levels deep, so that its last part "site" differs from
    // the workspace directory's name.
    QDir(f.dir.path()).mkpath(QStringLiteral("projects/site"));
    const QString folder = QDir(f.dir.path()).filePath(QStringLiteral("projects/site"));
    // One web address whose path looks like a folder, and one empty URL. Neither is a local file,
    // so neither may add a tab.
    for (const QUrl &url : {QUrl(QStringLiteral("https://example.com/projects/site")), QUrl()})
        sidebar.openLocalFolder(url);
    EXPECT_TRUE(f.store.sidebarWorkspaces({}).empty());
    // The trailing slash is deliberate input: the last part of such a path is empty, so a title
    // taken from it directly would be blank. The tab must be named "site" and its working
    // directory must come without the slash.
    sidebar.openLocalFolder(QUrl::fromLocalFile(folder + QStringLiteral("/")));
    ASSERT_EQ(f.content.destination().kind(), Kind::terminal);
    // For a terminal destination first() is the tab id, which is the key for the store's lookups.
    const QString id = f.content.destination().first();
    EXPECT_EQ(f.store.terminalTitle(id), "site");
    EXPECT_EQ(f.store.terminalWorkingDirectory(id), folder);
}

TEST(WindowActions, PaletteActionsAndSlashCommands) {
    Fixture f;
    // A question of blanks only counts as no question, so the palette opens in its "?" mode for
    // the user to type one. With real text the outer spaces are trimmed, and " why? " appears in
    // the toast as "why?".
    f.actions.performPaletteAction(CommandPaletteAction::withText(CommandPaletteAction::Kind::askAI, "  \n"), {});
    EXPECT_EQ(f.paletteSeed(), "?");
    f.closePalette();
    f.actions.performPaletteAction(CommandPaletteAction::withText(CommandPaletteAction::Kind::askAI, " why? "), {});
    EXPECT_EQ(f.lastToast(), "Ask AI|Open a terminal tab with your preferred agent CLI to ask: why?|info");

    for (auto kind : {CommandPaletteAction::Kind::openTabSwitcher, CommandPaletteAction::Kind::findTab}) {
        f.actions.performPaletteAction(CommandPaletteAction::of(kind), {});
        // Both kinds lead to the same palette search, and closing it between rounds keeps the
        // second from passing on the query left by the first.
        EXPECT_EQ(f.paletteSeed(), "workspace");
        f.closePalette();
    }
    f.actions.performPaletteAction(CommandPaletteAction::of(CommandPaletteAction::Kind::expandNewTabs), {});
    EXPECT_EQ(f.paletteSeed(), "new ");
    f.closePalette();

    f.actions.performPaletteAction(CommandPaletteAction::withText(CommandPaletteAction::Kind::globalSearch, "x"), {});
    EXPECT_EQ(f.content.destination().kind(), Kind::search);

    f.actions.runSlashCommand(QStringLiteral("nope"));
    EXPECT_EQ(f.lastToast(), "Slash Command|Command /nope is not currently available.|warning");

    // A terminal from the palette is the first tab (a new one when none).
    f.actions.navigateFromPalette(NavDestination::terminal(QStringLiteral("default")));
    // "default" is not used as a tab id here. With no terminal in the store a tab is created with
    // an id of its own, which is read back below; the same navigation again finds that tab, so the
    // count stays at 1.
    ASSERT_EQ(f.store.sidebarWorkspaces({}).size(), 1u);
    const QString first = *f.store.sidebarWorkspaces({})[0].terminalId;
    EXPECT_EQ(f.content.destination(), NavDestination::terminal(first));
    f.actions.navigateFromPalette(NavDestination::terminal(QStringLiteral("default")));
    EXPECT_EQ(f.store.sidebarWorkspaces({}).size(), 1u);

    // A command terminal opens as a tab running that program.
    f.actions.handleNavigation(NavDestination::terminalCommand(QStringLiteral("pellory run watch r1"), f.dir.path(),
                                                               QStringLiteral("Watch r1")));
    // Navigating to a command terminal makes a tab for it, and the destination then holds that
    // tab's id rather than the command text.
    const QString watch = f.content.destination().first();
    EXPECT_EQ(f.store.terminalTitle(watch), "Watch r1");
    EXPECT_EQ(f.store.terminalCommand(watch), "pellory run watch r1");
}

TEST(WindowActions, NewTabEntriesOpenTheirTabs) {
    // The agent entry needs a target to launch. Its name becomes the start of the tab title and
    // its binary the command.
    ChatTargetOption claude;
    claude.id = "claude";
    claude.name = "Claude Code";
    claude.binary = "/opt/bin/claude";
    claude.usable = true;
    struct Case {
        std::string selection; // the entry's action text
        QString title;         // the new tab's title starts with it
        QString command;       // it runs
    };
    // The selections go through newTabSelectionText(), because the palette passes a new tab choice
    // along as text and performPaletteAction() has to read it back. A mismatch between writing and
    // reading would show up here.
    const std::vector<Case> cases{
        {newTabSelectionText({NewTabSelection::Kind::terminal, std::nullopt}), "Terminal", ""},
        {newTabSelectionText({NewTabSelection::Kind::browser, std::nullopt}), "Browser", ""},
        {newTabSelectionText({NewTabSelection::Kind::externalAgent, claude}), "Claude Code", "/opt/bin/claude"},
    };
    for (const auto &c : cases) {
        Fixture f;
        f.actions.performPaletteAction(CommandPaletteAction::withText(CommandPaletteAction::Kind::newTab, c.selection),
                                       {});
        // The browser entry is also expected under the terminal kind: it opens as a tab of the
        // same list, not as a screen of its own.
        ASSERT_EQ(f.content.destination().kind(), Kind::terminal) << c.title.toStdString();
        const QString id = f.content.destination().first();
        // Only the start of the title is compared, and value_or("") turns a missing tab into a
        // failed check instead of an access to an empty optional.
        EXPECT_TRUE(f.store.terminalTitle(id).value_or("").startsWith(c.title));
        EXPECT_EQ(f.store.terminalCommand(id), c.command);
        EXPECT_EQ(f.store.terminalWorkingDirectory(id), f.dir.path());
    }
}

TEST(WindowActions, PaletteFilesOpenOnlyWhenSafe) {
    Fixture f;
    // With no such file to open, the path is copied as an @ mention and the toast says so.
    f.actions.openPaletteFile(QStringLiteral("missing.txt"));
    EXPECT_EQ(QGuiApplication::clipboard()->text(), "@missing.txt");
    EXPECT_EQ(f.lastToast(), "File Missing|Copied @missing.txt to clipboard instead.|warning");

    const QString plain = f.file(QStringLiteral("notes.txt"));
    f.actions.openPaletteFile(QStringLiteral("notes.txt"));
    // The palette gives a relative name; it is resolved against the workspace directory, so the
    // URL holds the full path.
    EXPECT_EQ(f.opened, (QList<QUrl>{QUrl::fromLocalFile(plain)}));

    // Executables, desktop entries and files outside the workspace are not
    // handed to the desktop; their folder is shown instead.
    const QString script = f.file(QStringLiteral("run.sh"), "#!/bin/sh\n");
    // A newly written file has no execute permission, so it is added here. The existing
    // permissions are kept by the OR; setting the execute bit alone would take away reading and
    // writing.
    QFile::setPermissions(script, QFile::permissions(script) | QFileDevice::ExeOwner);
    f.file(QStringLiteral("app.desktop"), "[Desktop Entry]\nExec=true\n");
    // Has to outlive the loop, since the directory and its file are deleted when this object is
    // destroyed, and the path would then count as missing instead of outside.
    QTemporaryDir outside;
    QFile other(outside.filePath(QStringLiteral("other.txt")));
    other.open(QIODevice::WriteOnly);
    other.close();
    for (const QString &path : {QStringLiteral("run.sh"), QStringLiteral("app.desktop"), other.fileName()}) {
        // Cleared for each path, so that the size of 1 below counts this path's reveal alone.
        f.opened.clear();
        f.revealed.clear();
        f.actions.openPaletteFile(path);
        EXPECT_TRUE(f.opened.isEmpty()) << path.toStdString();
        EXPECT_EQ(f.revealed.size(), 1) << path.toStdString();
        EXPECT_TRUE(f.lastToast().startsWith("Open File|")) << path.toStdString();
    }

    // Markdown files open in the window, never on the desktop.
    f.opened.clear();
    f.file(QStringLiteral("README.md"));
    f.actions.openPaletteFile(QStringLiteral("README.md"));
    EXPECT_TRUE(f.opened.isEmpty());
    // The Markdown file is shown as a tab, so the window ends on a terminal destination.
    EXPECT_EQ(f.content.destination().kind(), Kind::terminal);
    // The file exists, but its name ends in .txt: the extension decides, not whether the file is
    // there.
    f.actions.openMarkdownFile(QUrl::fromLocalFile(plain));
    EXPECT_EQ(f.lastToast(), "Markdown|Choose a .md file.|warning");
}

TEST(WindowActions, DropsAndTheActionNotice) {
    Fixture f;
    // The name ends in .md, but the URL is not a local file. The false result means the drop was
    // not taken; an empty drop gives the same.
    EXPECT_FALSE(f.actions.handleDroppedFiles({QUrl(QStringLiteral("https://example.com/a.md"))}));
    EXPECT_FALSE(f.actions.handleDroppedFiles({}));
    // A dropped file of another type is taken, then refused with a warning.
    const QString plain = f.file(QStringLiteral("notes.txt"));
    EXPECT_TRUE(f.actions.handleDroppedFiles({QUrl::fromLocalFile(plain)}));
    QCoreApplication::processEvents(); // the files open after the drop
    EXPECT_EQ(f.lastToast(), "Markdown|Choose a .md file.|warning");

    // An "open" action without a target leaves the window where it is. The second post names
    // "workflow" in its last field and lands on the workflows screen.
    f.appServices.actionCenter().post({QStringLiteral("open"), {}, {}, {}, std::nullopt});
    EXPECT_EQ(f.content.destination().kind(), Kind::home);
    f.appServices.actionCenter().post({QStringLiteral("open"), {}, {}, {}, QStringLiteral("workflow")});
    EXPECT_EQ(f.content.destination().kind(), Kind::workflows);
}

TEST(WindowActions, RunTabsFromScreens) {
    Fixture f;
    RunSummary run;
    run.runId = "run-0123456789";
    run.status = RunStatus::running;
    f.actions.openRunTabForRun(run, std::nullopt);
    // With no workflow name or node given, the preview is the status alone and the title falls
    // back to the first eight characters of the run id.
    EXPECT_EQ(f.store.runTabs().front().preview, "RUNNING");
    EXPECT_EQ(f.store.runTabs().front().title, "Run run-0123");
    EXPECT_EQ(f.content.destination(), NavDestination::liveRun(QStringLiteral("run-0123456789")));

    // The same run id again, now with a name, times and a node. The existing tab is updated in
    // place, so there is still one tab while its title changes to "deploy".
    run.workflowName = "deploy";
    run.startedAtMs = 0;
    run.finishedAtMs = 65'000;
    f.actions.openRunTabForRun(run, QStringLiteral("n2"));
    EXPECT_EQ(f.store.runTabs().size(), 1u);
    EXPECT_EQ(f.store.runTabs().front().title, "deploy");
    // The preview grows by the node and a further part after the second dot. That last part is
    // left out of the comparison by checking only the beginning.
    EXPECT_TRUE(f.store.runTabs().front().preview.startsWith(QStringLiteral("RUNNING \u00B7 Node n2 \u00B7 ")));

    // Closing the live run closes its tab and shows the runs list.
    f.actions.closeCurrentTab();
    EXPECT_TRUE(f.store.runTabs().empty());
    EXPECT_EQ(f.content.destination().kind(), Kind::runs);
}

// A dashboard load of 10,000 runs, 1,000 of them active, opens a run tab per
// active run as one change of the tab lists (not one per tab, which rebuilt
// the sidebar a thousand times), and the sidebar's list takes the rows in as
// inserts: no reset, no row made again when the next load refreshes them.
TEST(SidebarViewModel, AThousandActiveRunsAreOneChangeAndItsRowsComeAsInserts) {
    Fixture f;
    SidebarViewModel sidebar(&f.content, &f.store, &f.actions, f.settings);
    QAbstractItemModel *rows = sidebar.rowModel();
    // Checks the model's structure and its change signals against Qt's rules for item models while
    // the rows change below.
    QAbstractItemModelTester tester(rows);
    f.store.addTerminal(QStringLiteral("shell"), {}, {});
    // The row model is filled through the event loop, not inside addTerminal(). Waiting here
    // settles the terminal's rows before they are counted, so that later counts can be given
    // relative to them.
    ASSERT_TRUE(QTest::qWaitFor([&] { return rows->rowCount() > 0; }));
    const int terminalRows = rows->rowCount();

    // Every tenth of the 10,000 runs is active, which gives 1,000 tabs with ids from run-100000 to
    // run-109990. The extra runs wait for approval, a status that also counts as active, and come
    // after the others so they are new to the store on the second load.
    const auto load = [](int extraActive) {
        std::vector<RunSummary> runs;
        for (int i = 0; i < 10000; ++i) {
            RunSummary run;
            run.runId = "run-" + std::to_string(100000 + i);
            run.workflowName = "workflow " + std::to_string(i % 37);
            run.status = i % 10 == 0 ? RunStatus::running : RunStatus::finished;
            runs.push_back(std::move(run));
        }
        for (int i = 0; i < extraActive; ++i) {
            RunSummary run;
            run.runId = "run-late-" + std::to_string(i);
            run.status = RunStatus::waitingApproval;
            runs.push_back(std::move(run));
        }
        runs.push_back(runs.front()); // listed twice: still one tab
        return runs;
    };
    // The spies start only after the terminal's rows have settled, so they record the effect of
    // the syncs and nothing from the setup.
    QSignalSpy changes(f.sessions.get(), &SessionStore::tabsChanged);
    QSignalSpy resets(rows, &QAbstractItemModel::modelReset);
    QSignalSpy inserts(rows, &QAbstractItemModel::rowsInserted);
    QSignalSpy removes(rows, &QAbstractItemModel::rowsRemoved);
    f.sessions->syncRunTabs(load(0));
    EXPECT_EQ(changes.count(), 1);
    const auto &tabs = f.sessions->runTabs();
    ASSERT_EQ(tabs.size(), 1000u);
    // New tabs go to the front one by one: the last active run of the list first.
    EXPECT_EQ(tabs.front().runId, "run-109990");
    // The first active run of the list was pushed back by each later one. Its index is 0 and 0 %
    // 37 is 0, hence the title "workflow 0".
    EXPECT_EQ(tabs.back().runId, "run-100000");
    EXPECT_EQ(tabs.back().title, "workflow 0");

    // The "Runs" folder and its thousand rows, in one pass of the event loop.
    ASSERT_TRUE(QTest::qWaitFor([&] { return rows->rowCount() == terminalRows + 1001; }));
    EXPECT_EQ(resets.count(), 0);
    // Up to two inserts are allowed, one for the folder and one for its rows. An insert for each
    // row would give about a thousand.
    EXPECT_LE(inserts.count(), 2);
    EXPECT_EQ(removes.count(), 0);

    // The next load refreshes the thousand tabs and opens two: one change,
    // two rows inserted, nothing removed or reset.
    changes.clear();
    // Only the change and insert spies are cleared. Resets and removes must stay at zero over both
    // loads, so their counts run on.
    inserts.clear();
    f.sessions->syncRunTabs(load(2));
    EXPECT_EQ(changes.count(), 1);
    EXPECT_EQ(f.sessions->runTabs().size(), 1002u);
    // 1,000 tabs plus the two late ones plus the folder row make 1,003 above the terminal's rows.
    ASSERT_TRUE(QTest::qWaitFor([&] { return rows->rowCount() == terminalRows + 1003; }));
    EXPECT_EQ(resets.count(), 0);
    EXPECT_EQ(removes.count(), 0);
    ASSERT_EQ(inserts.count(), 1);
    // rowsInserted carries the parent, the first and the last row, both ends included. A
    // difference of 1 therefore means two rows in a single insert.
    EXPECT_EQ(inserts.at(0).at(2).toInt() - inserts.at(0).at(1).toInt(), 1);
}

// The action table is the one list of the window's actions: each action has
// exactly one row, and the hidden buttons are the table's buttons in its order.
TEST(WindowActionTable, EveryActionHasOneRowAndTheButtonsAreTheTables) {
    const auto table = WindowActions::actionTable();
    for (ShortcutAction action : ShortcutActions::allCases()) {
        // Both directions are checked: the count finds missing and doubled rows, and the lookup
        // below must return the row that belongs to the action.
        const auto rows =
            std::count_if(table.begin(), table.end(), [action](const auto &row) { return row.action == action; });
        EXPECT_EQ(rows, 1) << shortcutActionId(action);
        EXPECT_EQ(WindowActions::actionRow(action).action, action) << shortcutActionId(action);
    }
    // A row beside the actions is there only for its button.
    for (const auto &row : table)
        if (!row.action)
            EXPECT_TRUE(row.buttonTitle && row.buttonName && row.binding && row.perform) << row.buttonName;

    Fixture f;
    // The content model's buttons follow the application's settings object, so this one is changed
    // and not the fixture's own. With it on, the developer button is listed and the table can be
    // compared in full.
    f.appServices.settings().setDeveloperToolsEnabled(true);
    QStringList expected;
    for (const auto &row : table) {
        if (!row.buttonTitle)
            continue;
        // A numbered row stands for nine buttons. Its name holds a placeholder that arg(n) fills
        // with 1 to 9, so the expected list has to expand it at the row's own place to keep the
        // order.
        if (row.performNumbered)
            for (int n = 1; n <= 9; ++n)
                expected << QString::fromLatin1(row.buttonName).arg(n);
        else
            expected << QString::fromLatin1(row.buttonName);
    }
    // Buttons whose names start with "nav." do not come from the action table, so they are left
    // out before comparing.
    QStringList names;
    for (const auto &button : f.content.shortcutButtons()->rows())
        if (!button.objectName.startsWith(QLatin1String("nav.")))
            names << button.objectName;
    EXPECT_EQ(names, expected);
    EXPECT_TRUE(names.contains(QStringLiteral("shortcut.toggleDeveloperDebug")));
    f.appServices.settings().setDeveloperToolsEnabled(false);
    // The expected list was built with the developer button in it, so with the setting off the
    // button list is one shorter.
    EXPECT_EQ(f.content.shortcutButtons()->rows().size(), expected.size() - 1);
}

// Both roads run the row's handler, the button its own wording where the
// row carries one.
TEST(WindowActionTable, KeysAndButtonsReachTheSameRow) {
    struct Case {
        ShortcutAction action;
        const char *button;
        const char *byKey;    // "destination|toast|palette"
        const char *byButton; // the same after pressing the button
    };
    // A toast holds two bars of its own. An action without one gives "home||<closed>", one with a
    // toast "home|Cancel|...|info|<closed>". The reopen row shows the difference in wording, tabs
    // by key and workspaces by button. The previous tab row has an empty sidebar to step through,
    // so neither road changes anything.
    const Case cases[] = {
        {ShortcutAction::globalSearch, "shortcut.globalSearch", "search||<closed>", "search||<closed>"},
        {ShortcutAction::cancelCurrentOperation, "shortcut.cancel",
         "home|Cancel|No cancellable operation is active.|info|<closed>",
         "home|Cancel|No cancellable operation is active.|info|<closed>"},
        {ShortcutAction::reopenClosedTab, "shortcut.reopenWorkspace",
         "home|Tabs|Reopen closed tab is not available yet.|info|<closed>",
         "home|Workspaces|Reopen closed workspace is not available yet.|info|<closed>"},
        // On the home screen only the button opens the palette.
        {ShortcutAction::commandPaletteCommandMode, "shortcut.commandPalette", "home||<closed>", "home||>"},
        {ShortcutAction::prevSidebarTab, "shortcut.previousWorkspace", "home||<closed>", "home||<closed>"},
    };
    // Reads the application's notifications instead of the fixture's lastToast(), because this
    // test goes through the content model's own actions and buttons and not through the fixture's
    // actions object.
    auto state = [](Fixture &f) {
        const auto &toasts = f.appServices.notifications().toasts();
        const QString toast = toasts.empty() ? QString()
                                             : toasts.back().title + u'|' + toasts.back().message + u'|' +
                                                   QString::fromLatin1(notificationLevelName(toasts.back().level));
        return f.content.destination().caseName() + u'|' + toast + u'|' + f.paletteSeed();
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.button);
        Fixture byKey;
        EXPECT_TRUE(
            byKey.content.actions()->handleKeyboardShortcutCommand(KeyboardShortcutCommand::shortcut(c.action)));
        EXPECT_EQ(state(byKey), c.byKey);
        // A second fixture, so that the destination, toast or open palette left by the key cannot
        // pass for the result of the button.
        Fixture byButton;
        EXPECT_TRUE(byButton.content.shortcutButtons()->press(QString::fromLatin1(c.button)));
        EXPECT_EQ(state(byButton), c.byButton);
    }
}
