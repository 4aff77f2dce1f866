#pragma once
// WorkspaceManager: which local project folder is the active workspace and
// which folders were opened recently (newest first, at most 20, stored under
// "quenlark.recentWorkspaces"). Folders asked for from outside the process (a
// second start, a "quenlark-gui:" link) open at once only when they are among
// the recents; any other folder waits in `pendingOpenPath` until the user
// confirms, and must be an existing directory once links are followed. The
// folder that waits is the link's target as it was when the request came
// (what opens is what was shown), and `pendingOpenText` shows the requested
// path and that target with control and bidirectional characters escaped.
// While one request waits, further requests are dropped (logged), so the
// folder cannot change under the user's click. Main thread only.

#include "shell/AppModel.h"
#include "shell/WorkspaceRecents.h"

#include <QObject>
#include <QPointer>
#include <QUrl>
#include <QVariantList>
#include <qqmlintegration.h>

class QSettings;

namespace Quenlark {

class AppServices;

class WorkspaceManager : public QObject {
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("The workspace manager is created by the application")
    Q_PROPERTY(QString activeWorkspacePath READ activeWorkspacePath NOTIFY activeWorkspacePathChanged)
    Q_PROPERTY(QVariantList recents READ recentsValue NOTIFY recentsChanged)
    Q_PROPERTY(QString pendingOpenPath READ pendingOpenPath NOTIFY pendingOpenPathChanged)
    Q_PROPERTY(QString pendingOpenText READ pendingOpenText NOTIFY pendingOpenPathChanged)
    Q_PROPERTY(QString pendingOpenTarget READ pendingOpenTarget NOTIFY pendingOpenPathChanged)

public:
    // `settings` is not owned and must outlive the manager. The application
    // model is made with `environment`. `services` (not owned) are the
    // application's, handed to its windows; without them no window opens.
    WorkspaceManager(QSettings *settings, const StartupEnvironment &environment, AppServices *services = nullptr,
                     QObject *parent = nullptr);

    AppServices *services() const { return m_services; }

    QString activeWorkspacePath() const { return m_activeWorkspacePath; }
    const RecentWorkspaces &recents() const { return m_recents; }
    QVariantList recentsValue() const;
    QString pendingOpenPath() const { return m_pendingOpenPath; }
    // The requested path as it may be shown (escaped).
    QString pendingOpenText() const { return m_pendingOpenText; }
    // Where the requested path leads when links make it another folder (escaped), else empty.
    QString pendingOpenTarget() const { return m_pendingOpenTarget; }
    App *app() const { return m_app; }

    // Makes the folder the active workspace (resolved) and records it first.
    Q_INVOKABLE void openWorkspace(const QString &path);
    Q_INVOKABLE void openWorkspaceUrl(const QUrl &folder);
    // An open request from outside the process (see the class comment).
    Q_INVOKABLE void handleOpenURL(const QUrl &url);
    Q_INVOKABLE void confirmPendingOpen();
    Q_INVOKABLE void cancelPendingOpen();
    Q_INVOKABLE void removeRecent(const QString &path);

    void loadRecents();
    void recordRecent(const QString &path);
    void saveRecents();
    // While held, a save of the recents waits (the list itself changes at
    // once); releasing saves what waited. The start-up folder is recorded
    // this way, so that writing the settings file does not hold up the
    // first screen.
    void holdSaves();
    void releaseSaves();
    // The clock of recorded entries, in seconds since 1970 (tests fix it).
    std::function<double()> now;

signals:
    void activeWorkspacePathChanged();
    void recentsChanged();
    void pendingOpenPathChanged();
    // After every save of the recents.
    void stateChanged();

private:
    void setPendingOpen(const QString &path, const QString &text = {}, const QString &target = {});

    QString m_activeWorkspacePath;
    RecentWorkspaces m_recents;
    QSettings *m_settings;
    AppServices *m_services;
    QPointer<App> m_app;
    QString m_pendingOpenPath;
    QString m_pendingOpenText;
    QString m_pendingOpenTarget;
    bool m_savesHeld = false;
    bool m_saveWaiting = false;
};

} // namespace Quenlark
