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

namespace Quenlark {

using Kind = NavDestination::Kind;

WindowActions::WindowActions(Services services, QObject *parent) : QObject(parent), m_services(std::move(services)) {
    if (m_services.actionCenter)
        connect(m_services.actionCenter, &QuenlarkActionCenter::actionPosted, this,
                &WindowActions::handleQuenlarkActionNotification);
}

void WindowActions::toast(const QString &title, const QString &message, const QString &level) {
    if (m_services.notifications)
        m_services.notifications->show(title, message, level);
}

NavDestination WindowActions::destination() const {
    return m_services.content ? m_services.content->destination() : NavDestination();
}

void WindowActions::setDestination(const NavDestination &destination) {
    if (m_services.content)
        m_services.content->setDestination(destination);
}

void WindowActions::showTerminal(const QString &terminalId) { setDestination(NavDestination::terminal(terminalId)); }

QString WindowActions::currentWorkingDirectory() const {
    WindowTabs *store = m_services.store;
    if (!store)
        return m_services.content ? m_services.content->workspacePath() : QString();
    const NavDestination shown = destination();
    if (shown.kind() == Kind::terminal)
        if (const auto directory = store->terminalWorkingDirectory(shown.first()))
            return *directory;
    return store->workingDirectory();
}

TerminalWorkspace *WindowActions::currentTerminalWorkspace() const {
    const NavDestination shown = destination();
    if (shown.kind() != Kind::terminal || !m_services.store)
        return nullptr;
    return m_services.store->terminalWorkspace(shown.first());
}

std::optional<QString> WindowActions::focusedBrowserSurfaceId() const {
    const TerminalWorkspace *workspace = currentTerminalWorkspace();
    if (!workspace || !workspace->focusedSurfaceId())
        return std::nullopt;
    const auto found = workspace->surfaces().constFind(*workspace->focusedSurfaceId());
    if (found == workspace->surfaces().constEnd() || found->kind != WorkspaceSurfaceKind::browser)
        return std::nullopt;
    return found->id.text();
}

bool WindowActions::commandFocusedBrowser(const QString &command) {
    const auto surfaceId = focusedBrowserSurfaceId();
    if (!surfaceId)
        return false;
    TerminalWorkspace *workspace = currentTerminalWorkspace();
    if (m_services.browserCommand)
        m_services.browserCommand(*workspace, *surfaceId, command);
    else
        browserSurfaceCommand(*workspace, *surfaceId, command);
    return true;
}

void WindowActions::browserSurfaceCommand(TerminalWorkspace &workspace, const QString &surfaceId,
                                          const QString &command) {
    QQmlEngine *engine = workspace.webViewEngine();
    if (!engine)
        return;
    BrowserSurfaceRegistry *registry = BrowserSurfaceRegistry::forEngine(engine);
    if (command == QLatin1String("focusAddressBar")) {
        registry->focusAddressBar(surfaceId);
        return;
    }
    // A surface whose page was never made has no history to move through.
    if (registry->hasWebView(surfaceId))
        QMetaObject::invokeMethod(registry->webView(surfaceId), command.toLatin1().constData());
}

// --- Key commands ----------------------------------------------------------

bool WindowActions::handleKeyboardShortcutCommand(const KeyboardShortcutCommand &command) {
    switch (command.kind) {
    case KeyboardShortcutCommand::Kind::shortcut:
        // Browser back and forward share their keys with the window's history
        // steps: without a browser surface to move, the key goes on to those.
        if ((command.action == ShortcutAction::browserBack || command.action == ShortcutAction::browserForward) &&
            !focusedBrowserSurfaceId())
            return false;
        performShortcutAction(command.action);
        return true;
    case KeyboardShortcutCommand::Kind::numbered:
        if (command.action == ShortcutAction::selectWorkspaceByNumber)
            switchToTabIndex(command.digit - 1);
        else if (command.action == ShortcutAction::selectSurfaceByNumber)
            if (TerminalWorkspace *workspace = currentTerminalWorkspace())
                workspace->focusSurfaceAtIndex(command.digit - 1);
        return true;
    case KeyboardShortcutCommand::Kind::palette:
        if (command.paletteAction)
            performPaletteAction(*command.paletteAction, {});
        return true;
    case KeyboardShortcutCommand::Kind::quit:
        if (!m_services.quit)
            return false;
        CategoryLogger::ui().log(LogLevel::info, "Quit from the keyboard");
        m_services.quit();
        return true;
    }
    return false;
}

void WindowActions::performShortcutAction(ShortcutAction action) {
    using A = ShortcutAction;
    const bool home = destination().kind() == Kind::home;
    switch (action) {
    case A::commandPalette:
        if (!home)
            presentCommandPalette({});
        return;
    case A::commandPaletteCommandMode:
        if (!home)
            presentCommandPalette(QStringLiteral(">"));
        return;
    case A::commandPaletteAskAI:
        if (!home)
            presentCommandPalette(QStringLiteral("?"));
        return;
    case A::newTerminal: newTerminal(); return;
    case A::reopenClosedTab:
        toast(QStringLiteral("Tabs"), QStringLiteral("Reopen closed tab is not available yet."));
        return;
    case A::closeCurrentTab: closeCurrentTab(); return;
    case A::nextSidebarTab: selectAdjacentSidebarTab(1); return;
    case A::prevSidebarTab: selectAdjacentSidebarTab(-1); return;
    case A::selectWorkspaceByNumber:
    case A::selectSurfaceByNumber:
    case A::linearNavigationPrefix:
    case A::tmuxPrefix: return;
    case A::toggleDeveloperDebug: toggleDeveloperDebugPanel(); return;
    case A::toggleSidebar: toggleSidebar(); return;
    case A::splitRight:
        if (TerminalWorkspace *workspace = currentTerminalWorkspace())
            workspace->addSurface(WorkspaceSurfaceKind::terminal, WorkspaceSplitAxis::horizontal);
        else
            newTerminal();
        return;
    case A::splitDown:
        if (TerminalWorkspace *workspace = currentTerminalWorkspace())
            workspace->addSurface(WorkspaceSurfaceKind::terminal, WorkspaceSplitAxis::vertical);
        else
            newTerminal();
        return;
    case A::focusLeft:
    case A::focusUp:
    case A::prevSurface:
        if (TerminalWorkspace *workspace = currentTerminalWorkspace())
            workspace->focusAdjacentSurface(-1);
        return;
    case A::focusRight:
    case A::focusDown:
    case A::nextSurface:
        if (TerminalWorkspace *workspace = currentTerminalWorkspace())
            workspace->focusAdjacentSurface(1);
        return;
    case A::toggleSplitZoom:
        toast(QStringLiteral("Workspace"), QStringLiteral("Split zoom is not available yet."));
        return;
    case A::renameWorkspace:
        toast(QStringLiteral("Workspace"), QStringLiteral("Rename from keyboard is not available yet."));
        return;
    case A::renameSurface:
        if (TerminalWorkspace *workspace = currentTerminalWorkspace(); workspace && workspace->focusedSurfaceId())
            emit renameSurfaceRequested(destination().first(), workspace->focusedSurfaceId()->text());
        return;
    case A::jumpToUnread: jumpToLatestUnread(); return;
    case A::triggerFlash:
        if (m_services.surfaceNotifications)
            m_services.surfaceNotifications->flashFocusedPane(0.75);
        return;
    case A::showNotifications: showNotificationsSummary(); return;
    case A::toggleFullScreen:
        if (QWindow *window = QGuiApplication::focusWindow())
            window->setWindowStates(window->windowStates() ^ Qt::WindowFullScreen);
        return;
    case A::focusBrowserAddressBar: commandFocusedBrowser(QStringLiteral("focusAddressBar")); return;
    case A::browserBack: commandFocusedBrowser(QStringLiteral("goBack")); return;
    case A::browserForward: commandFocusedBrowser(QStringLiteral("goForward")); return;
    case A::browserReload:
        if (!commandFocusedBrowser(QStringLiteral("reload")))
            refreshCurrentView();
        return;
    case A::find: findInContext(); return;
    case A::findNext: toast(QStringLiteral("Find"), QStringLiteral("Find next is not available in this view.")); return;
    case A::findPrevious:
        toast(QStringLiteral("Find"), QStringLiteral("Find previous is not available in this view."));
        return;
    case A::hideFind:
    case A::globalSearch: setDestination(NavDestination(Kind::search)); return;
    case A::useSelectionForFind:
        toast(QStringLiteral("Find"), QStringLiteral("Use selection for find is not available in this view."));
        return;
    case A::openBrowser:
        if (TerminalWorkspace *workspace = currentTerminalWorkspace())
            workspace->addSurface(WorkspaceSurfaceKind::browser, WorkspaceSplitAxis::horizontal);
        else
            toast(QStringLiteral("Browser"),
                  QStringLiteral("Open a terminal workspace before adding a browser surface."));
        return;
    case A::refreshCurrentView: refreshCurrentView(); return;
    case A::cancelCurrentOperation: cancelCurrentOperation(); return;
    case A::showShortcutCheatSheet: showShortcutCheatSheet(); return;
    }
}

// --- Tabs and the sidebar ----------------------------------------------------

void WindowActions::newTerminal() {
    if (m_services.store)
        showTerminal(m_services.store->addTerminal({}, currentWorkingDirectory(), {}));
}

void WindowActions::openLocalFolderTab(const QString &path) {
    if (!m_services.store)
        return;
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

void WindowActions::openRunTabForRun(const RunSummary &run, const std::optional<QString> &nodeId) {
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
    setDestination(NavDestination::liveRun(runId, nodeId));
}

void WindowActions::openRunTab(const QString &runId, const std::optional<QString> &title,
                               const std::optional<QString> &preview, const std::optional<QString> &nodeId) {
    if (m_services.store)
        m_services.store->addRunTab(runId, title, preview);
    setDestination(NavDestination::liveRun(runId, nodeId));
}

bool WindowActions::isSidebarWorkspaceSelected(const SidebarEntry &entry) const {
    const NavDestination shown = destination();
    if (entry.kind == SidebarEntry::Kind::terminal)
        return shown.kind() == Kind::terminal && entry.terminalId && *entry.terminalId == shown.first();
    return shown.kind() == Kind::liveRun && entry.runId && *entry.runId == shown.first();
}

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
    int selected = 0;
    for (int i = 0; i < count; ++i) {
        if (isSidebarWorkspaceSelected(entries[std::size_t(i)])) {
            selected = i;
            break;
        }
    }
    navigateToSidebarWorkspace(entries[std::size_t((((selected + offset) % count) + count) % count)]);
}

void WindowActions::switchToTabIndex(int index) {
    if (!m_services.store)
        return;
    const auto entries = m_services.store->sidebarWorkspaces({});
    if (index >= 0 && index < int(entries.size()))
        navigateToSidebarWorkspace(entries[std::size_t(index)]);
}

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

void WindowActions::requestTerminalClose(const QString &terminalId) {
    const auto title = m_services.store ? m_services.store->terminalTitle(terminalId) : std::nullopt;
    if (m_services.content)
        m_services.content->setPendingTerminalClose(terminalId, title.value_or(terminalId));
}

void WindowActions::confirmTerminalClose() {
    ContentViewModel *content = m_services.content;
    if (!content || !content->hasPendingTerminalClose())
        return;
    const QString id = content->pendingTerminalCloseId();
    if (m_services.store)
        m_services.store->terminateTerminal(id);
    if (destination() == NavDestination::terminal(id))
        setDestination(NavDestination(Kind::home));
    content->setPendingTerminalClose(std::nullopt, {});
}

void WindowActions::clearPendingTerminalClose() {
    if (m_services.content)
        m_services.content->setPendingTerminalClose(std::nullopt, {});
}

void WindowActions::restartTerminalTab(const QString &terminalId) {
    if (!m_services.store || !m_services.store->restartTerminal(terminalId)) {
        toast(QStringLiteral("Restart"), QStringLiteral("This tab cannot be restarted."), QStringLiteral("warning"));
        return;
    }
    showTerminal(terminalId);
}

void WindowActions::handleTerminalProcessExited(const QString &terminalId) {
    if (m_services.store)
        m_services.store->terminateTerminal(terminalId);
    if (destination() == NavDestination::terminal(terminalId))
        setDestination(NavDestination(Kind::home));
    ContentViewModel *content = m_services.content;
    if (content && content->hasPendingTerminalClose() && content->pendingTerminalCloseId() == terminalId)
        content->setPendingTerminalClose(std::nullopt, {});
}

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

void WindowActions::findInContext() {
    const NavDestination shown = destination();
    if (shown.kind() == Kind::search)
        return;
    presentCommandPalette(shown.title().toLower() + u' ');
}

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
    [](QPointer<WindowActions> self, QuenlarkClient *client, QString runId) -> QCoro::Task<void> {
        auto result = co_await client->cancelRun(runId.toStdString());
        if (!self)
            co_return;
        if (result)
            self->toast(QStringLiteral("Runs"), QStringLiteral("Cancel requested for run ") + runId + u'.');
        else
            self->toast(QStringLiteral("Runs"), QString::fromStdString(result.error().description()),
                        QStringLiteral("warning"));
    }(self, client, runId);
}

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
        const auto &workspaces = notifications.surfaceWorkspaceIds();
        const auto owner = workspaces.find(*surface);
        if (owner == workspaces.end() || !m_services.store)
            return noUnread();
        // The tab of that workspace among this window's tabs.
        std::optional<QString> terminalId;
        for (const auto &entry : m_services.store->sidebarWorkspaces({}))
            if (entry.terminalId && WorkspaceID::fromString(*entry.terminalId).text() == owner->second)
                terminalId = entry.terminalId;
        if (!terminalId)
            return noUnread();
        showTerminal(*terminalId);
        workspace = m_services.store->terminalWorkspace(*terminalId);
    }
    if (workspace)
        workspace->focusSurface(SurfaceID::fromString(*surface));
}

void WindowActions::showNotificationsSummary() {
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
    QList<QUrl> files;
    for (const QUrl &url : urls)
        if (url.isLocalFile())
            files << url;
    if (files.isEmpty())
        return false;
    for (const QUrl &url : files)
        QMetaObject::invokeMethod(
            this, [this, url] { openMarkdownFile(url); }, Qt::QueuedConnection);
    return true;
}

void WindowActions::handleQuenlarkActionNotification(const QuenlarkAction &action) {
    if (action.sessionKind)
        openSessionKind(*action.sessionKind);
}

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
