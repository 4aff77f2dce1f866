/*
 * Carries out the window's commands: key shortcuts, hidden buttons, sidebar steps, tab closing,
 * dropped files and posted actions. Keys meet in one static table of rows, which
 * handleKeyboardShortcutCommand looks up by action and runs against this object. The object holds
 * no navigation state of its own: the shown destination is read from and written to the content
 * model, while tabs live in the store. Most commands therefore read the destination, change the
 * store and then set a new destination. Services may be absent, and a command that lacks the one
 * it needs does nothing or does the part it still can.
 */
#include "shell/WindowActions.h"

#include "foundation/AppSettings.h"
#include "foundation/CategoryLogger.h"
#include "gateway/QuenlarkClient.h"
#include "notifications/AppNotifications.h"
#include "palette/CommandPaletteController.h"
#include "shell/ContentViewModel.h"
#include "surfaces/BrowserSurfaceRegistry.h"
#include "terminal/SurfaceNotificationStore.h"
#include "workspaces/TerminalWorkspace.h"

#include <QClipboard>
#include <QDir>
#include <QFileInfo>
#include <QGuiApplication>
#include <QQuickItem>
#include <QWindow>

#include <array>

namespace Quenlark {

using Kind = NavDestination::Kind;

namespace {

// The focus keys between a workspace's surfaces: a step back or on.
template <int Step> void focusAdjacentSurfaceOf(WindowActions &actions) {
    // Step is a template argument, so each direction is a function of its own that fits a table
    // row without a capturing lambda. Left and up both use -1, right and down both use 1, because
    // the surfaces are walked as one sequence.
    if (TerminalWorkspace *workspace = actions.currentTerminalWorkspace())
        workspace->focusAdjacentSurface(Step);
}

} // namespace

// The body must read m_services, since the parameter has been moved from by then. Passing this as
// the receiver ends the connection when either object is destroyed.
WindowActions::WindowActions(Services services, QObject *parent) : QObject(parent), m_services(std::move(services)) {
    if (m_services.actionCenter)
        connect(m_services.actionCenter, &QuenlarkActionCenter::actionPosted, this,
                &WindowActions::handleQuenlarkActionNotification);
}

void WindowActions::toast(const QString &title, const QString &message, const QString &level) {
    if (m_services.notifications)
        m_services.notifications->show(title, message, level);
}

// Without a content model this is a default destination, so callers can compare kinds without a
// null check of their own.
NavDestination WindowActions::destination() const {
    return m_services.content ? m_services.content->destination() : NavDestination();
}

void WindowActions::setDestination(const NavDestination &destination) {
    if (m_services.content)
        m_services.content->setDestination(destination);
}

void WindowActions::showTerminal(const QString &terminalId) { setDestination(NavDestination::terminal(terminalId)); }

// Picks the directory a new terminal starts in, from the most specific source to the least: the
// shown terminal's own directory, then the store's. A window without a store falls back to the
// content model's workspace path.
QString WindowActions::currentWorkingDirectory() const {
    WindowTabs *store = m_services.store;
    if (!store)
        return m_services.content ? m_services.content->workspacePath() : QString();
    const NavDestination shown = destination();
    // A terminal for which the store knows no directory falls through to the store's general one
    // rather than giving an empty path.
    if (shown.kind() == Kind::terminal)
        if (const auto directory = store->terminalWorkingDirectory(shown.first()))
            return *directory;
    return store->workingDirectory();
}

// Null unless a terminal is the shown destination and there is a store. The split, focus and
// browser commands rest on this check, so on other screens they find no workspace to act on.
TerminalWorkspace *WindowActions::currentTerminalWorkspace() const {
    const NavDestination shown = destination();
    if (shown.kind() != Kind::terminal || !m_services.store)
        return nullptr;
    return m_services.store->terminalWorkspace(shown.first());
}

// Has a value only if the shown workspace has a focused surface, that id is still among its
// surfaces and the surface is a browser. The browser back and forward rows use this as their
// enabled test.
std::optional<QString> WindowActions::focusedBrowserSurfaceId() const {
    const TerminalWorkspace *workspace = currentTerminalWorkspace();
    if (!workspace || !workspace->focusedSurfaceId())
        return std::nullopt;
    const auto found = workspace->surfaces().constFind(*workspace->focusedSurfaceId());
    if (found == workspace->surfaces().constEnd() || found->kind != WorkspaceSurfaceKind::browser)
        return std::nullopt;
    return found->id.text();
}

// Returns whether a browser surface had the focus, not whether the command had an effect. The
// reload key relies on that: it refreshes the whole view only when this is false.
bool WindowActions::commandFocusedBrowser(const QString &command) {
    const auto surfaceId = focusedBrowserSurfaceId();
    if (!surfaceId)
        return false;
    // Not null here: focusedBrowserSurfaceId gives an id only after finding this same workspace,
    // and nothing in between changes the destination.
    TerminalWorkspace *workspace = currentTerminalWorkspace();
    // A browserCommand service replaces the default path through the registry entirely; the two
    // never both run.
    if (m_services.browserCommand)
        m_services.browserCommand(*workspace, *surfaceId, command);
    else
        browserSurfaceCommand(*workspace, *surfaceId, command);
    return true;
}

// Apart from focusAddressBar, the command text is itself the name of the method invoked on the
// page object, such as goBack or reload. Qt resolves it at run time, so a misspelt name compiles
// and then does nothing but log a warning.
void WindowActions::browserSurfaceCommand(TerminalWorkspace &workspace, const QString &surfaceId,
                                          const QString &command) {
    QQmlEngine *engine = workspace.webViewEngine();
    if (!engine)
        return;
    BrowserSurfaceRegistry *registry = BrowserSurfaceRegistry::forEngine(engine);
    // The address bar belongs to the registry rather than to the page, so it is handled before the
    // page check and can be asked for while no page exists yet.
    if (command == QLatin1String("focusAddressBar")) {
        registry->focusAddressBar(surfaceId);
        return;
    }
    // A surface whose page was never made has no history to move through.
    if (registry->hasWebView(surfaceId))
        QMetaObject::invokeMethod(registry->webView(surfaceId), command.toLatin1().constData());
}

// --- Key commands ----------------------------------------------------------

std::span<const WindowActions::ActionRow> WindowActions::actionTable() {
    using A = ShortcutAction;
    using W = WindowActions;
    // The palette keys stay quiet on the home screen, which has its own
    // launcher; the hidden buttons open the palette everywhere.
    static const ActionRow rows[] = {
        {.action = A::commandPalette,
         .perform =
             [](W &w) {
                 if (w.destination().kind() != Kind::home)
                     w.presentCommandPalette({});
             },
         .buttonTitle = "Open Launcher",
         .buttonName = "shortcut.openLauncher",
         .pressButton = [](W &w) { w.presentCommandPalette({}); }},
        {.action = A::commandPaletteCommandMode,
         .perform =
             [](W &w) {
                 if (w.destination().kind() != Kind::home)
                     w.presentCommandPalette(QStringLiteral(">"));
             },
         .buttonTitle = "Open Command Palette",
         .buttonName = "shortcut.commandPalette",
         .pressButton = [](W &w) { w.presentCommandPalette(QStringLiteral(">")); }},
        {.action = A::commandPaletteAskAI,
         .perform =
             [](W &w) {
                 if (w.destination().kind() != Kind::home)
                     w.presentCommandPalette(QStringLiteral("?"));
             },
         .buttonTitle = "Open Ask AI Launcher",
         .buttonName = "shortcut.askAI",
         .pressButton = [](W &w) { w.presentCommandPalette(QStringLiteral("?")); }},
        {.action = A::newTerminal,
         .perform = [](W &w) { w.newTerminal(); },
         .buttonTitle = "New Terminal Workspace",
         .buttonName = "shortcut.newTerminal"},
        {.action = A::reopenClosedTab,
         .perform =
             [](W &w) { w.toast(QStringLiteral("Tabs"), QStringLiteral("Reopen closed tab is not available yet.")); },
         .buttonTitle = "Reopen Closed Workspace",
         .buttonName = "shortcut.reopenWorkspace",
         .pressButton =
             [](W &w) {
                 // The button speaks of workspaces where the key speaks of tabs, so this row
                 // carries a pressButton beside its perform.
                 w.toast(QStringLiteral("Workspaces"), QStringLiteral("Reopen closed workspace is not available yet."));
             }},
        {.binding = [] { return historyStepShortcut(HistoryStep::back); },
         .perform =
             [](W &w) {
                 // The history rows have a binding in place of an action. The index in actionRow
                 // passes over them, so they are reached by walking actionTable and not by looking
                 // up a ShortcutAction.
                 if (w.m_services.content)
                     w.m_services.content->goBack();
             },
         .enabled = [](const W &w) { return w.m_services.content && w.m_services.content->canGoBack(); },
         .buttonTitle = "Navigate Back",
         .buttonName = "shortcut.navBack"},
        {.binding = [] { return historyStepShortcut(HistoryStep::forward); },
         .perform =
             [](W &w) {
                 if (w.m_services.content)
                     w.m_services.content->goForward();
             },
         .enabled = [](const W &w) { return w.m_services.content && w.m_services.content->canGoForward(); },
         .buttonTitle = "Navigate Forward",
         .buttonName = "shortcut.navForward"},
        {.action = A::prevSidebarTab,
         .perform = [](W &w) { w.selectAdjacentSidebarTab(-1); },
         .buttonTitle = "Previous Visible Workspace",
         .buttonName = "shortcut.previousWorkspace"},
        {.action = A::nextSidebarTab,
         .perform = [](W &w) { w.selectAdjacentSidebarTab(1); },
         .buttonTitle = "Next Visible Workspace",
         .buttonName = "shortcut.nextWorkspace"},
        {.action = A::find,
         .perform = [](W &w) { w.findInContext(); },
         .buttonTitle = "Find in Context",
         .buttonName = "shortcut.find"},
        {.action = A::globalSearch,
         .perform = [](W &w) { w.setDestination(NavDestination(Kind::search)); },
         .buttonTitle = "Global Search",
         .buttonName = "shortcut.globalSearch"},
        {.action = A::refreshCurrentView,
         .perform = [](W &w) { w.refreshCurrentView(); },
         .buttonTitle = "Refresh Current View",
         .buttonName = "shortcut.refresh"},
        {.action = A::cancelCurrentOperation,
         .perform = [](W &w) { w.cancelCurrentOperation(); },
         .buttonTitle = "Cancel Current Operation",
         .buttonName = "shortcut.cancel"},
        {.action = A::showShortcutCheatSheet,
         .perform = [](W &w) { w.showShortcutCheatSheet(); },
         .buttonTitle = "Shortcut Cheat Sheet",
         .buttonName = "shortcut.cheatSheet"},
        // The platform's Quit, also from text fields (the key monitor leaves their keys alone).
        {.binding = quitShortcut,
         .perform = [](W &w) { w.handleKeyboardShortcutCommand(KeyboardShortcutCommand::quit()); },
         .buttonTitle = "Quit",
         .buttonName = "shortcut.quit"},
        {.action = A::selectWorkspaceByNumber,
         .performNumbered = [](W &w, int digit) { w.switchToTabIndex(digit - 1); },
         .buttonTitle = "Switch to Workspace %1",
         .buttonName = "shortcut.switchWorkspace.%1"},
        {.action = A::toggleDeveloperDebug,
         .perform = [](W &w) { w.toggleDeveloperDebugPanel(); },
         .buttonTitle = "Toggle Developer Debug",
         .buttonName = "shortcut.toggleDeveloperDebug",
         .developerToolsOnly = true},
        // Keys without a hidden button.
        {.action = A::closeCurrentTab, .perform = [](W &w) { w.closeCurrentTab(); }},
        {.action = A::toggleSidebar, .perform = [](W &w) { w.toggleSidebar(); }},
        {.action = A::splitRight,
         .perform =
             [](W &w) {
                 // With no terminal workspace shown there is nothing to split, so the key opens a
                 // new terminal tab instead. The same holds for splitting down.
                 if (TerminalWorkspace *workspace = w.currentTerminalWorkspace())
                     workspace->addSurface(WorkspaceSurfaceKind::terminal, WorkspaceSplitAxis::horizontal);
                 else
                     w.newTerminal();
             }},
        {.action = A::splitDown,
         .perform =
             [](W &w) {
                 if (TerminalWorkspace *workspace = w.currentTerminalWorkspace())
                     workspace->addSurface(WorkspaceSurfaceKind::terminal, WorkspaceSplitAxis::vertical);
                 else
                     w.newTerminal();
             }},
        {.action = A::focusLeft, .perform = focusAdjacentSurfaceOf<-1>},
        {.action = A::focusRight, .perform = focusAdjacentSurfaceOf<1>},
        {.action = A::focusUp, .perform = focusAdjacentSurfaceOf<-1>},
        {.action = A::focusDown, .perform = focusAdjacentSurfaceOf<1>},
        {.action = A::toggleSplitZoom,
         .perform =
             [](W &w) { w.toast(QStringLiteral("Workspace"), QStringLiteral("Split zoom is not available yet.")); }},
        {.action = A::nextSurface, .perform = focusAdjacentSurfaceOf<1>},
        {.action = A::prevSurface, .perform = focusAdjacentSurfaceOf<-1>},
        {.action = A::selectSurfaceByNumber,
         .performNumbered =
             [](W &w, int digit) {
                 // Keys count from 1 and surfaces from 0, so digit 3 asks for index 2. Which
                 // indices exist is left to the workspace.
                 if (TerminalWorkspace *workspace = w.currentTerminalWorkspace())
                     workspace->focusSurfaceAtIndex(digit - 1);
             }},
        {.action = A::renameWorkspace,
         .perform =
             [](W &w) {
                 w.toast(QStringLiteral("Workspace"), QStringLiteral("Rename from keyboard is not available yet."));
             }},
        {.action = A::renameSurface,
         .perform =
             [](W &w) {
                 // Nothing is renamed here. The signal hands the tab's id and the focused
                 // surface's id to its listener, and without a focused surface it is not sent.
                 if (TerminalWorkspace *workspace = w.currentTerminalWorkspace();
                     workspace && workspace->focusedSurfaceId())
                     emit w.renameSurfaceRequested(w.destination().first(), workspace->focusedSurfaceId()->text());
             }},
        {.action = A::jumpToUnread, .perform = [](W &w) { w.jumpToLatestUnread(); }},
        {.action = A::triggerFlash,
         .perform =
             [](W &w) {
                 if (w.m_services.surfaceNotifications)
                     w.m_services.surfaceNotifications->flashFocusedPane(0.75);
             }},
        {.action = A::showNotifications, .perform = [](W &w) { w.showNotificationsSummary(); }},
        {.action = A::toggleFullScreen,
         .perform =
             [](W &) {
                 // The exclusive or flips the full-screen bit alone. A maximized window becomes
                 // maximized and full screen, and the next press brings it back to maximized. The
                 // window with the keyboard focus is the one changed, which is why the row ignores
                 // its argument.
                 if (QWindow *window = QGuiApplication::focusWindow())
                     window->setWindowStates(window->windowStates() ^ Qt::WindowFullScreen);
             }},
        {.action = A::focusBrowserAddressBar,
         .perform = [](W &w) { w.commandFocusedBrowser(QStringLiteral("focusAddressBar")); }},
        // Browser back and forward share their keys with the window's history
        // steps: without a browser surface to move, the key goes on to those.
        {.action = A::browserBack,
         .perform = [](W &w) { w.commandFocusedBrowser(QStringLiteral("goBack")); },
         .enabled = [](const W &w) { return w.focusedBrowserSurfaceId().has_value(); }},
        {.action = A::browserForward,
         .perform = [](W &w) { w.commandFocusedBrowser(QStringLiteral("goForward")); },
         .enabled = [](const W &w) { return w.focusedBrowserSurfaceId().has_value(); }},
        {.action = A::browserReload,
         .perform =
             [](W &w) {
                 if (!w.commandFocusedBrowser(QStringLiteral("reload")))
                     w.refreshCurrentView();
             }},
        {.action = A::findNext,
         .perform =
             [](W &w) { w.toast(QStringLiteral("Find"), QStringLiteral("Find next is not available in this view.")); }},
        {.action = A::findPrevious,
         .perform =
             [](W &w) {
                 w.toast(QStringLiteral("Find"), QStringLiteral("Find previous is not available in this view."));
             }},
        {.action = A::hideFind, .perform = [](W &w) { w.setDestination(NavDestination(Kind::search)); }},
        {.action = A::useSelectionForFind,
         .perform =
             [](W &w) {
                 w.toast(QStringLiteral("Find"),
                         QStringLiteral("Use selection for find is not available in this view."));
             }},
        {.action = A::openBrowser,
         .perform =
             [](W &w) {
                 // A browser surface is added inside a terminal workspace, so other destinations
                 // get a toast and no new tab is made.
                 if (TerminalWorkspace *workspace = w.currentTerminalWorkspace())
                     workspace->addSurface(WorkspaceSurfaceKind::browser, WorkspaceSplitAxis::horizontal);
                 else
                     w.toast(QStringLiteral("Browser"),
                             QStringLiteral("Open a terminal workspace before adding a browser surface."));
             }},
        // The chord prefixes only start a chord in the key monitor.
        {.action = A::linearNavigationPrefix},
        {.action = A::tmuxPrefix},
    };
    // The rows are static, so the span and the row pointers that actionRow keeps stay valid until
    // the program ends.
    return rows;
}

// Precondition: the action has a row in actionTable. An action without one leaves a null entry
// that is dereferenced here, so a new ShortcutAction needs a row even if it performs nothing, as
// the two chord prefixes have.
const WindowActions::ActionRow &WindowActions::actionRow(ShortcutAction action) {
    // Built once, on the first call. Rows that have only a binding are left out, and if two rows
    // named the same action the later one would win.
    static const auto byAction = [] {
        std::array<const ActionRow *, shortcutActionCount> index{};
        for (const ActionRow &row : actionTable())
            if (row.action)
                index[static_cast<std::size_t>(*row.action)] = &row;
        return index;
    }();
    return *byAction[static_cast<std::size_t>(action)];
}

// The result tells the caller whether the key was used up. False lets it go on to another binding
// of the same key, so it is returned when a row is disabled or there is no way to quit.
bool WindowActions::handleKeyboardShortcutCommand(const KeyboardShortcutCommand &command) {
    switch (command.kind) {
    case KeyboardShortcutCommand::Kind::shortcut: {
        const ActionRow &row = actionRow(command.action);
        // Asked before perform. With no browser surface focused, browserBack stops here with
        // false, and the same key can still step through the window's history.
        if (row.enabled && !row.enabled(*this))
            return false;
        // A row without a perform still counts as handled, so a chord prefix that arrives here is
        // swallowed.
        if (row.perform)
            row.perform(*this);
        return true;
    }
    // Used up even when the row takes no digit. An index outside the tabs is also swallowed,
    // because performNumbered reports nothing back.
    case KeyboardShortcutCommand::Kind::numbered:
        if (const ActionRow &row = actionRow(command.action); row.performNumbered)
            row.performNumbered(*this, command.digit);
        return true;
    case KeyboardShortcutCommand::Kind::palette:
        if (command.paletteAction)
            performPaletteAction(*command.paletteAction, {});
        return true;
    // The table's quit row arrives here too, by sending KeyboardShortcutCommand::quit(), so the
    // log line and the service check sit in one place.
    case KeyboardShortcutCommand::Kind::quit:
        if (!m_services.quit)
            return false;
        CategoryLogger::ui().log(LogLevel::info, "Quit from the keyboard");
        m_services.quit();
        return true;
    }
    return false;
}

// Runs the row without asking enabled and without a result. Actions that take a number have no
// perform, so they do nothing through this path.
void WindowActions::performShortcutAction(ShortcutAction action) {
    if (const ActionRow &row = actionRow(action); row.perform)
        row.perform(*this);
}

// --- Tabs and the sidebar ----------------------------------------------------

void WindowActions::newTerminal() {
    // The directory is worked out while the old destination is still shown, so a new terminal
    // starts where the current one is. Moving showTerminal ahead of it would lose that.
    if (m_services.store)
        showTerminal(m_services.store->addTerminal({}, currentWorkingDirectory(), {}));
}

void WindowActions::openLocalFolderTab(const QString &path) {
    if (!m_services.store)
        return;
    // cleanPath drops a trailing slash, without which fileName would be empty: "/work/site/" gives
    // "site". The root "/" has no file name even so, and takes the path itself as its title.
    QString title = QFileInfo(QDir::cleanPath(path)).fileName();
    if (title.isEmpty())
        title = path;
    showTerminal(m_services.store->addTerminal(title, path, {}));
}

void WindowActions::openTerminalCommandTab(const QString &binary, const QString &workingDirectory,
                                           const QString &name) {
    // The program comes from a screen (engine output): it runs as given,
    // without the permission-skipping agent flags.
    if (m_services.store)
        showTerminal(m_services.store->addTerminal(name, workingDirectory, binary));
}

// The tab's preview joins the status label, the node and the elapsed time with middle dots,
// leaving out what is absent. With node "build" and no elapsed label it is the status label, a dot
// and "Node build".
void WindowActions::openRunTabForRun(const RunSummary &run, const std::optional<QString> &nodeId) {
    // The label's length is passed along with its data, so the conversion does not depend on a
    // terminating zero.
    QStringList parts{
        QString::fromUtf8(RunStatuses::label(run.status).data(), qsizetype(RunStatuses::label(run.status).size()))};
    if (nodeId)
        parts << QStringLiteral("Node ") + *nodeId;
    if (const std::string elapsed = run.elapsedLabel(); !elapsed.empty())
        parts << QString::fromStdString(elapsed);
    const QString runId = QString::fromStdString(run.runId);
    if (m_services.store)
        m_services.store->addRunTab(
            runId, run.workflowName ? std::optional(QString::fromStdString(*run.workflowName)) : std::nullopt,
            parts.join(QStringLiteral(" \u00B7 ")));
    // Set outside the store check: without a store the run is still shown, just without a tab.
    // openRunTab does the same.
    setDestination(NavDestination::liveRun(runId, nodeId));
}

void WindowActions::openRunTab(const QString &runId, const std::optional<QString> &title,
                               const std::optional<QString> &preview, const std::optional<QString> &nodeId) {
    if (m_services.store)
        m_services.store->addRunTab(runId, title, preview);
    setDestination(NavDestination::liveRun(runId, nodeId));
}

// Entries other than terminals are matched as runs. An entry whose id is missing never counts as
// selected, and a run counts only in its live view, not while it is being inspected.
bool WindowActions::isSidebarWorkspaceSelected(const SidebarEntry &entry) const {
    const NavDestination shown = destination();
    if (entry.kind == SidebarEntry::Kind::terminal)
        return shown.kind() == Kind::terminal && entry.terminalId && *entry.terminalId == shown.first();
    return shown.kind() == Kind::liveRun && entry.runId && *entry.runId == shown.first();
}

// An entry without the id its kind needs is ignored, and the destination stays as it is.
void WindowActions::navigateToSidebarWorkspace(const SidebarEntry &entry) {
    if (entry.kind == SidebarEntry::Kind::terminal) {
        if (entry.terminalId)
            showTerminal(*entry.terminalId);
        return;
    }
    if (entry.runId)
        setDestination(NavDestination::liveRun(*entry.runId));
}

void WindowActions::selectAdjacentSidebarTab(int offset) {
    if (!m_services.store)
        return;
    const auto entries = m_services.store->sidebarWorkspaces({});
    const int count = int(entries.size());
    if (count == 0)
        return;
    // When the shown destination is no sidebar entry, the step starts from the first one: next
    // goes to the second entry and previous to the last.
    int selected = 0;
    for (int i = 0; i < count; ++i) {
        if (isSidebarWorkspaceSelected(entries[std::size_t(i)])) {
            selected = i;
            break;
        }
    }
    // The remainder of a negative number is negative in C++, hence the added count. With 3
    // entries, the first selected and offset -1, -1 % 3 is -1, plus 3 is 2, so the step wraps to
    // the last entry.
    navigateToSidebarWorkspace(entries[std::size_t((((selected + offset) % count) + count) % count)]);
}

// Takes a zero-based index, so the key for workspace 1 passes 0. A digit of 0 becomes -1 and is
// rejected, as is a number beyond the last entry.
void WindowActions::switchToTabIndex(int index) {
    if (!m_services.store)
        return;
    const auto entries = m_services.store->sidebarWorkspaces({});
    if (index >= 0 && index < int(entries.size()))
        navigateToSidebarWorkspace(entries[std::size_t(index)]);
}

// A terminal is not closed here, only put up for confirmation. A live run loses its tab at once
// and an inspected run has none to remove; both lead back to the run list. Other screens ignore
// the key.
void WindowActions::closeCurrentTab() {
    const NavDestination shown = destination();
    switch (shown.kind()) {
    case Kind::terminal: requestTerminalClose(shown.first()); return;
    case Kind::liveRun:
        if (m_services.store)
            m_services.store->closeRunTab(shown.first());
        setDestination(NavDestination(Kind::runs));
        return;
    case Kind::runInspect: setDestination(NavDestination(Kind::runs)); return;
    default: return;
    }
}

// Records the terminal as pending in the content model; nothing ends until confirmTerminalClose.
// If no title is known, the id stands in for it.
void WindowActions::requestTerminalClose(const QString &terminalId) {
    const auto title = m_services.store ? m_services.store->terminalTitle(terminalId) : std::nullopt;
    if (m_services.content)
        m_services.content->setPendingTerminalClose(terminalId, title.value_or(terminalId));
}

// Second half of requestTerminalClose. Without a pending terminal it does nothing, so confirming
// twice has no further effect.
void WindowActions::confirmTerminalClose() {
    ContentViewModel *content = m_services.content;
    if (!content || !content->hasPendingTerminalClose())
        return;
    // Kept as a copy because the id is still needed after the store call and the pending entry is
    // cleared at the end.
    const QString id = content->pendingTerminalCloseId();
    if (m_services.store)
        m_services.store->terminateTerminal(id);
    // Leaves for the home screen only if the closed terminal is the one shown, so a user who has
    // moved on meanwhile stays where they are.
    if (destination() == NavDestination::terminal(id))
        setDestination(NavDestination(Kind::home));
    content->setPendingTerminalClose(std::nullopt, {});
}

// Takes back the pending close and leaves the terminal itself alone.
void WindowActions::clearPendingTerminalClose() {
    if (m_services.content)
        m_services.content->setPendingTerminalClose(std::nullopt, {});
}

// A missing store and a restart the store refuses end in the same warning, and the destination is
// then left unchanged.
void WindowActions::restartTerminalTab(const QString &terminalId) {
    if (!m_services.store || !m_services.store->restartTerminal(terminalId)) {
        toast(QStringLiteral("Restart"), QStringLiteral("This tab cannot be restarted."), QStringLiteral("warning"));
        return;
    }
    showTerminal(terminalId);
}

// The process has already ended, so its tab goes without confirmation, and the window goes home if
// that terminal was on screen.
void WindowActions::handleTerminalProcessExited(const QString &terminalId) {
    if (m_services.store)
        m_services.store->terminateTerminal(terminalId);
    if (destination() == NavDestination::terminal(terminalId))
        setDestination(NavDestination(Kind::home));
    ContentViewModel *content = m_services.content;
    // A close question still open for this terminal has lost its subject and is withdrawn. One
    // about another terminal must stay, hence the comparison of ids.
    if (content && content->hasPendingTerminalClose() && content->pendingTerminalCloseId() == terminalId)
        content->setPendingTerminalClose(std::nullopt, {});
}

// A terminalCommand target is a request to start something rather than a screen to show. Its three
// parts are the program, the working directory and the tab name; the destination finally set is
// that of the new terminal.
void WindowActions::handleNavigation(const NavDestination &target) {
    if (target.kind() == Kind::terminalCommand) {
        openTerminalCommandTab(target.first(), target.second(), target.third());
        return;
    }
    setDestination(target);
}

// --- Window commands ---------------------------------------------------------

void WindowActions::toggleSidebar() {
    if (m_services.content)
        m_services.content->setSidebarVisible(!m_services.content->sidebarVisible());
}

void WindowActions::showShortcutCheatSheet() {
    if (m_services.toggleShortcutCheatSheet)
        m_services.toggleShortcutCheatSheet();
}

void WindowActions::toggleDeveloperDebugPanel() {
    // The panel can be toggled only while developer tools are enabled in the settings, which is
    // asked again on each call. Missing settings count as disabled.
    if (!m_services.settings || !m_services.settings->developerToolsEnabled() || !m_services.content)
        return;
    const bool visible = !m_services.content->developerDebugPanelVisible();
    m_services.content->setDeveloperDebugPanelVisible(visible);
    CategoryLogger::ui().log(LogLevel::info, "Developer debug panel toggled",
                             LogMetadata{{"visible", visible ? "true" : "false"}});
}

void WindowActions::refreshCurrentView() {
    if (m_services.content)
        m_services.content->refreshDetail();
}

// Opens the palette with the screen's title in lower case and a space as its query, so a screen
// titled "Runs" gives "runs " and typing goes on from there. The search screen is left alone.
void WindowActions::findInContext() {
    const NavDestination shown = destination();
    if (shown.kind() == Kind::search)
        return;
    presentCommandPalette(shown.title().toLower() + u' ');
}

// A live run is the one destination with something to cancel; elsewhere a toast says so. The
// request is asynchronous, and its outcome is reported in a second toast.
void WindowActions::cancelCurrentOperation() {
    const NavDestination shown = destination();
    if (shown.kind() != Kind::liveRun) {
        toast(QStringLiteral("Cancel"), QStringLiteral("No cancellable operation is active."));
        return;
    }
    QuenlarkClient *client = m_services.client;
    if (!client)
        return;
    const QString runId = shown.first();
    QPointer<WindowActions> self(this);
    // The lambda captures nothing and takes its values as parameters, which are copied into the
    // coroutine's frame. Captures would live in the lambda object, which is gone at the end of
    // this statement while the coroutine is still waiting.
    [](QPointer<WindowActions> self, QuenlarkClient *client, QString runId) -> QCoro::Task<void> {
        auto result = co_await client->cancelRun(runId.toStdString());
        // This object may have been destroyed during the wait; the QPointer is then null and the
        // result is dropped.
        if (!self)
            co_return;
        if (result)
            self->toast(QStringLiteral("Runs"), QStringLiteral("Cancel requested for run ") + runId + u'.');
        else
            self->toast(QStringLiteral("Runs"), QString::fromStdString(result.error().description()),
                        QStringLiteral("warning"));
    }(self, client, runId);
}

// Looks in the shown workspace first, then among all surfaces. In the second case the surface's
// workspace is traced back to a tab of this window, which is shown before the surface is focused.
void WindowActions::jumpToLatestUnread() {
    if (!m_services.surfaceNotifications)
        return;
    SurfaceNotificationStore &notifications = *m_services.surfaceNotifications;
    TerminalWorkspace *workspace = currentTerminalWorkspace();
    // The shown tab's own unread surface comes before a newer one elsewhere.
    std::optional<QString> surface =
        workspace ? notifications.latestUnreadSurfaceId(workspace->idText()) : std::nullopt;
    if (!surface) {
        const auto noUnread = [this] { toast(QStringLiteral("Notifications"), QStringLiteral("No unread surfaces.")); };
        surface = notifications.latestUnreadSurfaceId();
        if (!surface)
            return noUnread();
        // The surface has to belong to a known workspace and that workspace to a tab here. If
        // either step fails, the user is told there is nothing unread, even though another place
        // may hold an unread surface.
        const auto &workspaces = notifications.surfaceWorkspaceIds();
        const auto owner = workspaces.find(*surface);
        if (owner == workspaces.end() || !m_services.store)
            return noUnread();
        // The tab of that workspace among this window's tabs.
        std::optional<QString> terminalId;
        // Tab ids are passed through WorkspaceID before the comparison, so that both sides have
        // the same text form. Run entries carry no terminal id and are skipped.
        for (const auto &entry : m_services.store->sidebarWorkspaces({}))
            if (entry.terminalId && WorkspaceID::fromString(*entry.terminalId).text() == owner->second)
                terminalId = entry.terminalId;
        if (!terminalId)
            return noUnread();
        showTerminal(*terminalId);
        // The earlier workspace was that of the previous destination, or null, so it is fetched
        // again for the tab just shown.
        workspace = m_services.store->terminalWorkspace(*terminalId);
    }
    if (workspace)
        workspace->focusSurface(SurfaceID::fromString(*surface));
}

void WindowActions::showNotificationsSummary() {
    // Counted before the summary is posted, so the summary does not count itself. One toast reads
    // "1 notification visible." and two read "2 notifications visible."
    const std::size_t count = m_services.notifications ? m_services.notifications->toasts().size() : 0;
    if (count == 0) {
        toast(QStringLiteral("Notifications"), QStringLiteral("No notifications."));
        return;
    }
    toast(QStringLiteral("Notifications"), QString::number(count) + QStringLiteral(" notification") +
                                               (count == 1 ? QString() : QStringLiteral("s")) +
                                               QStringLiteral(" visible."));
}

// --- Drops and notices -------------------------------------------------------

bool WindowActions::handleDroppedFiles(const QList<QUrl> &urls) {
    // Only local files are taken from a mixed drop; web addresses in it are passed over. A drop
    // without a local file is refused with false.
    QList<QUrl> files;
    for (const QUrl &url : urls)
        if (url.isLocalFile())
            files << url;
    if (files.isEmpty())
        return false;
    // Opening is queued, one call per file in drop order, so the drop is answered before the first
    // file opens. With this as the context object, calls still waiting are discarded if it is
    // destroyed.
    for (const QUrl &url : files)
        QMetaObject::invokeMethod(
            this, [this, url] { openMarkdownFile(url); }, Qt::QueuedConnection);
    return true;
}

// Actions without a session kind are ignored here.
void WindowActions::handleQuenlarkActionNotification(const QuenlarkAction &action) {
    if (action.sessionKind)
        openSessionKind(*action.sessionKind);
}

// Maps the kind's text to a screen or a new terminal; chat opens a terminal as well. runInspect
// leads to the run list, since the kind names no particular run. Unknown kinds change nothing.
void WindowActions::openSessionKind(const QString &kind) {
    if (kind == QLatin1String("terminal") || kind == QLatin1String("chat"))
        newTerminal();
    else if (kind == QLatin1String("runInspect"))
        setDestination(NavDestination(Kind::runs));
    else if (kind == QLatin1String("workflow"))
        setDestination(NavDestination(Kind::workflows));
    else if (kind == QLatin1String("memory"))
        setDestination(NavDestination(Kind::memory));
    else if (kind == QLatin1String("dashboard"))
        setDestination(NavDestination(Kind::dashboard));
}

} // namespace Quenlark
