#pragma once
// RemoteModeRelay: a remote-mode status that stays one object while the
// controller behind it is given later or changes. It reads and acts through
// its target (the base's answers while it has none: unavailable, signed out)
// and fires `changed` when the target does and when the target changes. A
// window hands it to its screens at construction, so that a screen follows
// the process's remote mode without the window reaching into the screen.
// Main thread.

#include "remote/RemoteModeStatus.h"

#include <QPointer>

namespace Quenlark {

class RemoteModeRelay : public RemoteModeStatus {
    Q_OBJECT
public:
    using RemoteModeStatus::RemoteModeStatus;

    RemoteModeStatus *target() const { return m_target; }
    // Follows `target` from now on (null: none); `changed` fires when it differs.
    void setTarget(RemoteModeStatus *target);

    bool isRemoteFeatureEnabled() const override;
    RemoteModePhase phase() const override;
    QString phaseMessage() const override;
    std::vector<RemoteWorkspaceTab> openWorkspaceTabs() const override;
    void closeRemoteTab(const QString &workspaceId) override;
    void openWorkspaceTab(const WorkspaceRow &row) override;
    void cancelBoot() override;
    void signIn() override;
    void signOut() override;
    QuenlarkRemoteProvider *runtimeProvider() const override;
    bool shouldPresentRemoteShell() const override;
    void setShouldPresentRemoteShell(bool present) override;
    AuthViewModel *authModel() const override;

private:
    QPointer<RemoteModeStatus> m_target;
};

} // namespace Quenlark
