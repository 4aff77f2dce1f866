#pragma once
// ContentViewModel: the state of one main window (one workspace, or the
// remote shell without a path): the current destination with its title,
// icon and screen, the back-and-forward history, the detail nonce that
// rebuilds the current screen, the start-up stage and the engine-version
// warning. It owns the window's engine client, and it is the window the
// screens' wiring reaches (ScreenWindow) and the shell's own rows and tour
// stops reach (ShellWindow). Main thread only.

#include "commands/NavDestination.h"
#include "commands/ScreenWiring.h"
#include "shell/BootstrapStage.h"
#include "shell/DetailScreens.h"
#include "shell/NavigationHistory.h"
#include "shell/QuickLaunchController.h"
#include "shell/ShellWindow.h"
#include "shell/ShortcutButtons.h"
#include "shell/SidebarViewModel.h"
#include "shell/WindowKeyboardLayer.h"
#include "shell/WindowOperator.h"
#include "workspaces/ToolbarWorkspace.h"

#include <QObject>
#include <QPointer>
#include <QUrl>

#include <memory>
#include <qqmlintegration.h>

namespace Quenlark {

class AppServices;
class QuenlarkClient;
class SessionStore;
class PaletteData;
class QuickLaunchController;
class RemoteModeRelay;
class RemoteModeStatus;
class RemoteProviderSync;
class ShortcutButtons;
class SidebarViewModel;
class TerminalWorkspaceToolbar;
class WindowActions;
class WindowTabs;

class ContentViewModel : public QObject, public ShellWindow {
    Q_OBJECT
    QML_ELEMENT
    Q_MOC_INCLUDE("shell/WindowActions.h")
    Q_MOC_INCLUDE("workspaces/SessionStore.h")
    QML_UNCREATABLE("Made by ContentViewFactory")
    Q_PROPERTY(QString workspacePath READ workspacePath CONSTANT)
    Q_PROPERTY(QObject *client READ clientObject CONSTANT)
    Q_PROPERTY(Quenlark::BootstrapStage *bootstrap READ bootstrap CONSTANT)
    Q_PROPERTY(QString destinationCase READ destinationCase NOTIFY destinationChanged)
    Q_PROPERTY(QString destinationTitle READ destinationTitle NOTIFY destinationChanged)
    Q_PROPERTY(QString destinationIcon READ destinationIcon NOTIFY destinationChanged)
    Q_PROPERTY(QUrl screenSource READ screenSource NOTIFY destinationChanged)
    Q_PROPERTY(QString detailIdentity READ detailIdentity NOTIFY detailIdentityChanged)
    // The view model of the current screen (null for screens without one),
    // rebuilt with the screen.
    Q_PROPERTY(QObject *screenModel READ screenModel NOTIFY detailIdentityChanged)
    // The run snapshots sheet over the window while one is shown, else null.
    Q_PROPERTY(QObject *runSnapshotsSheet READ runSnapshotsSheet NOTIFY runSnapshotsSheetChanged)
    Q_PROPERTY(int detailRefreshNonce READ detailRefreshNonce NOTIFY detailIdentityChanged)
    Q_PROPERTY(bool canGoBack READ canGoBack NOTIFY historyChanged)
    Q_PROPERTY(bool canGoForward READ canGoForward NOTIFY historyChanged)
    Q_PROPERTY(QString activeTerminalId READ activeTerminalId NOTIFY activeTerminalChanged)
    // The window's SessionStore (shared with the folder's other windows); until the
    // factory gives it one, a store of its own that saves nothing.
    Q_PROPERTY(Quenlark::SessionStore *sessionStore READ sessionStore CONSTANT)
    Q_PROPERTY(Quenlark::ToolbarWorkspace *toolbarWorkspace READ toolbarWorkspace NOTIFY activeTerminalChanged)
    Q_PROPERTY(bool showVersionWarning READ showVersionWarning NOTIFY versionWarningChanged)
    // The window's palette, cheat-sheet footer, key monitor and toasts.
    Q_PROPERTY(Quenlark::WindowKeyboardLayer *keyboard READ keyboard CONSTANT)
    Q_PROPERTY(QString installedVersion READ installedVersion NOTIFY versionWarningChanged)
    Q_PROPERTY(QString requiredVersion READ requiredVersion CONSTANT)
    Q_PROPERTY(QString versionWarningText READ versionWarningText NOTIFY versionWarningChanged)
    // The router's row for the destination: the screen's objectName and lifecycle name.
    Q_PROPERTY(QString screenObjectName READ screenObjectName NOTIFY destinationChanged)
    Q_PROPERTY(QString screenLifecycleName READ screenLifecycleName NOTIFY destinationChanged)
    Q_PROPERTY(Quenlark::QuickLaunchController *quickLaunch READ quickLaunch CONSTANT)
    Q_PROPERTY(Quenlark::WindowActions *actions READ actions CONSTANT)
    Q_PROPERTY(Quenlark::ShortcutButtons *shortcutButtons READ shortcutButtons CONSTANT)
    // The toolbar's Back and Forward tips with their keys ("Back (Ctrl+[)").
    Q_PROPERTY(QString backToolTip READ backToolTip CONSTANT)
    Q_PROPERTY(QString forwardToolTip READ forwardToolTip CONSTANT)
    Q_PROPERTY(Quenlark::SidebarViewModel *sidebar READ sidebar CONSTANT)
    Q_PROPERTY(bool sidebarVisible READ sidebarVisible NOTIFY sidebarVisibleChanged)
    Q_PROPERTY(bool developerDebugPanelVisible READ developerDebugPanelVisible NOTIFY developerDebugPanelVisibleChanged)
    // The developer debug panel's model while the panel shows (its flag and the
    // developer-tools setting both on), else null; built anew each time it shows.
    Q_PROPERTY(QObject *developerDebugPanel READ developerDebugPanel NOTIFY developerDebugPanelChanged)
    // The terminal tab waiting for the terminate confirmation ("" when none) and its title.
    Q_PROPERTY(QString pendingTerminalCloseId READ pendingTerminalCloseId NOTIFY pendingTerminalCloseChanged)
    Q_PROPERTY(QString pendingTerminalCloseTitle READ pendingTerminalCloseTitle NOTIFY pendingTerminalCloseChanged)
    // The operator sidebar and the engine upgrader of the window.
    Q_PROPERTY(Quenlark::WindowOperator *windowOperator READ windowOperator CONSTANT)

public:
    // `client` is owned by the caller or parented to this object; `services`
    // outlive the window.
    ContentViewModel(AppServices &services, QString workspacePath, NavDestination initialDestination,
                     QuenlarkClient *client, QObject *parent = nullptr);

    AppServices &services() const { return m_services; }
    // The process's remote mode in place of the window's own (which reports
    // it unavailable); set once by the factory. The screens follow it through
    // remoteMode(), which stays the same object for the window's life.
    void setRemoteMode(RemoteModeStatus *remote);
    RemoteModeStatus *remoteMode() const override;

    // --- The window as the screens' wiring reaches it (ScreenWindow) ------
    QObject *windowObject() override { return this; }
    AppSettings &appSettings() override;
    KeyboardShortcutSettings &shortcutSettings() override;
    AppNotifications &appNotifications() override;
    TerminalServices terminalServices() override;
    FileLogWriter &logFile() override;
    LiveRunSessionRegistry &liveRunSessions() override;
    bool uiTesting() const override;
    void openRunTabForRun(const RunSummary &run, const std::optional<QString> &nodeId) override;
    void openRunTab(const QString &runId, const std::optional<QString> &title, const std::optional<QString> &preview,
                    const std::optional<QString> &nodeId) override;
    void openTerminalCommandTab(const QString &binary, const QString &workingDirectory, const QString &name) override;
    void syncRunTabs(const std::vector<RunSummary> &runs) override;
    void updateRunTab(const RunSummary &run) override;
    void performShortcutAction(ShortcutAction action) override;

    QString workspacePath() const override { return m_workspacePath; }
    QuenlarkClient *client() const override;
    QObject *clientObject() const { return m_client.data(); }
    BootstrapStage *bootstrap() const { return m_bootstrap; }
    WindowKeyboardLayer *keyboard() const override { return m_keyboard; }
    // The window's tabs as its actions and sidebar see them.
    WindowTabs *tabs() const override { return m_store; }
    WindowActions *actions() const override { return m_actions; }
    WindowOperator *windowOperator() const override { return m_operator; }
    QuickLaunchController *quickLaunch() const override { return m_quickLaunch; }
    ShortcutButtons *shortcutButtons() const { return m_shortcutButtons; }
    QString backToolTip() const;
    QString forwardToolTip() const;
    SidebarViewModel *sidebar() const override { return m_sidebar; }
    // The home screen's inline palette over the window's entries, parented to this.
    QObject *makeHomePalette() override;
    // In UI-test mode with QUENLARK_GUI_UITEST_OPEN_TREE_ON_LAUNCH exactly "1",
    // shows the live run "ui-run-active-001" (called once the window is ready).
    Q_INVOKABLE void uiTestOpenTreeOnLaunch();
    // The window appeared or went away: the key monitor follows, the palette's
    // load is dropped.
    Q_INVOKABLE void windowDidDisappear();
    // A markdown file chosen in the palette's file panel.
    Q_INVOKABLE void openMarkdownFile(const QUrl &file);
    // The shown screen appeared or disappeared: its lifecycle line, when it has a name.
    Q_INVOKABLE void screenAppeared(const QString &lifecycleName);
    Q_INVOKABLE void screenDisappeared(const QString &lifecycleName);

    const NavDestination &destination() const override { return m_destination; }
    QString destinationCase() const { return m_destination.caseName(); }
    QString destinationTitle() const { return m_destination.title(); }
    QString destinationIcon() const { return m_destination.icon(); }
    QUrl screenSource() const;
    QString detailIdentity() const;
    int detailRefreshNonce() const { return m_detailRefreshNonce; }
    QObject *screenModel() const override { return m_screenModel.data(); }
    QObject *runSnapshotsSheet() const { return m_runSnapshotsSheet.data(); }
    bool canGoBack() const { return m_history.canGoBack(); }
    bool canGoForward() const { return m_history.canGoForward(); }
    const NavigationHistory &history() const { return m_history; }

    // The terminal tab the terminal layer shows: the tab of a terminal
    // destination while the window's session store holds it, else empty.
    QString activeTerminalId() const override { return m_activeTerminalId; }
    // The surfaces of the active tab's live workspace for the toolbar; null without one.
    ToolbarWorkspace *toolbarWorkspace() const;

    bool showVersionWarning() const override;
    QString installedVersion() const;
    QString requiredVersion() const;
    QString versionWarningText() const;
    // Whether the window allows the warning at all.
    void setVersionWarningAllowed(bool allowed);

    // The window's presentation state.
    bool sidebarVisible() const { return m_sidebarVisible; }
    void setSidebarVisible(bool visible);
    bool developerDebugPanelVisible() const { return m_developerDebugPanelVisible; }
    void setDeveloperDebugPanelVisible(bool visible);
    QObject *developerDebugPanel() const override { return m_developerDebugPanel.data(); }
    QString pendingTerminalCloseId() const { return m_pendingTerminalCloseId.value_or(QString()); }
    bool hasPendingTerminalClose() const { return m_pendingTerminalCloseId.has_value(); }
    QString pendingTerminalCloseTitle() const { return m_pendingTerminalCloseTitle; }
    void setPendingTerminalClose(const std::optional<QString> &terminalId, const QString &title);
    // Preselections of the workflows and changes screens (part of their identity keys).
    const std::optional<QString> &workflowsInitialID() const override { return m_workflowsInitialID; }
    void setWorkflowsInitialID(const std::optional<QString> &id) override;
    const std::optional<QString> &changesInitialID() const override { return m_changesInitialID; }
    void setChangesInitialID(const std::optional<QString> &id) override;
    QString screenObjectName() const;
    QString screenLifecycleName() const;
    // The run whose snapshots sheet is shown, if any.
    const std::optional<QString> &runSnapshotsRunId() const { return m_runSnapshotsRunId; }

    // Sets the destination; each change after the first is logged and recorded.
    void setDestination(const NavDestination &destination) override;
    // A payload-free destination by case name ("runs"); false when unknown.
    Q_INVOKABLE bool navigate(const QString &caseName) override;
    Q_INVOKABLE void openTerminal(const QString &terminalId) override;
    Q_INVOKABLE void openTerminalCommand(const QString &binary, const QString &workingDirectory, const QString &name);
    Q_INVOKABLE void openLiveRun(const QString &runId, const QString &nodeId = {}) override;
    Q_INVOKABLE void openRunInspect(const QString &runId, const QString &workflowName = {}) override;
    // Shows the snapshots sheet of a run over the window (a fresh sheet).
    Q_INVOKABLE void showRunSnapshots(const QString &runId) override;
    Q_INVOKABLE void closeRunSnapshots() override;
    Q_INVOKABLE void goBack();
    Q_INVOKABLE void goForward();
    // Rebuilds the current screen from scratch.
    Q_INVOKABLE void refreshDetail();
    // Starts the window's start-up stage (once).
    Q_INVOKABLE void startBootstrap();

signals:
    void destinationChanged();
    void detailIdentityChanged();
    void historyChanged();
    void activeTerminalChanged();
    void versionWarningChanged();
    void runSnapshotsSheetChanged();
    void sidebarVisibleChanged();
    void developerDebugPanelVisibleChanged();
    void developerDebugPanelChanged();
    void pendingTerminalCloseChanged();

public:
    SessionStore *sessionStore() const override { return m_sessionStore.get(); }
    // Set once by the window's factory, before the window shows (null is
    // ignored). The window's actions and sidebar then work on this store's tabs.
    void setSessionStore(std::shared_ptr<SessionStore> store);

private:
    void rebuildScreenModel();
    // Builds or drops the debug panel's model as the flag and the setting say.
    void updateDeveloperDebugPanel();
    // Follows the destination and the store's tabs into the active terminal tab.
    void updateActiveTerminal();
    void followSessionStore();
    // Rebuilds the screen when its identity changed.
    void updateIdentity(const QString &before);

    AppServices &m_services;
    // The router's rows for this process's modes.
    DetailRoutes m_routes;
    QString m_workspacePath;
    QPointer<QObject> m_client; // a QuenlarkClient
    std::shared_ptr<SessionStore> m_sessionStore;
    BootstrapStage *m_bootstrap;
    WindowKeyboardLayer *m_keyboard;
    WindowTabs *m_store;
    QuickLaunchController *m_quickLaunch;
    WindowActions *m_actions;
    ShortcutButtons *m_shortcutButtons;
    SidebarViewModel *m_sidebar;
    // Remote mode as this window's sidebar and client see it (its own until the
    // factory gives it the process's), the same as its screens see it (a relay
    // that follows it), and the client's link to its provider.
    QPointer<RemoteModeStatus> m_remote;
    RemoteModeRelay *m_remoteRelay;
    RemoteProviderSync *m_remoteSync;
    WindowOperator *m_operator = nullptr;
    NavDestination m_destination;
    NavigationHistory m_history;
    int m_detailRefreshNonce = 0;
    QPointer<QObject> m_screenModel;
    QPointer<QObject> m_runSnapshotsSheet;
    QString m_activeTerminalId;
    QPointer<TerminalWorkspaceToolbar> m_toolbarWorkspace;
    bool m_versionWarningAllowed = true;
    bool m_sidebarVisible = true;
    bool m_developerDebugPanelVisible = false;
    QPointer<QObject> m_developerDebugPanel; // a DeveloperDebugPanelModel
    std::optional<QString> m_pendingTerminalCloseId;
    QString m_pendingTerminalCloseTitle;
    std::optional<QString> m_workflowsInitialID;
    std::optional<QString> m_changesInitialID;
    std::optional<QString> m_runSnapshotsRunId;
};

} // namespace Quenlark
