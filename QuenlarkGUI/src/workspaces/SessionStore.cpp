#include "workspaces/SessionStore.h"

#include "workspaces/AgentSessionWatchers.h"
#include "workspaces/TerminalCommandLines.h"

#include "devtools/LiveRunSessionRegistry.h"
#include "foundation/AppSettings.h"
#include "foundation/AppStateNotifications.h"
#include "foundation/CategoryLogger.h"
#include "process/LoginShellEnvironment.h"
#include "process/WorkspacePaths.h"
#include "terminal/SessionController.h"
#include "terminal/SurfaceNotificationStore.h"

#include <QCoreApplication>

#include <algorithm>
#include <iterator>
#include <unordered_map>

namespace Quenlark {

namespace {

std::optional<QString> nonEmpty(const QString &text) {
    return text.isEmpty() ? std::nullopt : std::optional<QString>(text);
}

std::map<QString, std::weak_ptr<SessionStore>> &storesByFolder() {
    static std::map<QString, std::weak_ptr<SessionStore>> stores;
    return stores;
}

} // namespace

SessionStore::SessionStore(const std::optional<QString> &workspacePath, Dependencies dependencies, QObject *parent)
    : QObject(parent), m_deps(std::move(dependencies)) {
    m_workingDirectory = QString::fromStdString(
        resolveWorkspacePath(workspacePath ? std::optional<std::string>(workspacePath->toStdString()) : std::nullopt));
    m_persistence = std::make_unique<SessionTabPersistence>(
        SessionTabPersistence::Settings{m_deps.storage, m_workingDirectory.toStdString(),
                                        SessionTabPersistence::disabledBy(m_deps.environment), m_deps.saveDelay,
                                        m_deps.maxSaveDelay, m_deps.onWrite},
        [this] { return writePersistedSessions(m_runTabs, m_terminalTabs); });
    m_agentWatchers = std::make_unique<AgentSessionWatchers>(
        [this](const QString &terminalId, const QString &sessionId) { recordAgentSession(terminalId, sessionId); });
    TerminalDaemonSessions::Hooks hooks;
    hooks.liveWorkspace = [this](const QString &terminalId) { return liveWorkspace(terminalId); };
    hooks.shell = [this] { return resolvedShell(); };
    hooks.ready = [this](const QString &terminalId, const QString &sessionId) {
        recordNativeSession(terminalId, sessionId, false);
    };
    hooks.failed = [this](const QString &terminalId, bool keepSessionId) {
        recordNativeSession(terminalId, std::nullopt, keepSessionId);
    };
    hooks.surfaceGone = [this] { m_persistence->scheduleSave(); };
    m_daemonSessions = new TerminalDaemonSessions(sessionController(), std::move(hooks), this);
    m_lists = new SessionTabLists(
        [this] {
            return SessionTabLists::Contents{m_terminalTabs, m_runTabs, sidebarWorkspaces(m_sidebarQuery),
                                             m_workingDirectory};
        },
        this);

    loadPersistedSessions();
    m_lists->refresh();
    // Unread marks show in the sidebar's rows.
    connect(m_deps.workspaces.terminal.notifications, &SurfaceNotificationStore::changed, m_lists,
            &SessionTabLists::queueRefresh);
    if (auto *app = QCoreApplication::instance())
        connect(app, &QCoreApplication::aboutToQuit, this, &SessionStore::saveOnQuit);
    // Session titles follow the application's saved state (the recent workspaces).
    if (m_deps.appState)
        m_stateChangedObserver = connect(m_deps.appState, &AppStateNotifications::stateChanged, this,
                                         &SessionStore::refreshSessionTitles, Qt::QueuedConnection);
}

SessionStore::~SessionStore() {
    for (auto &[id, workspace] : m_terminalWorkspaces)
        workspace->setChangeDelegate(nullptr);
    // Watchers call back on the main thread through this store; stop them first.
    m_agentWatchers.reset();
    // Sessions created for answers still held back would run unseen.
    delete m_daemonSessions;
    m_daemonSessions = nullptr;
}

std::shared_ptr<SessionStore> SessionStore::sharedStore(const std::optional<QString> &workspacePath,
                                                        const std::function<Dependencies()> &makeDependencies) {
    const QString key = QString::fromStdString(
        resolveWorkspacePath(workspacePath ? std::optional<std::string>(workspacePath->toStdString()) : std::nullopt));
    auto &stores = storesByFolder();
    if (auto found = stores.find(key); found != stores.end())
        if (auto store = found->second.lock())
            return store;
    auto store = std::make_shared<SessionStore>(key, makeDependencies());
    stores[key] = store;
    return store;
}

TimePointMs SessionStore::now() const { return m_deps.clock ? m_deps.clock() : timePointNow(); }

SessionController &SessionStore::sessionController() const {
    return m_deps.sessionController ? *m_deps.sessionController : *m_deps.workspaces.terminal.sessions;
}

Session *SessionStore::session(const QString &tabId) const {
    const auto found = m_sessions.find(tabId);
    return found == m_sessions.end() ? nullptr : found->second;
}

std::optional<std::size_t> SessionStore::recordIndex(const QString &terminalId) const {
    for (std::size_t i = 0; i < m_terminalTabs.size(); ++i)
        if (m_terminalTabs[i].terminalId == terminalId)
            return i;
    return std::nullopt;
}

TerminalWorkspaceRecord *SessionStore::record(const QString &terminalId) {
    const auto index = recordIndex(terminalId);
    return index ? &m_terminalTabs[*index] : nullptr;
}

const TerminalWorkspaceRecord *SessionStore::record(const QString &terminalId) const {
    const auto index = recordIndex(terminalId);
    return index ? &m_terminalTabs[*index] : nullptr;
}

Session *SessionStore::makeSession(const QString &tabId, Session::Kind kind) {
    removeSession(tabId);
    auto *session = new Session(kind, m_workingDirectory, tabId, this);
    m_sessions[tabId] = session;
    return session;
}

void SessionStore::removeSession(const QString &tabId) {
    if (auto found = m_sessions.find(tabId); found != m_sessions.end()) {
        found->second->deleteLater();
        m_sessions.erase(found);
    }
}

void SessionStore::registerWindow(const WorkspaceID &workspaceId, const std::optional<WindowID> &windowId) {
    if (windowId) {
        m_workspaceWindowIds.insert_or_assign(workspaceId, *windowId);
        return;
    }
    m_workspaceWindowIds.try_emplace(workspaceId, m_windowID);
}

std::optional<QString> SessionStore::trimmedOrNone(const std::optional<QString> &text) {
    if (!text)
        return std::nullopt;
    QString value = text->trimmed();
    if (value.isEmpty())
        return std::nullopt;
    return value;
}

void SessionStore::saveOnQuit() {
    for (auto &[id, workspace] : m_terminalWorkspaces)
        workspace->settleSurfaceStarts();
    saveNow();
}

void SessionStore::refreshSessionTitles() {
    for (auto &[id, session] : m_sessions)
        session->setTitle(Session::defaultTitle(session->kind(), session->targetID()));
}

void SessionStore::listsChanged() {
    m_lists->queueRefresh();
    emit tabsChanged();
    m_persistence->scheduleSave();
}

void SessionStore::setSidebarQuery(const QString &query) {
    if (query == m_sidebarQuery)
        return;
    m_sidebarQuery = query;
    emit sidebarQueryChanged();
    m_lists->refresh();
}

// Run tabs -------------------------------------------------------------------

QString SessionStore::addRunTab(const QString &runId, const std::optional<QString> &title,
                                const std::optional<QString> &preview) {
    RunWorkspace tab = openRunTab(runId, title, preview, now());
    std::erase_if(m_runTabs, [&runId](const RunWorkspace &t) { return t.runId == runId; });
    m_runTabs.insert(m_runTabs.begin(), std::move(tab));
    listsChanged();
    return runId;
}

RunWorkspace SessionStore::openRunTab(const QString &runId, const std::optional<QString> &title,
                                      const std::optional<QString> &preview, TimePointMs time) {
    registerWindow(workspaceIdFor(runId));
    makeSession(runId, Session::Kind::runInspect);
    if (!runId.isEmpty() && m_deps.liveRuns)
        m_deps.liveRuns->pinnedRunTabs.insert(runId.toStdString());
    return RunWorkspace{runId, runTabTitle(title, runId),
                        trimmedOrNone(preview).value_or(QStringLiteral("Workflow run")), time, time};
}

void SessionStore::closeRunTab(const QString &runId) {
    std::erase_if(m_runTabs, [&runId](const RunWorkspace &t) { return t.runId == runId; });
    removeSession(runId);
    m_workspaceWindowIds.erase(workspaceIdFor(runId));
    if (m_deps.liveRuns)
        m_deps.liveRuns->closeSession(runId.toStdString());
    listsChanged();
}

void SessionStore::syncRunTabs(const std::vector<RunSummary> &runs) {
    // One pass over the list with the tabs looked up by id, and one change
    // at its end: a project with thousands of runs, a thousand of them
    // active, must not rebuild the sidebar once per tab.
    bool changed = false;
    const TimePointMs time = now();
    const std::int64_t nowMs = time.time_since_epoch().count();
    // Looked up by the runs' own ids: most of a long list has no tab, and
    // its ids are not made into texts of the tabs' kind only to be missed.
    std::unordered_map<std::string, std::size_t> tabIndex;
    tabIndex.reserve(m_runTabs.size());
    for (std::size_t i = 0; i < m_runTabs.size(); ++i)
        tabIndex.try_emplace(m_runTabs[i].runId.toStdString(), i);
    // Tabs opened by this pass, in list order, and where each one is.
    std::vector<RunWorkspace> opened;
    std::unordered_map<std::string, std::size_t> openedIndex;
    for (const auto &run : runs) {
        RunWorkspace *tab = nullptr;
        if (const auto found = tabIndex.find(run.runId); found != tabIndex.end())
            tab = &m_runTabs[found->second];
        else if (const auto again = openedIndex.find(run.runId); again != openedIndex.end())
            tab = &opened[again->second];
        if (!tab && !runStatusOpensTab(run.status))
            continue; // most of a long list: finished runs without a tab
        const QString runId = QString::fromStdString(run.runId);
        const std::optional<QString> workflow =
            run.workflowName ? std::optional<QString>(QString::fromStdString(*run.workflowName)) : std::nullopt;
        if (tab) {
            // Refreshed whether or not the texts differ; the dates and place stay.
            tab->title = runTabTitle(workflow, runId);
            tab->preview = runTabPreview(run, nowMs);
            changed = true;
        } else {
            openedIndex.emplace(run.runId, opened.size());
            opened.push_back(openRunTab(runId, workflow, runTabPreview(run, nowMs), time));
            changed = true;
        }
    }
    // Each new tab goes to the front, as opening them one by one would put them.
    m_runTabs.insert(m_runTabs.begin(), std::make_move_iterator(opened.rbegin()),
                     std::make_move_iterator(opened.rend()));
    if (changed)
        listsChanged();
}

void SessionStore::updateRunTab(const RunSummary &run) {
    const QString runId = QString::fromStdString(run.runId);
    auto tab = std::ranges::find_if(m_runTabs, [&runId](const RunWorkspace &t) { return t.runId == runId; });
    if (tab == m_runTabs.end())
        return;
    const QString title = runTabTitle(
        run.workflowName ? std::optional<QString>(QString::fromStdString(*run.workflowName)) : std::nullopt, runId);
    const QString preview = runTabPreview(run, now().time_since_epoch().count());
    if (title == tab->title && preview == tab->preview)
        return;
    tab->title = title;
    tab->preview = preview;
    listsChanged();
}

std::vector<SidebarWorkspace> SessionStore::sidebarWorkspaces(const QString &query) const {
    const SidebarNow time(now());
    std::vector<SidebarWorkspace> rows;
    rows.reserve(m_runTabs.size() + m_terminalTabs.size());
    for (const auto &tab : m_runTabs)
        rows.push_back(sidebarRunRow(tab, time));
    const auto &notifications = *m_deps.workspaces.terminal.notifications;
    for (const auto &r : m_terminalTabs) {
        SidebarTerminalFacts facts{r.terminalId,
                                   r.title,
                                   r.preview,
                                   r.timestamp,
                                   r.createdAt,
                                   r.isPinned,
                                   notifications.workspaceHasUnread(workspaceIdFor(r.terminalId).text()),
                                   terminalWorkingDirectory(r.terminalId),
                                   r.tmuxSessionName,
                                   r.agentKind,
                                   r.agentSessionId};
        liveTitleAndPreview(r.terminalId, facts.title, facts.preview);
        rows.push_back(sidebarTerminalRow(facts, time));
    }
    return filterSidebarRows(std::move(rows), query);
}

std::vector<SidebarWorkspaceFolder> SessionStore::sidebarFolders(const QString &query) const {
    return sidebarFolderList(sidebarWorkspaces(query), m_workingDirectory);
}

// Terminal tabs without their live workspaces -------------------------------------

void SessionStore::renameTerminal(const QString &terminalId, const QString &title) {
    auto *r = record(terminalId);
    const QString trimmed = title.trimmed();
    if (!r || trimmed.isEmpty())
        return;
    r->title = trimmed;
    r->timestamp = now();
    renameLiveWorkspace(terminalId, trimmed);
    listsChanged();
}

void SessionStore::toggleTerminalPin(const QString &terminalId) {
    auto *r = record(terminalId);
    if (!r)
        return;
    r->isPinned = !r->isPinned;
    r->timestamp = now();
    listsChanged();
}

QString SessionStore::ensureTerminalTab() {
    if (!m_terminalTabs.empty()) {
        const QString id = m_terminalTabs.front().terminalId;
        ensureTerminalWorkspace(id);
        return id;
    }
    return addTerminal(std::nullopt, std::nullopt, std::nullopt, std::nullopt, std::nullopt);
}

QString SessionStore::addTerminal(const QString &title, const QString &workingDirectory, const QString &command,
                                  const QString &runId) {
    return addTerminal(nonEmpty(title), nonEmpty(workingDirectory), nonEmpty(command), nonEmpty(runId), std::nullopt);
}

// Agent tabs -----------------------------------------------------------------

bool SessionStore::unsafeAgentFlagsEnabled() const {
    return m_deps.userDefaults && m_deps.userDefaults->boolValue(SettingsKey::externalAgentUnsafeFlagsEnabled);
}

QString SessionStore::launchExternalAgent(const QString &title, const QString &command,
                                          const QString &workingDirectory) {
    const QString line = externalAgentLaunchCommand(command, unsafeAgentFlagsEnabled());
    const QString directory = trimmedOrNone(nonEmpty(workingDirectory)).value_or(m_workingDirectory);
    const auto kind = ExternalAgent::detect(line.toStdString());
    std::set<std::string> existing;
    if (kind)
        for (const QString &id : existingAgentSessionIds(*kind, directory))
            existing.insert(id.toStdString());
    const QString terminalId = addTerminal(nonEmpty(title), directory, line, std::nullopt, std::nullopt);
    if (auto *r = record(terminalId)) {
        r->agentKind = kind;
        listsChanged();
    }
    if (kind && ExternalAgent::sessionDirectory(*kind, directory.toStdString()))
        startAgentSessionWatcher(terminalId, *kind, directory, existing);
    return terminalId;
}

bool SessionStore::canResumeExternalAgent(const QString &terminalId) const {
    const auto *r = record(terminalId);
    return r && r->agentKind &&
           (*r->agentKind == ExternalAgentKind::claude || *r->agentKind == ExternalAgentKind::codex) &&
           r->agentSessionId && r->command;
}

std::optional<QString> SessionStore::resumeExternalAgent(const QString &terminalId) {
    if (!canResumeExternalAgent(terminalId))
        return std::nullopt;
    const TerminalWorkspaceRecord r = *record(terminalId);
    const QString line = QString::fromStdString(
        ExternalAgent::resumeCommand(*r.agentKind, r.agentSessionId->toStdString(), r.command->toStdString()));
    return launchExternalAgent(r.title, line, r.workingDirectory.value_or(QString()));
}

bool SessionStore::hasAgentWatcher(const QString &terminalId) const { return m_agentWatchers->contains(terminalId); }

void SessionStore::startAgentSessionWatcher(const QString &terminalId, ExternalAgentKind kind,
                                            const QString &workingDirectory,
                                            const std::set<std::string> &excludedSessionIds) {
    m_agentWatchers->start(terminalId, kind, workingDirectory, excludedSessionIds);
}

void SessionStore::recordAgentSession(const QString &terminalId, const QString &sessionId) {
    if (auto *r = record(terminalId)) {
        r->agentSessionId = sessionId;
        r->timestamp = now();
        listsChanged();
    }
    m_agentWatchers->release(terminalId);
}

// Persistence ----------------------------------------------------------------

void SessionStore::loadPersistedSessions() {
    auto read = m_persistence->load();
    m_runTabs = std::move(read.runTabs);
    m_terminalTabs = std::move(read.terminalTabs);
    for (const auto &tab : m_runTabs) {
        registerWindow(workspaceIdFor(tab.runId));
        makeSession(tab.runId, Session::Kind::runInspect);
    }
    for (const auto &r : m_terminalTabs) {
        registerWindow(workspaceIdFor(r.terminalId));
        const bool chat = trimmedOrNone(r.runId).has_value() || r.hijack.has_value();
        makeSession(r.terminalId, chat ? Session::Kind::chat : Session::Kind::terminal);
    }
}

} // namespace Quenlark
