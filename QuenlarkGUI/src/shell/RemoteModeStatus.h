#pragma once
// RemoteModeStatus: what the sidebar reads of remote mode: whether the
// feature is available, the phase of the remote connection, the remote
// sandboxes open as tabs, the three actions of the status row, and the
// runtime provider the window's engine client goes through while signed in.
// `changed` fires after any of them changed. Until cloud sign-in is part of
// the application, the window's instance reports the feature unavailable,
// the phase signed out and no provider. Main thread.

#include <QObject>
#include <QString>
#include <QVariantMap>

#include <vector>

namespace Quenlark {

class QuenlarkRemoteProvider;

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

struct RemoteWorkspaceTab {
    QString workspaceId;
    QString name;
};

// The status row of a phase: text, symbol, colour, button and list part
// ("booting", "connected" or "none"). `message` is the denial's or error's text.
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
public:
    using QObject::QObject;
    virtual bool isRemoteFeatureEnabled() const { return false; }
    virtual RemoteModePhase phase() const { return RemoteModePhase::signedOut; }
    virtual QString phaseMessage() const { return {}; }
    virtual std::vector<RemoteWorkspaceTab> openWorkspaceTabs() const { return {}; }
    virtual void closeRemoteTab(const QString &) {}
    virtual void cancelBoot() {}
    virtual void signIn() {}
    virtual void signOut() {}
    // The remote engine's provider while signed in; none otherwise.
    virtual QuenlarkRemoteProvider *runtimeProvider() const { return nullptr; }
signals:
    void changed();
};

} // namespace Quenlark
