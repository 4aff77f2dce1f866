#pragma once
// SessionStore: the open tabs of one window of a workspace folder, the model
// behind its sidebar. It keeps the run tabs (RunWorkspace), the terminal tabs
// (TerminalWorkspaceRecord, newest first) with their live TerminalWorkspace
// built on first use, one Session per tab and the window of each tab, and
// composes the rest: the tab lists as list models (SessionTabLists), the
// daemon sessions of native terminals (TerminalDaemonSessions), the session
// watchers of agent tabs (AgentSessionWatchers) and the saving of the tab
// lists under the folder's key in the application's session file
// (SessionTabPersistence: 0.5 s after the last change, never later than 2 s
// after the first unsaved one). Windows of one folder share one store
// (sharedStore), so neither overwrites the other's tabs. Operations never
// throw: stale ids and blank titles are ignored, failures show as state and
// log lines. Main thread only; background work holds its parts by QPointer.

#include "workspaces/PersistedSessions.h"
#include "workspaces/RunTabRecords.h"
#include "workspaces/Session.h"
#include "workspaces/SessionTabLists.h"
#include "workspaces/SessionTabPersistence.h"
#include "workspaces/SidebarListing.h"
#include "workspaces/SidebarWorkspace.h"
#include "workspaces/TerminalDaemonSessions.h"
#include "workspaces/TerminalWorkspace.h"
#include "workspaces/TerminalWorkspaceRecord.h"
#include "workspaces/TypedIdentifier.h"

#include "models/RunSummary.h"
#include "process/DefaultShellPath.h"
#include "terminal/ExternalAgentKind.h"

#include <QObject>
#include <QPointer>
#include <QtQml/qqmlregistration.h>

#include <chrono>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <unordered_map>
#include <vector>

namespace Quenlark {

class AppSettings;
class AppStateNotifications;
class AgentSessionWatchers;
class LiveRunSessionRegistry;
class SessionController;

class SessionStore : public QObject, public TerminalWorkspaceChangeDelegate {
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("Made by the main window")
    Q_PROPERTY(QString workingDirectory READ workingDirectory CONSTANT)
    Q_PROPERTY(QString windowID READ windowIDText CONSTANT)
    Q_PROPERTY(QAbstractListModel *terminalTabsModel READ terminalTabsModel CONSTANT)
    Q_PROPERTY(QAbstractListModel *runTabsModel READ runTabsModel CONSTANT)
    Q_PROPERTY(QAbstractListModel *sidebarModel READ sidebarModel CONSTANT)
    Q_PROPERTY(QAbstractListModel *folderModel READ folderModel CONSTANT)
    Q_PROPERTY(QString sidebarQuery READ sidebarQuery WRITE setSidebarQuery NOTIFY sidebarQueryChanged)

public:
    struct Dependencies {
        // The session file; none turns loading and saving off.
        std::shared_ptr<SessionTabStorage> storage;
        // The user's settings ("settings.defaultShellPath",
        // "settings.externalAgentUnsafeFlagsEnabled"); none reads defaults.
        AppSettings *userDefaults = nullptr;
        // The terminal services, settings and tmux switch of its workspaces
        // (their terminal services must be complete).
        WorkspaceServices workspaces;
        // The daemon client; none uses the one of the terminal services.
        SessionController *sessionController = nullptr;
        // Announces changes of the application's saved state; none follows nothing.
        AppStateNotifications *appState = nullptr;
        // Keeps run tabs' live sessions; none keeps nothing.
        LiveRunSessionRegistry *liveRuns = nullptr;
        // The process environment (QUENLARK_SESSION_PERSISTENCE_DISABLE, the
        // shell of daemon sessions).
        Environment environment;
        std::function<TimePointMs()> clock;
        std::chrono::milliseconds saveDelay{500};
        // A pending save is written at the latest this long after the first
        // unsaved change, even while changes keep coming.
        std::chrono::milliseconds maxSaveDelay{2000};
        // Called after each write of the session file (tests count them).
        std::function<void(const std::string &text)> onWrite;
    };

    SessionStore(const std::optional<QString> &workspacePath, Dependencies dependencies, QObject *parent = nullptr);
    ~SessionStore() override;

    // The store of the folder's open window, or a new one. Stores are kept
    // while some window holds them.
    static std::shared_ptr<SessionStore> sharedStore(const std::optional<QString> &workspacePath,
                                                     const std::function<Dependencies()> &makeDependencies);

    const QString &workingDirectory() const { return m_workingDirectory; }
    const WindowID &windowID() const { return m_windowID; }
    QString windowIDText() const { return m_windowID.text(); }
    const std::vector<RunWorkspace> &runTabs() const { return m_runTabs; }
    const std::vector<TerminalWorkspaceRecord> &terminalTabs() const { return m_terminalTabs; }
    const std::map<QString, TerminalWorkspace *> &terminalWorkspaces() const { return m_terminalWorkspaces; }
    const std::unordered_map<WorkspaceID, WindowID> &workspaceWindowIds() const { return m_workspaceWindowIds; }
    Session *session(const QString &tabId) const;
    const std::map<QString, Session *> &sessions() const { return m_sessions; }
    bool sessionPersistenceDisabled() const { return m_persistence->disabled(); }
    const std::set<NativeSurfaceKey> &nativeSurfaceOperationsInFlight() const { return m_daemonSessions->inFlight(); }
    bool hasAgentWatcher(const QString &terminalId) const;

    // Creation and new tabs.
    Q_INVOKABLE QString addTerminal(const QString &title = {}, const QString &workingDirectory = {},
                                    const QString &command = {}, const QString &runId = {});
    QString addTerminal(const std::optional<QString> &title, const std::optional<QString> &workingDirectory,
                        const std::optional<QString> &command, const std::optional<QString> &runId,
                        const std::optional<HijackBinding> &hijack);
    Q_INVOKABLE QString addBrowser(const QString &title = {}, const QString &urlString = {},
                                   const QString &workingDirectory = {});
    Q_INVOKABLE QString ensureTerminalTab();
    TerminalWorkspace *ensureTerminalWorkspace(const QString &terminalId);
    void terminalWorkspaceDidChange(TerminalWorkspace &workspace) override;
    // Surfaces were marked starting: the marks are written before their views are built.
    void terminalWorkspaceNeedsSaving(TerminalWorkspace &workspace) override;
    Q_INVOKABLE void closeRunTab(const QString &runId);

    // Terminal tab operations.
    Q_INVOKABLE void renameTerminal(const QString &terminalId, const QString &title);
    Q_INVOKABLE void toggleTerminalPin(const QString &terminalId);
    Q_INVOKABLE bool hasTerminalSurface(const QString &terminalId) const;
    Q_INVOKABLE bool restartTerminal(const QString &terminalId);
    std::optional<QString> terminalWorkingDirectory(const QString &terminalId) const;
    std::optional<QString> attachCommand(const QString &terminalId) const;
    Q_INVOKABLE void terminateTerminal(const QString &terminalId);

    // For tests and the screenshot tour only: while held, daemon answers wait
    // and their surfaces stay pending; releasing applies them in order.
    void holdNativeSessionResults(bool held) { m_daemonSessions->holdResults(held); }
    std::size_t heldNativeResultCount() const { return m_daemonSessions->heldResultCount(); }
    TerminalWorkspace *liveWorkspace(const QString &terminalId) const;

    // Agent tabs.
    Q_INVOKABLE QString launchExternalAgent(const QString &title, const QString &command,
                                            const QString &workingDirectory = {});
    std::optional<QString> resumeExternalAgent(const QString &terminalId);
    Q_INVOKABLE bool canResumeExternalAgent(const QString &terminalId) const;

    // Run tabs and the sidebar.
    QString addRunTab(const QString &runId, const std::optional<QString> &title = std::nullopt,
                      const std::optional<QString> &preview = std::nullopt);
    // Refreshes the open run tabs and opens one for each active run without
    // one: the tab lists change once for the whole list.
    void syncRunTabs(const std::vector<RunSummary> &runs);
    void updateRunTab(const RunSummary &run);
    std::vector<SidebarWorkspace> sidebarWorkspaces(const QString &query) const;
    std::vector<SidebarWorkspaceFolder> sidebarFolders(const QString &query) const;

    // Saving.
    Q_INVOKABLE void saveNow() { m_persistence->saveNow(); }
    // The application quits normally: starts still going did not end it
    // (their marks go), then the lists are written.
    void saveOnQuit();
    bool hasPendingSave() const { return m_persistence->hasPendingSave(); }
    Q_INVOKABLE void refreshSessionTitles();

    QAbstractListModel *terminalTabsModel() const { return m_lists->terminalTabs(); }
    QAbstractListModel *runTabsModel() const { return m_lists->runTabs(); }
    QAbstractListModel *sidebarModel() const { return m_lists->sidebar(); }
    QAbstractListModel *folderModel() const { return m_lists->folders(); }
    const QString &sidebarQuery() const { return m_sidebarQuery; }
    void setSidebarQuery(const QString &query);

    static WorkspaceID workspaceIdFor(const QString &tabId) { return WorkspaceID::fromString(tabId); }

signals:
    // The tab lists or a record changed.
    void tabsChanged();
    void sidebarQueryChanged();

private:
    // The text trimmed of white space; none when nothing is left.
    static std::optional<QString> trimmedOrNone(const std::optional<QString> &text);
    TimePointMs now() const;
    std::optional<std::size_t> recordIndex(const QString &terminalId) const;
    TerminalWorkspaceRecord *record(const QString &terminalId);
    const TerminalWorkspaceRecord *record(const QString &terminalId) const;
    Session *makeSession(const QString &tabId, Session::Kind kind);
    void removeSession(const QString &tabId);
    void loadPersistedSessions();
    // A run tab's session, window and pin; the tab itself, for the caller to place.
    RunWorkspace openRunTab(const QString &runId, const std::optional<QString> &title,
                            const std::optional<QString> &preview, TimePointMs time);
    void registerWindow(const WorkspaceID &workspaceId, const std::optional<WindowID> &windowId = std::nullopt);
    void syncTerminalRecord(TerminalWorkspace &workspace);
    // An agent tab's watcher found the session its agent started.
    void recordAgentSession(const QString &terminalId, const QString &sessionId);
    void startAgentSessionWatcher(const QString &terminalId, ExternalAgentKind kind, const QString &workingDirectory,
                                  const std::set<std::string> &excludedSessionIds);
    // The tab's record after a daemon answer: its session id set, or dropped unless kept.
    void recordNativeSession(const QString &terminalId, const std::optional<QString> &sessionId, bool keepSessionId);
    // The tab lists changed: the models follow from the event loop, and a save is due.
    void listsChanged();
    std::optional<std::string> resolvedShell() const;
    bool unsafeAgentFlagsEnabled() const;
    void terminateRecordSessions(const TerminalWorkspaceRecord &record);
    SessionController &sessionController() const;
    // The live workspace's title and preview, when the tab has one.
    void liveTitleAndPreview(const QString &terminalId, QString &title, QString &preview) const;
    void renameLiveWorkspace(const QString &terminalId, const QString &title);
    TerminalWorkspace *adopt(const QString &terminalId, TerminalWorkspace *workspace);

    Dependencies m_deps;
    QString m_workingDirectory;
    WindowID m_windowID;
    std::vector<RunWorkspace> m_runTabs;
    std::vector<TerminalWorkspaceRecord> m_terminalTabs;
    std::map<QString, TerminalWorkspace *> m_terminalWorkspaces; // owned (children of the store)
    std::unordered_map<WorkspaceID, WindowID> m_workspaceWindowIds;
    std::map<QString, Session *> m_sessions; // owned (children of the store)
    std::unique_ptr<SessionTabPersistence> m_persistence;
    std::unique_ptr<AgentSessionWatchers> m_agentWatchers;
    TerminalDaemonSessions *m_daemonSessions = nullptr; // owned (a child of the store)
    QMetaObject::Connection m_stateChangedObserver;
    QString m_sidebarQuery;
    SessionTabLists *m_lists = nullptr; // owned (a child of the store)
};

} // namespace Quenlark
