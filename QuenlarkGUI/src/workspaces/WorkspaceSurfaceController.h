#pragma once
// WorkspaceSurfaceController: what one surface container of a terminal
// workspace view shows and does: which content (terminal, browser, markdown
// or the daemon-session status panel with its texts), the command a terminal
// runs, the context menu's choices, and the close, process-exit, restart and
// jump-to-unread rules. It takes the events of the terminal it is given
// (`terminal`) in C++: titles, directories, notifications, bells, focus,
// splits and closing go to the workspace, application shortcuts to the
// command sink of the window the terminal is shown in. What is left for the
// window's tab (closing it, restarting it, its last program ended) comes out
// as signals. Registers a shown terminal with the foreground process tracker.
// Shown in a view, it has the surface marked starting before the view builds
// its content, and tells the workspace once the content is up (a web page's
// first load ended, a terminal's first frame drawn, or 10 s alive); a
// surface whose start was interrupted last time shows a placeholder that
// reopens it. The QML container only lays these out. Main thread.

#include "workspaces/TerminalWorkspace.h"

#include "terminal/TerminalView.h"

#include <QObject>
#include <QPointer>
#include <QTimer>
#include <QtQml/qqmlregistration.h>

#include <vector>

namespace Quenlark {

class SurfaceNotificationStore;
class TerminalProcessTracker;
class TerminalTabSink;

class WorkspaceSurfaceController : public QObject {
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(Quenlark::TerminalWorkspace *workspace READ workspace WRITE setWorkspace NOTIFY workspaceChanged)
    Q_PROPERTY(QString surfaceId READ surfaceId WRITE setSurfaceId NOTIFY surfaceIdChanged)
    // The terminal shown for this surface, whose events this controller takes.
    Q_PROPERTY(Quenlark::TerminalView *terminal READ terminal WRITE setTerminal NOTIFY terminalChanged)
    // The item that shows this surface: the requests of the whole tab go to
    // the tab sink of its window.
    Q_PROPERTY(QQuickItem *view READ view WRITE setView NOTIFY viewChanged)
    // Whether the window's tab can be restarted from here.
    Q_PROPERTY(bool restartAvailable READ restartAvailable WRITE setRestartAvailable NOTIFY restartAvailableChanged)
    // True while a shown terminal should be tracked (the terminal host is on
    // screen); a view out of any window is not tracked.
    Q_PROPERTY(bool tracking READ tracking WRITE setTracking NOTIFY trackingChanged)
    Q_PROPERTY(bool exists READ exists NOTIFY changed)
    // "terminal", "browser", "markdown", "status", "interrupted" (the
    // placeholder of a surface whose start did not finish) or "" (no such surface).
    Q_PROPERTY(QString content READ content NOTIFY changed)
    Q_PROPERTY(QString kind READ kind NOTIFY changed)
    Q_PROPERTY(QString title READ title NOTIFY changed)
    Q_PROPERTY(QString statusTitle READ statusTitle NOTIFY changed)
    Q_PROPERTY(QString statusMessage READ statusMessage NOTIFY changed)
    Q_PROPERTY(QString terminalCommand READ terminalCommand NOTIFY changed)
    Q_PROPERTY(QString workingDirectory READ workingDirectory NOTIFY changed)
    Q_PROPERTY(QString browserAddress READ browserAddress NOTIFY changed)
    Q_PROPERTY(QString markdownFilePath READ markdownFilePath NOTIFY changed)
    Q_PROPERTY(bool focused READ focused NOTIFY changed)
    Q_PROPERTY(bool canJumpToUnread READ canJumpToUnread NOTIFY unreadChanged)

public:
    explicit WorkspaceSurfaceController(QObject *parent = nullptr);
    ~WorkspaceSurfaceController() override;

    TerminalWorkspace *workspace() const { return m_workspace; }
    void setWorkspace(TerminalWorkspace *workspace);
    const QString &surfaceId() const { return m_surfaceId; }
    void setSurfaceId(const QString &surfaceId);
    bool tracking() const { return m_tracking; }
    void setTracking(bool tracking);
    TerminalView *terminal() const { return m_terminal; }
    void setTerminal(TerminalView *terminal);
    bool restartAvailable() const { return m_restartAvailable; }
    void setRestartAvailable(bool available);

    bool exists() const { return m_surface.has_value(); }
    QString content() const;
    QString kind() const;
    QString title() const;
    QString statusTitle() const;
    QString statusMessage() const;
    QString terminalCommand() const;
    QString workingDirectory() const;
    QString browserAddress() const;
    QString markdownFilePath() const;
    bool focused() const;
    bool canJumpToUnread() const;

    Q_INVOKABLE void focus();
    // The close rule: true when the whole tab must close (this is its only
    // surface); otherwise the surface is closed here.
    bool close();
    // The process-exit rule: true when the tab's last process ended;
    // otherwise this surface vanishes from its split.
    bool processExited();
    // Closes the surface by the close rule; asks for the tab's close when it is the last.
    Q_INVOKABLE void requestClose();
    // Focuses the surface and asks for the tab's restart.
    Q_INVOKABLE void requestRestart();
    // Opens the surface behind the placeholder.
    Q_INVOKABLE void reopen();
    // The view built the content for this surface: it is up once the item
    // says so (a "started" property turning true), else after its window's
    // next frame; in any case after 10 s.
    Q_INVOKABLE void contentLoaded(QQuickItem *item);
    // Focuses the workspace's newest unread surface, when there is one.
    Q_INVOKABLE void jumpToUnread();
    Q_INVOKABLE void splitRight();
    Q_INVOKABLE void splitDown();
    Q_INVOKABLE void openBrowser();
    // The terminal reported these.
    void applyTitle(const QString &title);
    void applyWorkingDirectory(const QString &directory);
    void postNotification(const QString &title, const QString &body);
    void bell();
    // An application shortcut caught in the terminal: to the sink of its window.
    bool performShortcutCommand(const KeyboardShortcutCommand &command);
    QQuickItem *view() const { return m_view; }
    void setView(QQuickItem *view);
    // The key of "splitRight", "splitDown" or "jumpToUnread" as shown in
    // menus, in its terminal form on a terminal pane; empty for a chord or an
    // unknown action.
    Q_INVOKABLE QString shortcutText(const QString &action) const;

signals:
    void workspaceChanged();
    void surfaceIdChanged();
    void trackingChanged();
    void terminalChanged();
    void restartAvailableChanged();
    void changed();
    void unreadChanged();
    void viewChanged();

private:
    // The workspace's surface notifications; null without a workspace.
    SurfaceNotificationStore *notifications() const;
    // The tab sink of the window this surface is shown in; null when none.
    TerminalTabSink *tabSink() const;
    void refresh();
    void followFocus();
    void updateTracking();
    TerminalCallbacks terminalCallbacks();
    std::optional<SurfaceID> id() const;
    // Whether the view builds content for the surface as it is now.
    bool buildsContent() const;
    // Has the surface marked starting when the view is about to build it; true when it did.
    bool markStartIfNeeded();
    bool startInterrupted() const;
    void contentStarted();
    void stopWatchingStart();
    Q_SLOT void checkContentStarted();

    QPointer<TerminalWorkspace> m_workspace;
    QString m_surfaceId;
    QPointer<TerminalView> m_terminal;
    QPointer<QQuickItem> m_view;
    bool m_restartAvailable = false;
    bool m_tracking = false;
    bool m_registered = false;
    std::optional<WorkspaceSurface> m_surface;
    std::optional<NativeTerminalAttachmentState> m_nativeState;
    QString m_command;
    QMetaObject::Connection m_surfacesConnection;
    QMetaObject::Connection m_focusConnection;
    QMetaObject::Connection m_unreadConnection;
    QMetaObject::Connection m_viewWindowConnection;
    // The content built for the surface, until it is up.
    QPointer<QQuickItem> m_startingContent;
    std::vector<QMetaObject::Connection> m_startConnections;
    QTimer *m_startDeadline = nullptr;
    bool m_marking = false;
    bool m_interrupted = false;
    // The tracker this surface is registered with while m_registered.
    QPointer<TerminalProcessTracker> m_tracker;
};

} // namespace Quenlark
