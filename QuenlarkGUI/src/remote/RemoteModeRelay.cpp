#include "remote/RemoteModeRelay.h"

namespace Quenlark {

void RemoteModeRelay::setTarget(RemoteModeStatus *target) {
    if (target == m_target)
        return;
    if (m_target)
        disconnect(m_target, nullptr, this, nullptr);
    m_target = target;
    if (target)
        connect(target, &RemoteModeStatus::changed, this, &RemoteModeStatus::changed);
    emit changed();
}

bool RemoteModeRelay::isRemoteFeatureEnabled() const {
    return m_target ? m_target->isRemoteFeatureEnabled() : RemoteModeStatus::isRemoteFeatureEnabled();
}

RemoteModePhase RemoteModeRelay::phase() const { return m_target ? m_target->phase() : RemoteModeStatus::phase(); }

QString RemoteModeRelay::phaseMessage() const {
    return m_target ? m_target->phaseMessage() : RemoteModeStatus::phaseMessage();
}

std::vector<RemoteWorkspaceTab> RemoteModeRelay::openWorkspaceTabs() const {
    return m_target ? m_target->openWorkspaceTabs() : RemoteModeStatus::openWorkspaceTabs();
}

void RemoteModeRelay::closeRemoteTab(const QString &workspaceId) {
    if (m_target)
        m_target->closeRemoteTab(workspaceId);
}

void RemoteModeRelay::openWorkspaceTab(const WorkspaceRow &row) {
    if (m_target)
        m_target->openWorkspaceTab(row);
}

void RemoteModeRelay::cancelBoot() {
    if (m_target)
        m_target->cancelBoot();
}

void RemoteModeRelay::signIn() {
    if (m_target)
        m_target->signIn();
}

void RemoteModeRelay::signOut() {
    if (m_target)
        m_target->signOut();
}

QuenlarkRemoteProvider *RemoteModeRelay::runtimeProvider() const {
    return m_target ? m_target->runtimeProvider() : RemoteModeStatus::runtimeProvider();
}

bool RemoteModeRelay::shouldPresentRemoteShell() const {
    return m_target ? m_target->shouldPresentRemoteShell() : RemoteModeStatus::shouldPresentRemoteShell();
}

void RemoteModeRelay::setShouldPresentRemoteShell(bool present) {
    if (m_target)
        m_target->setShouldPresentRemoteShell(present);
}

AuthViewModel *RemoteModeRelay::authModel() const {
    return m_target ? m_target->authModel() : RemoteModeStatus::authModel();
}

} // namespace Quenlark
