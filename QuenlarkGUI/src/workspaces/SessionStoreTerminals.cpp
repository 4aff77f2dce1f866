// The session store's terminal tabs: adding them, their live workspaces and
// the operations on an open tab.
#include "workspaces/SessionStore.h"

#include "workspaces/AgentSessionWatchers.h"
#include "workspaces/SurfaceSessionHelpers.h"
#include "workspaces/TerminalCommandLines.h"
#include "workspaces/TerminalWorkspace.h"

#include "foundation/AppSettings.h"
#include "foundation/CategoryLogger.h"
#include "foundation/QtText.h"
#include "process/LoginShellEnvironment.h"
#include "terminal/SessionController.h"
#include "terminal/SurfaceNotificationStore.h"
#include "terminal/TerminalSurfaceRegistry.h"
#include "terminal/TmuxHelpers.h"

#include <QDir>

namespace Quenlark {

namespace {

// Follows the workspace's own surface order, so the callers that deal with a single terminal agree
// on which one it is. A workspace without a terminal surface gives none.
std::optional<WorkspaceSurface> firstTerminalSurface(const TerminalWorkspace &workspace) {
    for (const auto &surface : workspace.orderedSurfaces())
        if (surface.kind == WorkspaceSurfaceKind::terminal)
            return surface;
    return std::nullopt;
}

} // namespace

// Gathers two candidates, the shell path from the settings and the account's login shell, and
// leaves the choice to resolveDefaultShellPath together with the environment. Without a settings
// store, or with no value under the key, the configured candidate stays empty.
std::optional<std::string> SessionStore::resolvedShell() const {
    std::optional<std::string> configured;
    if (m_deps.userDefaults) {
        const QVariant value = m_deps.userDefaults->value(QString::fromLatin1(SettingsKey::defaultShellPath));
        if (value.isValid())
            configured = value.toString().toStdString();
    }
    std::optional<std::string> login = passwdLoginShell();
    // The login shell is tidied before it competes: surrounding space goes and a leading tilde
    // becomes the home directory, so with the home /home/me the entry ~/bin/zsh turns into
    // /home/me/bin/zsh. An entry of blanks alone counts as no login shell.
    if (login) {
        QString text = QString::fromStdString(*login).trimmed();
        if (text.startsWith(u'~'))
            text = QDir::homePath() + text.mid(1);
        login = text.isEmpty() ? std::nullopt : std::optional<std::string>(text.toStdString());
    }
    return resolveDefaultShellPath(configured, m_deps.environment, login);
}

TerminalWorkspace *SessionStore::liveWorkspace(const QString &terminalId) const {
    const auto found = m_terminalWorkspaces.find(terminalId);
    return found == m_terminalWorkspaces.end() ? nullptr : found->second;
}

// Makes a freshly built workspace the live one of a tab. The store becomes its QObject parent and
// its change delegate, so it is destroyed with the store at the latest and its changes arrive in
// terminalWorkspaceDidChange. The map entry is overwritten without disposing of a former
// workspace, so a caller must be sure that the tab has none live: the add methods use a fresh id,
// and ensureTerminalWorkspace looks first.
TerminalWorkspace *SessionStore::adopt(const QString &terminalId, TerminalWorkspace *workspace) {
    workspace->setParent(this);
    workspace->setChangeDelegate(this);
    workspace->setTabId(terminalId);
    registerWindow(workspace->id(), workspace->windowID());
    m_terminalWorkspaces[terminalId] = workspace;
    return workspace;
}

QString SessionStore::addTerminal(const std::optional<QString> &title, const std::optional<QString> &workingDirectory,
                                  const std::optional<QString> &command, const std::optional<QString> &runId,
                                  const std::optional<HijackBinding> &hijack) {
    // One UUID serves as both terminal id and workspace id. syncTerminalRecord depends on this
    // link when it turns a record's terminal id into a workspace id to find the record of a
    // changed workspace.
    const QUuid uuid = QUuid::createUuid();
    const QString terminalId = uuidText(uuid);
    const WorkspaceID workspaceId(uuid);
    registerWindow(workspaceId);
    const std::optional<QString> trimmedRunId = trimmedOrNone(runId);
    // Either a run id that is left after trimming or a hijack binding makes the session a chat;
    // the tab's root surface is a terminal in both cases.
    const bool chat = trimmedRunId.has_value() || hijack.has_value();
    makeSession(terminalId, chat ? Session::Kind::chat : Session::Kind::terminal);
    const QString directory = trimmedOrNone(workingDirectory).value_or(m_workingDirectory);
    const SurfaceID rootId;
    // The number counts tabs of every kind: with one terminal and one browser listed, the next
    // untitled terminal becomes "Terminal 3".
    const QString tabTitle =
        trimmedOrNone(title).value_or(QStringLiteral("Terminal ") + QString::number(m_terminalTabs.size() + 1));
    const TimePointMs time = now();

    WorkspaceSurface root;
    root.id = rootId;
    root.kind = WorkspaceSurfaceKind::terminal;
    root.title = tabTitle;
    root.subtitle = directory;
    root.createdAt = time;
    root.terminalWorkingDirectory = directory;
    root.terminalCommand = command;
    root.runId = trimmedRunId;
    root.terminalBackend = TerminalBackend::native;
    root.nativeAttachmentState = NativeTerminalAttachmentState::pending();
    auto *workspace =
        adopt(terminalId, new TerminalWorkspace(m_deps.workspaces, workspaceId, m_windowID, tabTitle, root, directory,
                                                TerminalBackend::native, std::nullopt, std::nullopt));

    TerminalWorkspaceRecord r;
    r.terminalId = terminalId;
    r.title = tabTitle;
    r.preview = command.value_or(workspace->previewText());
    r.timestamp = time;
    r.createdAt = time;
    r.workingDirectory = directory;
    r.command = command;
    r.backend = TerminalBackend::native;
    r.rootSurfaceId = rootId.text();
    r.runId = trimmedRunId;
    r.hijack = hijack;
    r.rootKind = WorkspaceSurfaceKind::terminal;
    // The snapshot is what ensureTerminalWorkspace restores from when the tab has a record but no
    // live workspace.
    r.snapshot = workspace->makeSnapshot();
    m_terminalTabs.insert(m_terminalTabs.begin(), std::move(r));
    listsChanged();
    // Comes after the record is in the list: a change reported by the workspace is written back
    // through syncTerminalRecord, which drops it when no record matches.
    m_daemonSessions->reconcile(*workspace);
    return terminalId;
}

// Builds surface, workspace and record in the same order as addTerminal, but with a browser root,
// and without making a session or reconciling daemon sessions.
QString SessionStore::addBrowser(const QString &title, const QString &urlString, const QString &workingDirectory) {
    const QUuid uuid = QUuid::createUuid();
    const QString terminalId = uuidText(uuid);
    const WorkspaceID workspaceId(uuid);
    registerWindow(workspaceId);
    const SurfaceID rootId;
    const QString directory = trimmedOrNone(workingDirectory).value_or(m_workingDirectory);
    // Counts titles that begin with "Browser", not browser roots: beside tabs titled "Browser 1"
    // and "Docs", an untitled one becomes "Browser 2", whatever kind "Docs" is.
    const auto browsers = std::ranges::count_if(
        m_terminalTabs, [](const TerminalWorkspaceRecord &r) { return r.title.startsWith(QStringLiteral("Browser")); });
    const QString tabTitle = trimmedOrNone(title).value_or(QStringLiteral("Browser ") + QString::number(browsers + 1));
    const std::optional<QString> url = urlString.isEmpty() ? std::nullopt : std::optional<QString>(urlString);
    const TimePointMs time = now();

    WorkspaceSurface root;
    root.id = rootId;
    root.kind = WorkspaceSurfaceKind::browser;
    root.title = tabTitle;
    root.subtitle = url.value_or(QStringLiteral("Web browser"));
    root.createdAt = time;
    root.browserURLString = url;
    // Only the surface is marked ghostty; the workspace and the record stay native, and
    // terminateRecordSessions goes by the record's backend.
    root.terminalBackend = TerminalBackend::ghostty;
    auto *workspace =
        adopt(terminalId, new TerminalWorkspace(m_deps.workspaces, workspaceId, m_windowID, tabTitle, root, directory,
                                                TerminalBackend::native, std::nullopt, std::nullopt));

    TerminalWorkspaceRecord r;
    r.terminalId = terminalId;
    r.title = tabTitle;
    r.preview = root.subtitle;
    r.timestamp = time;
    r.createdAt = time;
    r.workingDirectory = directory;
    r.backend = TerminalBackend::native;
    r.rootSurfaceId = rootId.text();
    r.rootKind = WorkspaceSurfaceKind::browser;
    r.browserURLString = url;
    r.snapshot = workspace->makeSnapshot();
    m_terminalTabs.insert(m_terminalTabs.begin(), std::move(r));
    listsChanged();
    return terminalId;
}

// Returns the tab's live workspace, building one if there is none. The sources are tried in order:
// the live workspace, the record's snapshot, the record's single fields, and without a record
// plain defaults, which means a native terminal in the store's directory.
TerminalWorkspace *SessionStore::ensureTerminalWorkspace(const QString &terminalId) {
    if (auto *live = liveWorkspace(terminalId)) {
        live->ensureTmuxSessions();
        if (record(terminalId))
            m_daemonSessions->reconcile(*live);
        return live;
    }
    const WorkspaceID workspaceId = workspaceIdFor(terminalId);
    registerWindow(workspaceId);
    const TerminalWorkspaceRecord *r = record(terminalId);
    const QString directory = r ? trimmedOrNone(r->workingDirectory).value_or(m_workingDirectory) : m_workingDirectory;
    // The stored root id is reused because the tmux session name below is derived from it. A new
    // id would give another name and miss the session created under the old one.
    const SurfaceID rootId = r && r->rootSurfaceId ? SurfaceID::fromString(*r->rootSurfaceId) : SurfaceID();
    const TerminalBackend backend = r ? r->backend : TerminalBackend::native;
    const WorkspaceSurfaceKind rootKind = r ? r->rootKind : WorkspaceSurfaceKind::terminal;
    const std::optional<QString> socket = restoredTmuxSocketName(backend, r, directory);
    // A window already noted for this workspace wins over the store's own window.
    const WindowID windowId = [&] {
        const auto found = m_workspaceWindowIds.find(workspaceId);
        return found == m_workspaceWindowIds.end() ? m_windowID : found->second;
    }();
    const std::optional<QString> sessionId = r ? r->sessionId : std::nullopt;

    TerminalWorkspace *workspace = nullptr;
    // A snapshot carries a list of surfaces, so restoring it can bring back more than the root.
    // The other branch knows only the record's fields and rebuilds the root surface alone.
    if (r && r->snapshot) {
        workspace = TerminalWorkspace::restore(m_deps.workspaces, workspaceId, windowId, *r->snapshot, directory,
                                               r->runId, backend, socket, sessionId);
    } else {
        const QString title = r ? r->title : QStringLiteral("Terminal");
        WorkspaceSurface root;
        root.id = rootId;
        root.title = title;
        root.createdAt = now();
        if (rootKind == WorkspaceSurfaceKind::browser) {
            root.kind = WorkspaceSurfaceKind::browser;
            root.subtitle = r && r->browserURLString ? *r->browserURLString : QStringLiteral("Web browser");
            root.browserURLString = r ? r->browserURLString : std::nullopt;
            root.terminalBackend = TerminalBackend::ghostty;
        } else {
            // A markdown root without its snapshot comes back as a terminal.
            root.kind = WorkspaceSurfaceKind::terminal;
            root.subtitle = directory;
            root.terminalWorkingDirectory = directory;
            root.terminalCommand = r ? r->command : std::nullopt;
            root.runId = r ? r->runId : std::nullopt;
            root.terminalBackend = backend;
            if (backend == TerminalBackend::tmux) {
                root.tmuxSocketName = socket;
                root.tmuxSessionName = QString::fromStdString(tmuxSessionName(rootId.text().toStdString()));
            }
            root.sessionId = sessionId;
            // With a stored session id there is something to attach to, so the surface starts
            // ready; without one it starts pending.
            if (backend == TerminalBackend::native)
                root.nativeAttachmentState =
                    sessionId ? NativeTerminalAttachmentState::ready() : NativeTerminalAttachmentState::pending();
        }
        workspace = new TerminalWorkspace(m_deps.workspaces, workspaceId, windowId, title, root, directory, backend,
                                          socket, sessionId);
    }
    adopt(terminalId, workspace);
    // Has to follow the build, since it stores a new snapshot: a record that had none gets one
    // here, and the next rebuild takes the restore branch. It also moves the record's timestamp to
    // now.
    syncTerminalRecord(*workspace);
    // A workspace without a record is neither listed nor saved: it gets no daemon session either.
    if (r)
        m_daemonSessions->reconcile(*workspace);
    return workspace;
}

// Delegate callback set up by adopt. The record is updated first, then the daemon sessions are
// matched to the workspace.
void SessionStore::terminalWorkspaceDidChange(TerminalWorkspace &workspace) {
    syncTerminalRecord(workspace);
    m_daemonSessions->reconcile(workspace);
}

void SessionStore::terminalWorkspaceNeedsSaving(TerminalWorkspace &) { saveNow(); }

// Copies live state into the tab's record and does nothing for a workspace without one. Optional
// values overwrite only when they are present, so a record with session id s1 still holds s1 after
// syncing a terminal that has no id. Code that wants such a value cleared must do it itself, as
// restartTerminal does.
void SessionStore::syncTerminalRecord(TerminalWorkspace &workspace) {
    const auto found = std::ranges::find_if(m_terminalTabs, [&workspace](const TerminalWorkspaceRecord &r) {
        return workspaceIdFor(r.terminalId) == workspace.id();
    });
    if (found == m_terminalTabs.end())
        return;
    TerminalWorkspaceRecord &r = *found;
    const auto terminal = firstTerminalSurface(workspace);
    const auto root = workspace.rootSurface();
    r.title = workspace.title();
    r.preview = workspace.previewText();
    if (terminal && terminal->terminalWorkingDirectory)
        r.workingDirectory = terminal->terminalWorkingDirectory;
    if (root) {
        r.rootSurfaceId = root->id.text();
        r.rootKind = root->kind;
        if (root->browserURLString)
            r.browserURLString = root->browserURLString;
    }
    if (terminal) {
        if (terminal->tmuxSocketName)
            r.tmuxSocketName = terminal->tmuxSocketName;
        if (terminal->tmuxSessionName)
            r.tmuxSessionName = terminal->tmuxSessionName;
        if (terminal->sessionId)
            r.sessionId = terminal->sessionId;
    }
    r.snapshot = workspace.makeSnapshot();
    r.timestamp = now();
    listsChanged();
}

// Both strings are left untouched when the tab has no live workspace, so the values the caller put
// in them stand.
void SessionStore::liveTitleAndPreview(const QString &terminalId, QString &title, QString &preview) const {
    if (auto *live = liveWorkspace(terminalId)) {
        title = live->title();
        preview = live->previewText();
    }
}

void SessionStore::renameLiveWorkspace(const QString &terminalId, const QString &title) {
    if (auto *live = liveWorkspace(terminalId))
        live->renameWorkspace(title);
}

// Asks the most current source there is: the live surfaces, then those of the snapshot, then the
// root kind. The root kind comes last because it says nothing about other surfaces, such as a
// terminal beside a browser root.
bool SessionStore::hasTerminalSurface(const QString &terminalId) const {
    if (auto *live = liveWorkspace(terminalId))
        return firstTerminalSurface(*live).has_value();
    const auto *r = record(terminalId);
    if (!r)
        return false;
    if (r->snapshot)
        return std::ranges::any_of(r->snapshot->surfaces, [](const WorkspaceSurface &surface) {
            return surface.kind == WorkspaceSurfaceKind::terminal;
        });
    return r->rootKind == WorkspaceSurfaceKind::terminal;
}

// Gives false when the tab has no record or no terminal surface, or when the workspace reports
// that the restart did not succeed.
bool SessionStore::restartTerminal(const QString &terminalId) {
    const auto *found = record(terminalId);
    if (!found || !hasTerminalSurface(terminalId))
        return false;
    // A copy, because syncTerminalRecord rewrites the record during the restart while the agent
    // kind is still needed at the end.
    const TerminalWorkspaceRecord copy = *found;
    const QString directory = terminalWorkingDirectory(terminalId)
                                  .value_or(trimmedOrNone(copy.workingDirectory).value_or(m_workingDirectory));
    // The agent session ids present before the restart are handed to the watcher, so the one the
    // restarted agent creates can be told from them. Collected after the restart, the set could
    // already contain the new id.
    std::set<std::string> existing;
    if (copy.agentKind)
        for (const QString &id : existingAgentSessionIds(*copy.agentKind, directory))
            existing.insert(id.toStdString());
    m_agentWatchers->stop(terminalId);
    TerminalWorkspace *workspace = ensureTerminalWorkspace(terminalId);
    if (!workspace->restartTerminalSurfaces())
        return false;
    syncTerminalRecord(*workspace);
    // The sync above keeps an old session id when the terminal has none, so it is assigned
    // outright here, and an empty value clears it. The agent session id belonged to the run before
    // the restart and is dropped.
    if (auto *r = record(terminalId)) {
        const auto terminal = firstTerminalSurface(*workspace);
        r->sessionId = terminal ? terminal->sessionId : std::nullopt;
        r->agentSessionId.reset();
        r->timestamp = now();
    }
    // An agent kind without a session directory leaves nothing to watch, so no watcher is started
    // for it.
    if (copy.agentKind && ExternalAgent::sessionDirectory(*copy.agentKind, directory.toStdString()))
        startAgentSessionWatcher(terminalId, *copy.agentKind, directory, existing);
    listsChanged();
    return true;
}

// A directory set on the live terminal decides the result, even when trimming leaves nothing of
// it. The record is asked only if there is no live terminal surface or its directory is unset.
std::optional<QString> SessionStore::terminalWorkingDirectory(const QString &terminalId) const {
    if (auto *live = liveWorkspace(terminalId))
        if (const auto terminal = firstTerminalSurface(*live); terminal && terminal->terminalWorkingDirectory)
            return trimmedOrNone(terminal->terminalWorkingDirectory);
    const auto *r = record(terminalId);
    return r ? trimmedOrNone(r->workingDirectory) : std::nullopt;
}

// Builds the attach line from the live terminal if there is one, otherwise from the record, which
// also covers a live workspace holding no terminal surface. In both cases any backend other than
// native takes the tmux route.
std::optional<QString> SessionStore::attachCommand(const QString &terminalId) const {
    const auto tmuxLine = [](const std::optional<QString> &socket, const std::optional<QString> &session) {
        const auto line = tmuxAttachCommand(optionalUtf8(socket), optionalUtf8(session));
        return line ? std::optional<QString>(QString::fromStdString(*line)) : std::nullopt;
    };
    if (auto *live = liveWorkspace(terminalId)) {
        if (const auto terminal = firstTerminalSurface(*live)) {
            if (terminal->terminalBackend != TerminalBackend::native)
                return tmuxLine(terminal->tmuxSocketName, terminal->tmuxSessionName);
            // A known state that is not ready means no command yet, even if a session id is set. A
            // terminal without a state entry goes on to its session id.
            const auto state = live->nativeTerminalStates().find(terminal->id);
            if (state != live->nativeTerminalStates().end() && !state->isReady())
                return std::nullopt;
            return nativeTerminalCommand(terminal->sessionId);
        }
    }
    const auto *r = record(terminalId);
    if (!r)
        return std::nullopt;
    if (r->backend != TerminalBackend::native)
        return tmuxLine(r->tmuxSocketName, r->tmuxSessionName);
    return nativeTerminalCommand(r->sessionId);
}

// With a snapshot, the sessions of its surfaces are ended and the record's own fields are not
// used. Without one, those fields name a single session. For a backend other than tmux or native,
// nothing is ended.
void SessionStore::terminateRecordSessions(const TerminalWorkspaceRecord &r) {
    if (r.snapshot) {
        if (r.backend == TerminalBackend::tmux)
            killTmuxSessions(r.snapshot->surfaces);
        else if (r.backend == TerminalBackend::native)
            terminateNativeSessions(sessionController(), r.snapshot->surfaces);
        return;
    }
    if (r.backend == TerminalBackend::tmux)
        tmuxKillSession(optionalUtf8(r.tmuxSocketName), optionalUtf8(r.tmuxSessionName));
    else if (r.backend == TerminalBackend::native && r.sessionId)
        terminateDaemonSession(sessionController(), *r.sessionId);
}

void SessionStore::terminateTerminal(const QString &terminalId) {
    if (auto *live = liveWorkspace(terminalId)) {
        // Leaves the map first, so a lookup during the teardown no longer finds this workspace.
        // The pointer stays usable, since the object is deleted only later.
        m_terminalWorkspaces.erase(terminalId);
        for (auto it = live->surfaces().cbegin(); it != live->surfaces().cend(); ++it)
            m_deps.workspaces.terminal.notifications->removeSurface(it.key().text());
        // Both kinds of session are ended whatever the backend, unlike the record path, which
        // picks one kind by the record's backend.
        killTmuxSessions(live->makeSnapshot().surfaces);
        terminateNativeSessions(sessionController(), live->makeSnapshot().surfaces);
        // The object lives on until the event loop deletes it, so it is detached to keep late
        // changes from calling back into the store.
        live->setChangeDelegate(nullptr);
        live->deleteLater();
    } else if (const auto *r = record(terminalId)) {
        terminateRecordSessions(*r);
    }
    // Must come after the sessions are ended, because the record used above is an element of this
    // list.
    std::erase_if(m_terminalTabs,
                  [&terminalId](const TerminalWorkspaceRecord &r) { return r.terminalId == terminalId; });
    removeSession(terminalId);
    m_workspaceWindowIds.erase(workspaceIdFor(terminalId));
    m_deps.workspaces.terminal.registry->unregister(terminalId);
    listsChanged();
}

// A given id replaces the stored one. Without one, keepSessionId decides: with s1 stored, true
// leaves s1 and false clears it. The timestamp moves in all three cases, and the lists are
// refreshed even if the tab has no record.
void SessionStore::recordNativeSession(const QString &terminalId, const std::optional<QString> &sessionId,
                                       bool keepSessionId) {
    if (auto *r = record(terminalId)) {
        if (sessionId)
            r->sessionId = sessionId;
        else if (!keepSessionId)
            r->sessionId.reset();
        r->timestamp = now();
    }
    listsChanged();
}

} // namespace Quenlark
