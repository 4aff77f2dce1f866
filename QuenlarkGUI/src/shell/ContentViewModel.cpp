#include "shell/ContentViewModel.h"

#include "shell/AppServices.h"

#include "commands/KeyboardShortcutSettings.h"
#include "commands/ShortcutKeyMap.h"
#include "diagnostics/DeveloperDebugPanelModel.h"
#include "foundation/AppSettings.h"
#include "foundation/CategoryLogger.h"
#include "foundation/ViewLifecycleLogger.h"
#include "gateway/QuenlarkClient.h"
#include "notifications/AppNotifications.h"
#include "palette/CommandPaletteController.h"
#include "remote/RemoteModeRelay.h"
#include "remote/RemoteModeStatus.h"
#include "shell/PaletteData.h"
#include "shell/QuickLaunchController.h"
#include "shell/RemoteProviderSync.h"
#include "shell/SessionStoreTabs.h"
#include "shell/ShortcutButtons.h"
#include "shell/SidebarViewModel.h"
#include "shell/WindowActions.h"

#include "runs/RunSnapshotsViewModel.h"
#include "runs/RunsScreens.h"
#include "shell/VersionWarning.h"
#include "shell/WindowSessionStore.h"
#include "workspaces/SessionStore.h"
#include "workspaces/TerminalWorkspaceToolbar.h"

#include <QCoreApplication>
#include <QDesktopServices>
#include <QQmlEngine>

#include <algorithm>

namespace Quenlark {

namespace {

// The hidden buttons of the window, top to bottom: the buttons of the
// window's action table, then in UI-test mode one per screen.
std::vector<ShortcutButtons::Button> windowShortcutButtons(ContentViewModel &content, WindowActions &actions,
                                                           AppServices &services, const DetailRoutes &routes) {
    KeyboardShortcutSettings &shortcuts = services.shortcuts();
    const bool developerTools = services.settings().developerToolsEnabled();
    using Button = ShortcutButtons::Button;
    QPointer<WindowActions> act(&actions);
    QPointer<ContentViewModel> window(&content);
    std::vector<Button> rows;
    for (const WindowActions::ActionRow &row : WindowActions::actionTable()) {
        if (!row.buttonTitle || (row.developerToolsOnly && !developerTools))
            continue;
        const StoredShortcut binding = row.action ? shortcuts.shortcut(*row.action) : row.binding();
        const QString title = QString::fromLatin1(row.buttonTitle);
        const QString name = QString::fromLatin1(row.buttonName);
        std::function<bool()> enabled;
        if (row.enabled)
            enabled = [act, test = row.enabled] { return act && test(*act); };
        if (row.performNumbered) {
            for (int n = 1; n <= 9; ++n)
                rows.push_back({title.arg(n), name.arg(n), numberedShortcutKeySequence(binding, n), enabled,
                                [act, perform = row.performNumbered, n] {
                                    if (act)
                                        perform(*act, n);
                                }});
            continue;
        }
        rows.push_back({title, name, shortcutKeySequence(binding), enabled,
                        [act, press = row.pressButton ? row.pressButton : row.perform] {
                            if (act && press)
                                press(*act);
                        }});
    }
    if (services.modes().uiTesting) {
        // One per screen that names its button, then the terminal's.
        auto targets = routes.testButtons();
        targets.emplace_back(QStringLiteral("Terminal"), NavDestination::terminal(QStringLiteral("default")));
        // The terminal button shows the front terminal tab, as the palette does.
        for (const auto &[label, target] : targets)
            rows.push_back({label, QStringLiteral("nav.") + QString(label).remove(u' '), QString(), nullptr,
                            [window, act, target] {
                                if (act && target.kind() == NavDestination::Kind::terminal)
                                    act->navigateFromPalette(target);
                                else if (window)
                                    window->setDestination(target);
                            }});
    }
    return rows;
}

} // namespace

ContentViewModel::ContentViewModel(AppServices &services, QString workspacePath, NavDestination initialDestination,
                                   QuenlarkClient *client, QObject *parent)
    : QObject(parent), m_services(services), m_routes(services.modes()), m_workspacePath(std::move(workspacePath)),
      m_client(client), m_sessionStore(std::make_shared<SessionStore>(
                            m_workspacePath.isEmpty() ? std::nullopt : std::optional<QString>(m_workspacePath),
                            SessionStore::Dependencies{.workspaces = services.workspaceServices()})),
      m_bootstrap(new BootstrapStage(services.log(), this)),
      m_keyboard(new WindowKeyboardLayer(services.shortcuts(), services.settings(), services.notifications(), this)),
      m_store(new SessionStoreTabs(m_sessionStore, this)), m_quickLaunch(new QuickLaunchController(client, this)),
      m_destination(std::move(initialDestination)) {
    // Held by this model, never by QML.
    QQmlEngine::setObjectOwnership(m_sessionStore.get(), QQmlEngine::CppOwnership);
    m_keyboard->setContent(this);
    WindowActions::Services actions;
    actions.content = this;
    actions.store = m_store;
    actions.client = client;
    actions.notifications = &m_keyboard->notifications();
    actions.settings = &m_services.settings();
    actions.surfaceNotifications = m_services.terminal().notifications;
    actions.actionCenter = &m_services.actionCenter();
    actions.palette = m_keyboard->palette();
    actions.paletteData = m_keyboard->paletteData();
    actions.quickLaunch = m_quickLaunch;
    // A run launched from the quick-launch sheet shows live.
    connect(m_quickLaunch, &QuickLaunchController::runLaunched, this,
            [this](const QString &runId) { openLiveRun(runId); });
    actions.openExternally = [](const QUrl &url) { return QDesktopServices::openUrl(url); };
    actions.revealFolder = [](const QString &folder) { QDesktopServices::openUrl(QUrl::fromLocalFile(folder)); };
    actions.quit = [] { QCoreApplication::quit(); };
    actions.toggleShortcutCheatSheet = [keyboard = QPointer(m_keyboard)] {
        if (keyboard)
            keyboard->toggleCheatSheet();
    };
    m_actions = new WindowActions(std::move(actions), this);
    m_keyboard->setActions(m_actions);
    connect(m_bootstrap, &BootstrapStage::ready, this, &ContentViewModel::uiTestOpenTreeOnLaunch);
    // The run and approval toasts follow the first window whose engine is ready.
    connect(m_bootstrap, &BootstrapStage::ready, this, [this] { m_services.startRunMonitoring(this->client()); });
    m_shortcutButtons =
        new ShortcutButtons([this] { return windowShortcutButtons(*this, *m_actions, m_services, m_routes); },
                            m_services.modes().uiTesting, this);
    connect(&m_services.shortcuts(), &KeyboardShortcutSettings::revisionChanged, m_shortcutButtons,
            &ShortcutButtons::rebuild);
    connect(&m_services.settings(), &AppSettings::developerToolsEnabledChanged, m_shortcutButtons,
            &ShortcutButtons::rebuild);
    m_sidebar = new SidebarViewModel(this, m_store, m_actions, m_services.settings(), this);
    connect(this, &ContentViewModel::developerDebugPanelVisibleChanged, this,
            &ContentViewModel::updateDeveloperDebugPanel);
    connect(&m_services.settings(), &AppSettings::developerToolsEnabledChanged, this,
            &ContentViewModel::updateDeveloperDebugPanel);
    m_remote = new RemoteModeStatus(this);
    m_remoteRelay = new RemoteModeRelay(this);
    m_remoteRelay->setTarget(m_remote);
    m_sidebar->setRemoteMode(m_remote);
    m_remoteSync = new RemoteProviderSync(client, m_remote, {}, this);
    followSessionStore();
    m_operator = new WindowOperator(m_services.settings(), client, m_workspacePath,
                                    {.store = [this] { return m_sessionStore.get(); },
                                     .destination = [this] { return m_destination; },
                                     .navigate = [this](const NavDestination &target) { setDestination(target); }},
                                    this);
    connect(this, &ContentViewModel::destinationChanged, m_operator, &WindowOperator::destinationChanged);
    if (client) {
        connect(client, &QuenlarkClient::orchestratorVersionChanged, this, &ContentViewModel::versionWarningChanged);
        connect(client, &QuenlarkClient::orchestratorVersionMeetsMinimumChanged, this,
                &ContentViewModel::versionWarningChanged);
    }
    rebuildScreenModel();
}

void ContentViewModel::setRemoteMode(RemoteModeStatus *remote) {
    if (!remote || remote == m_remote)
        return;
    if (m_remote && m_remote->parent() == this)
        m_remote->deleteLater();
    m_remote = remote;
    m_sidebar->setRemoteMode(remote);
    m_remoteRelay->setTarget(remote);
    delete m_remoteSync;
    m_remoteSync = new RemoteProviderSync(client(), remote, {}, this);
}

void ContentViewModel::rebuildScreenModel() {
    if (m_screenModel)
        m_screenModel->deleteLater();
    m_screenModel = m_routes.makeModel(*this, m_destination);
}

void ContentViewModel::updateDeveloperDebugPanel() {
    const bool shown = m_developerDebugPanelVisible && m_services.settings().developerToolsEnabled() && client();
    if (shown == !m_developerDebugPanel.isNull())
        return;
    if (m_developerDebugPanel) {
        // A panel on screen leaves with its own transition: it goes once its view has.
        auto *leaving = qobject_cast<DeveloperDebugPanelModel *>(m_developerDebugPanel.data());
        if (leaving && leaving->isOnScreen())
            connect(leaving, &DeveloperDebugPanelModel::leftScreen, leaving, &QObject::deleteLater);
        else
            m_developerDebugPanel->deleteLater();
        m_developerDebugPanel.clear();
    } else {
        auto *panel = new DeveloperDebugPanelModel(m_services.telemetry(), m_services.log(), m_sessionStore.get(),
                                                   *client(), m_destination, this);
        QPointer<ContentViewModel> window(this);
        panel->setOnClose([window] {
            if (window)
                window->setDeveloperDebugPanelVisible(false);
        });
        panel->setOnOpenLogs([window] {
            if (window)
                window->navigate(QStringLiteral("logs"));
        });
        connect(this, &ContentViewModel::destinationChanged, panel,
                [this, panel] { panel->setDestination(m_destination); });
        m_developerDebugPanel = panel;
    }
    emit developerDebugPanelChanged();
}

void ContentViewModel::showRunSnapshots(const QString &runId) {
    m_runSnapshotsRunId = runId;
    if (m_runSnapshotsSheet)
        m_runSnapshotsSheet->deleteLater();
    m_runSnapshotsSheet = makeRunSnapshotsSheet(*this, runId);
    emit runSnapshotsSheetChanged();
}

void ContentViewModel::closeRunSnapshots() {
    m_runSnapshotsRunId.reset();
    if (!m_runSnapshotsSheet)
        return;
    m_runSnapshotsSheet->deleteLater();
    m_runSnapshotsSheet.clear();
    emit runSnapshotsSheetChanged();
}

QObject *ContentViewModel::makeHomePalette() {
    auto *palette = new CommandPaletteViewModel(true, this);
    QPointer<CommandPaletteController> controller(m_keyboard->palette());
    palette->setItemsProvider([controller](const std::string &text) {
        return controller ? controller->items(text) : std::vector<CommandPaletteItem>{};
    });
    palette->setExecuteHandler([controller](const CommandPaletteItem &item, const QString &typed) {
        if (controller)
            controller->execute(item, typed);
    });
    palette->setDismissHandler([] {});
    palette->setInitialQuery(QString());
    connect(m_keyboard->paletteData(), &PaletteData::changed, palette, &CommandPaletteViewModel::itemsRevisionChanged);
    return palette;
}

void ContentViewModel::uiTestOpenTreeOnLaunch() {
    if (!m_services.modes().uiTesting || !m_services.modes().uiTest.openTreeOnLaunch)
        return;
    openLiveRun(QStringLiteral("ui-run-active-001"));
}

void ContentViewModel::screenAppeared(const QString &lifecycleName) {
    if (!lifecycleName.isEmpty())
        ViewLifecycleLogger(lifecycleName).appeared();
}

void ContentViewModel::screenDisappeared(const QString &lifecycleName) {
    if (!lifecycleName.isEmpty())
        ViewLifecycleLogger(lifecycleName).disappeared();
}

void ContentViewModel::setSessionStore(std::shared_ptr<SessionStore> store) {
    if (!store || store == m_sessionStore)
        return;
    m_sessionStore = std::move(store);
    WindowTabs *previous = m_store;
    m_store = new SessionStoreTabs(m_sessionStore, this);
    m_actions->setStore(m_store);
    m_sidebar->setStore(m_store);
    m_operator->storeChanged();
    previous->deleteLater();
    followSessionStore();
    updateActiveTerminal();
}

void ContentViewModel::followSessionStore() {
    // A tab closed elsewhere (another window of the folder) leaves the layer.
    connect(m_sessionStore.get(), &SessionStore::tabsChanged, this, [this] {
        if (!m_activeTerminalId.isEmpty())
            updateActiveTerminal();
    });
}

void ContentViewModel::openMarkdownFile(const QUrl &file) { m_actions->openMarkdownFile(file); }

void ContentViewModel::windowDidDisappear() { m_keyboard->setWindow(nullptr); }

QuenlarkClient *ContentViewModel::client() const { return static_cast<QuenlarkClient *>(m_client.data()); }

QUrl ContentViewModel::screenSource() const { return m_routes.source(m_destination.kind(), m_screenModel); }

QString ContentViewModel::detailIdentity() const {
    const auto key = m_routes.identityKey(m_destination, {m_workflowsInitialID, m_changesInitialID});
    // Screens without a key keep their state while the case stays the same.
    return m_destination.caseName() + u'|' + key.value_or(QString()) + u'|' + QString::number(m_detailRefreshNonce);
}

QString ContentViewModel::screenObjectName() const { return m_routes.objectName(m_destination); }

QString ContentViewModel::screenLifecycleName() const { return m_routes.lifecycleName(m_destination.kind()); }

AppSettings &ContentViewModel::appSettings() { return m_services.settings(); }

RemoteModeStatus *ContentViewModel::remoteMode() const { return m_remoteRelay; }

void ContentViewModel::performShortcutAction(ShortcutAction action) { m_actions->performShortcutAction(action); }

KeyboardShortcutSettings &ContentViewModel::shortcutSettings() { return m_services.shortcuts(); }

AppNotifications &ContentViewModel::appNotifications() { return m_services.notifications(); }

TerminalServices ContentViewModel::terminalServices() { return m_services.terminal(); }

FileLogWriter &ContentViewModel::logFile() { return m_services.log(); }

LiveRunSessionRegistry &ContentViewModel::liveRunSessions() { return m_services.liveRuns(); }

bool ContentViewModel::uiTesting() const { return m_services.modes().uiTesting; }

void ContentViewModel::openRunTabForRun(const RunSummary &run, const std::optional<QString> &nodeId) {
    m_actions->openRunTabForRun(run, nodeId);
}

void ContentViewModel::openRunTab(const QString &runId, const std::optional<QString> &title,
                                  const std::optional<QString> &preview, const std::optional<QString> &nodeId) {
    m_actions->openRunTab(runId, title, preview, nodeId);
}

void ContentViewModel::openTerminalCommandTab(const QString &binary, const QString &workingDirectory,
                                              const QString &name) {
    m_actions->openTerminalCommandTab(binary, workingDirectory, name);
}

void ContentViewModel::syncRunTabs(const std::vector<RunSummary> &runs) {
    if (m_store)
        m_store->syncRunTabs(runs);
}

void ContentViewModel::updateRunTab(const RunSummary &run) {
    if (m_store)
        m_store->updateRunTab(run);
}

void ContentViewModel::updateIdentity(const QString &before) {
    if (detailIdentity() == before)
        return;
    rebuildScreenModel();
    emit detailIdentityChanged();
}

void ContentViewModel::setDestination(const NavDestination &destination) {
    if (destination == m_destination) {
        // A history step onto the shown destination still ends the step.
        m_history.recordNavigation(destination);
        return;
    }
    const QString before = detailIdentity();
    m_destination = destination;
    LogMetadata where{{"destination", destination.caseName().toStdString()}};
    if (!destination.first().isEmpty())
        where.emplace("id", destination.first().toStdString());
    CategoryLogger::ui().log(LogLevel::debug, "Navigate to " + destination.title().toStdString(), where);
    m_history.recordNavigation(destination);
    emit destinationChanged();
    emit versionWarningChanged();
    updateIdentity(before);
    // After the screen is rebuilt: leaving the terminal layer shows the new screen with its model.
    updateActiveTerminal();
    emit historyChanged();
}

void ContentViewModel::setSidebarVisible(bool visible) {
    if (m_sidebarVisible == visible)
        return;
    m_sidebarVisible = visible;
    emit sidebarVisibleChanged();
}

void ContentViewModel::setDeveloperDebugPanelVisible(bool visible) {
    if (m_developerDebugPanelVisible == visible)
        return;
    m_developerDebugPanelVisible = visible;
    emit developerDebugPanelVisibleChanged();
}

void ContentViewModel::setPendingTerminalClose(const std::optional<QString> &terminalId, const QString &title) {
    if (m_pendingTerminalCloseId == terminalId && m_pendingTerminalCloseTitle == title)
        return;
    m_pendingTerminalCloseId = terminalId;
    m_pendingTerminalCloseTitle = title;
    emit pendingTerminalCloseChanged();
}

void ContentViewModel::setWorkflowsInitialID(const std::optional<QString> &id) {
    if (m_workflowsInitialID == id)
        return;
    const QString before = detailIdentity();
    m_workflowsInitialID = id;
    updateIdentity(before);
}

void ContentViewModel::setChangesInitialID(const std::optional<QString> &id) {
    if (m_changesInitialID == id)
        return;
    const QString before = detailIdentity();
    m_changesInitialID = id;
    updateIdentity(before);
}

bool ContentViewModel::navigate(const QString &caseName) {
    const auto destination = NavDestination::fromCaseName(caseName);
    if (!destination)
        return false;
    setDestination(*destination);
    return true;
}

void ContentViewModel::openTerminal(const QString &terminalId) { setDestination(NavDestination::terminal(terminalId)); }

void ContentViewModel::openTerminalCommand(const QString &binary, const QString &workingDirectory,
                                           const QString &name) {
    setDestination(NavDestination::terminalCommand(binary, workingDirectory, name));
}

void ContentViewModel::openLiveRun(const QString &runId, const QString &nodeId) {
    setDestination(NavDestination::liveRun(runId, nodeId.isEmpty() ? std::nullopt : std::optional(nodeId)));
}

void ContentViewModel::openRunInspect(const QString &runId, const QString &workflowName) {
    setDestination(
        NavDestination::runInspect(runId, workflowName.isEmpty() ? std::nullopt : std::optional(workflowName)));
}

QString ContentViewModel::backToolTip() const {
    return QStringLiteral("Back (") +
           QString::fromStdString(m_services.shortcuts().keyMap().historyStepText(HistoryStep::back)) + u')';
}

QString ContentViewModel::forwardToolTip() const {
    return QStringLiteral("Forward (") +
           QString::fromStdString(m_services.shortcuts().keyMap().historyStepText(HistoryStep::forward)) + u')';
}

void ContentViewModel::goBack() {
    if (const auto destination = m_history.goBack())
        setDestination(*destination);
    emit historyChanged();
}

void ContentViewModel::goForward() {
    if (const auto destination = m_history.goForward())
        setDestination(*destination);
    emit historyChanged();
}

void ContentViewModel::refreshDetail() {
    ++m_detailRefreshNonce;
    rebuildScreenModel();
    emit detailIdentityChanged();
}

void ContentViewModel::startBootstrap() { m_bootstrap->start(client()); }

ToolbarWorkspace *ContentViewModel::toolbarWorkspace() const { return m_toolbarWorkspace.data(); }

void ContentViewModel::updateActiveTerminal() {
    QString id;
    TerminalWorkspace *workspace = nullptr;
    if (m_sessionStore && m_destination.kind() == NavDestination::Kind::terminal) {
        const QString wanted = m_destination.first();
        const auto &tabs = m_sessionStore->terminalTabs();
        if (std::any_of(tabs.begin(), tabs.end(), [&](const auto &tab) { return tab.terminalId == wanted; })) {
            id = wanted;
            workspace = m_sessionStore->liveWorkspace(wanted);
            if (!workspace)
                workspace = m_sessionStore->ensureTerminalWorkspace(wanted);
        }
    }
    const TerminalWorkspace *shown = m_toolbarWorkspace ? m_toolbarWorkspace->workspace() : nullptr;
    if (id == m_activeTerminalId && shown == workspace)
        return;
    m_activeTerminalId = id;
    if (m_toolbarWorkspace)
        m_toolbarWorkspace->deleteLater();
    m_toolbarWorkspace = workspace ? new TerminalWorkspaceToolbar(workspace, this) : nullptr;
    emit activeTerminalChanged();
}

bool ContentViewModel::showVersionWarning() const {
    const QuenlarkClient *engine = client();
    if (!engine)
        return false;
    return shouldShowVersionWarning(m_versionWarningAllowed && versionWarningShownOn(m_destination.kind()),
                                    engine->orchestratorVersion(), engine->orchestratorVersionMeetsMinimum());
}

QString ContentViewModel::installedVersion() const {
    const QuenlarkClient *engine = client();
    if (!engine || !engine->orchestratorVersion())
        return {};
    return QString::fromStdString(*engine->orchestratorVersion());
}

QString ContentViewModel::requiredVersion() const { return QString::fromLatin1(requiredEngineVersion); }

QString ContentViewModel::versionWarningText() const {
    return Quenlark::versionWarningText(installedVersion(), requiredVersion());
}

void ContentViewModel::setVersionWarningAllowed(bool allowed) {
    if (m_versionWarningAllowed == allowed)
        return;
    m_versionWarningAllowed = allowed;
    emit versionWarningChanged();
}

} // namespace Quenlark
