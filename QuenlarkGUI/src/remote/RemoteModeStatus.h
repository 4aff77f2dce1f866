#pragma once
// RemoteModeStatus: what the window reads of remote mode: whether the feature
// is available, the phase of the remote connection, the remote sandboxes open
// as tabs, the three actions of the sidebar's status row, whether the root
// view shows the remote shell, the sign-in model, and the runtime provider the
// window's engine client goes through while signed in. `changed` fires after
// any of them changed. This base reports the feature unavailable, the phase
// signed out and no provider; RemoteModeController is the real one. Main
// thread.

#include <QObject>
#include <QString>
#include <QVariantMap>
#include <QtQml/qqmlregistration.h>

#include <optional>
#include <vector>

namespace Quenlark {

class AuthViewModel;
class QuenlarkRemoteProvider;
struct WorkspaceRow;

enum class RemoteModePhase {
    bootBlocked,
    slowBoot,
    stalledBoot,
    whitelistDenied,
    error,
    disabled,
    signedOut,
    signingIn,
    active,
    reconnecting
};

// "bootBlocked", "slowBoot", … as the phases are named.
QString remoteModePhaseName(RemoteModePhase phase);
// The phases in which the root view may show the remote shell (a boot under
// way, active or reconnecting).
bool isRemoteShellPhase(RemoteModePhase phase);

// A remote workspace open as a sidebar tab.
struct RemoteWorkspaceTab {
    QString workspaceId;
    QString name;
    std::optional<QString> engineId;
    friend bool operator==(const RemoteWorkspaceTab &, const RemoteWorkspaceTab &) = default;
};

// The status row of a phase: text, symbol, colour, button and list part
// ("booting", "connected" or "none"). `message` is the denial's or error's
// text, or while active the shape the service refuses.
struct RemoteStatusRow {
    QString text;
    QString symbol;
    QString color;
    QString button; // "cancel", "signIn", "signOut"
    QString listPart;
};
RemoteStatusRow remoteStatusRow(RemoteModePhase phase, const QString &message = {});

class RemoteModeStatus : public QObject {
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("Built by the application")
    Q_PROPERTY(bool remoteFeatureEnabled READ isRemoteFeatureEnabled NOTIFY changed)
    Q_PROPERTY(QString phaseName READ phaseNameValue NOTIFY changed)
    Q_PROPERTY(
        bool shouldPresentRemoteShell READ shouldPresentRemoteShell WRITE setShouldPresentRemoteShell NOTIFY changed)
    Q_PROPERTY(bool showsRemoteShell READ showsRemoteShell NOTIFY changed)
public:
    using QObject::QObject;
    virtual bool isRemoteFeatureEnabled() const { return false; }
    virtual RemoteModePhase phase() const { return RemoteModePhase::signedOut; }
    virtual QString phaseMessage() const { return {}; }
    virtual std::vector<RemoteWorkspaceTab> openWorkspaceTabs() const { return {}; }
    virtual void closeRemoteTab(const QString &) {}
    // Adds a tab for the row unless one with its workspace id is open.
    virtual void openWorkspaceTab(const WorkspaceRow &) {}
    virtual void cancelBoot() {}
    virtual void signIn() {}
    virtual void signOut() {}
    // The remote engine's provider while signed in; none otherwise.
    virtual QuenlarkRemoteProvider *runtimeProvider() const { return nullptr; }
    // Set by the screens (the welcome screen's "Browse Sandboxes"); cleared on teardown.
    virtual bool shouldPresentRemoteShell() const { return false; }
    virtual void setShouldPresentRemoteShell(bool) {}
    // The sign-in model the sign-in sheet shows; none without cloud sign-in.
    virtual AuthViewModel *authModel() const { return nullptr; }

    QString phaseNameValue() const { return remoteModePhaseName(phase()); }
    // The root view shows the remote shell instead of the welcome screen.
    bool showsRemoteShell() const { return shouldPresentRemoteShell() && isRemoteShellPhase(phase()); }

signals:
    void changed();
};

} // namespace Quenlark
