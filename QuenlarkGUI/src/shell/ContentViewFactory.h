#pragma once
// ContentViewFactory: builds a main window's view model with its own engine
// client for the workspace, over the application's services that come with
// the workspace manager; the composition root of the window. Main thread.

#include "remote/RemoteModeStatus.h"
#include "shell/ContentViewModel.h"
#include "shell/WorkspaceManager.h"

#include <QObject>
#include <QPointer>
#include <qqmlintegration.h>

namespace Quenlark {

class AppServices;

class ContentViewFactory : public QObject {
    Q_OBJECT
    QML_ELEMENT
    // The application's services come with its workspace manager.
    Q_PROPERTY(Quenlark::WorkspaceManager *workspaceManager READ workspaceManager WRITE setWorkspaceManager NOTIFY
                   workspaceManagerChanged)
    // The process's remote mode, handed to every window it builds.
    Q_PROPERTY(Quenlark::RemoteModeStatus *remoteMode READ remoteMode WRITE setRemoteMode NOTIFY remoteModeChanged)
public:
    using QObject::QObject;
    WorkspaceManager *workspaceManager() const { return m_manager; }
    void setWorkspaceManager(WorkspaceManager *manager);
    RemoteModeStatus *remoteMode() const { return m_remoteMode; }
    void setRemoteMode(RemoteModeStatus *remote);
    // `initialCase` is a payload-free case name ("home" for a workspace,
    // "workspaces" for the remote shell). The window owns the result; null
    // until the workspace manager is set.
    Q_INVOKABLE Quenlark::ContentViewModel *create(const QString &workspacePath, const QString &initialCase,
                                                   QObject *owner);

signals:
    void workspaceManagerChanged();
    void remoteModeChanged();

private:
    QPointer<WorkspaceManager> m_manager;
    QPointer<RemoteModeStatus> m_remoteMode;
    AppServices *m_services = nullptr;
};

} // namespace Quenlark
