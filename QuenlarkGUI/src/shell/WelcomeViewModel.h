#pragma once
// WelcomeViewModel: what the welcome screen shows and does: the recent
// folders (each with its tilde-shortened path and whether the folder is
// missing, asked of the file system on every read), opening and forgetting
// one, and the remote section: the sign-in button or the signed-in buttons
// with the boot's status line and "Cancel boot", and the sign-in sheet, which
// closes by itself when the phase moves into the remote-shell phases. Main
// thread.

#include "remote/AuthViewModel.h"
#include "remote/RemoteModeStatus.h"
#include "shell/WorkspaceManager.h"

#include <QObject>
#include <QPointer>
#include <QVariantList>
#include <qqmlintegration.h>

#include <functional>

namespace Quenlark {

// The status line of the remote section in a phase; empty for none.
QString welcomeRemoteStatusMessage(RemoteModePhase phase);

class WelcomeViewModel : public QObject {
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(Quenlark::WorkspaceManager *manager READ manager WRITE setManager NOTIFY managerChanged)
    Q_PROPERTY(Quenlark::RemoteModeStatus *remoteMode READ remoteMode WRITE setRemoteMode NOTIFY remoteChanged)
    // [{path, displayName, shownPath, missing}], most recent first.
    Q_PROPERTY(QVariantList recents READ recents NOTIFY recentsChanged)
    Q_PROPERTY(bool remoteFeatureEnabled READ remoteFeatureEnabled NOTIFY remoteChanged)
    // The signed-in form of the remote section (a boot, active or reconnecting).
    Q_PROPERTY(bool remoteShellPhase READ remoteShellPhase NOTIFY remoteChanged)
    Q_PROPERTY(QString remoteStatusMessage READ remoteStatusMessage NOTIFY remoteChanged)
    Q_PROPERTY(bool showsCancelBoot READ showsCancelBoot NOTIFY remoteChanged)
    Q_PROPERTY(bool showSignInSheet READ showSignInSheet WRITE setShowSignInSheet NOTIFY showSignInSheetChanged)
    Q_PROPERTY(Quenlark::AuthViewModel *authModel READ authModel NOTIFY remoteChanged)

public:
    using FolderCheck = std::function<bool(const QString &path)>;

    explicit WelcomeViewModel(QObject *parent = nullptr);

    WorkspaceManager *manager() const { return m_manager; }
    void setManager(WorkspaceManager *manager);
    RemoteModeStatus *remoteMode() const { return m_remote; }
    void setRemoteMode(RemoteModeStatus *remote);
    // Whether a folder exists as a directory (the file system by default).
    void setFolderCheck(FolderCheck check);
    // The home directory shortened to "~" in shown paths.
    void setHomeDirectory(QString home);

    QVariantList recents() const;
    bool remoteFeatureEnabled() const;
    bool remoteShellPhase() const;
    QString remoteStatusMessage() const;
    bool showsCancelBoot() const;
    bool showSignInSheet() const { return m_showSignInSheet; }
    void setShowSignInSheet(bool show);
    AuthViewModel *authModel() const;

    Q_INVOKABLE void openRecent(const QString &path);
    // Forgets every entry of that path (the view disables a missing folder's row).
    Q_INVOKABLE void removeRecent(const QString &path);
    // Shows the remote shell while the feature is still on.
    Q_INVOKABLE void browseSandboxes();
    Q_INVOKABLE void cancelBoot();
    // The row's folder state changed on disk: read again.
    Q_INVOKABLE void refreshFolders() { emit recentsChanged(); }

signals:
    void managerChanged();
    void remoteChanged();
    void recentsChanged();
    void showSignInSheetChanged();

private:
    void onRemoteChanged();
    bool folderExists(const QString &path) const;

    QPointer<WorkspaceManager> m_manager;
    QPointer<RemoteModeStatus> m_remote;
    FolderCheck m_folderCheck;
    QString m_home;
    bool m_showSignInSheet = false;
    bool m_lastShellPhase = false;
};

} // namespace Quenlark
