#include "shell/WelcomeViewModel.h"

#include <QDir>
#include <QFileInfo>

namespace Quenlark {

QString welcomeRemoteStatusMessage(RemoteModePhase phase) {
    switch (phase) {
    case RemoteModePhase::bootBlocked: return QStringLiteral("Connecting to your remote sandboxes\u2026");
    case RemoteModePhase::slowBoot: return QStringLiteral("This is taking longer than expected.");
    case RemoteModePhase::stalledBoot: return QStringLiteral("Still connecting. You can cancel and try again.");
    case RemoteModePhase::reconnecting: return QStringLiteral("Reconnecting\u2026 local tabs stay available.");
    default: return {};
    }
}

WelcomeViewModel::WelcomeViewModel(QObject *parent) : QObject(parent), m_home(QDir::homePath()) {}

void WelcomeViewModel::setManager(WorkspaceManager *manager) {
    if (m_manager == manager)
        return;
    if (m_manager)
        disconnect(m_manager, nullptr, this, nullptr);
    m_manager = manager;
    if (manager)
        connect(manager, &WorkspaceManager::recentsChanged, this, &WelcomeViewModel::recentsChanged);
    emit managerChanged();
    emit recentsChanged();
}

void WelcomeViewModel::setRemoteMode(RemoteModeStatus *remote) {
    if (m_remote == remote)
        return;
    if (m_remote)
        disconnect(m_remote, nullptr, this, nullptr);
    m_remote = remote;
    if (remote)
        connect(remote, &RemoteModeStatus::changed, this, &WelcomeViewModel::onRemoteChanged);
    // The flag at first display closes nothing.
    m_lastShellPhase = remoteShellPhase();
    emit remoteChanged();
}

void WelcomeViewModel::onRemoteChanged() {
    const bool shellPhase = remoteShellPhase();
    if (shellPhase && !m_lastShellPhase)
        setShowSignInSheet(false);
    m_lastShellPhase = shellPhase;
    emit remoteChanged();
}

void WelcomeViewModel::setFolderCheck(FolderCheck check) {
    m_folderCheck = std::move(check);
    emit recentsChanged();
}

void WelcomeViewModel::setHomeDirectory(QString home) {
    m_home = std::move(home);
    emit recentsChanged();
}

bool WelcomeViewModel::folderExists(const QString &path) const {
    if (m_folderCheck)
        return m_folderCheck(path);
    return QFileInfo(path).isDir();
}

QVariantList WelcomeViewModel::recents() const {
    QVariantList list;
    if (!m_manager)
        return list;
    for (const RecentWorkspace &recent : m_manager->recents()) {
        QString shown = recent.path;
        if (!m_home.isEmpty() && m_home != QLatin1String("/") && (shown == m_home || shown.startsWith(m_home + u'/')))
            shown = u'~' + shown.mid(m_home.size());
        list.append(QVariantMap{{QStringLiteral("path"), recent.path},
                                {QStringLiteral("displayName"), recent.displayName},
                                {QStringLiteral("shownPath"), shown},
                                {QStringLiteral("missing"), !folderExists(recent.path)}});
    }
    return list;
}

bool WelcomeViewModel::remoteFeatureEnabled() const { return m_remote && m_remote->isRemoteFeatureEnabled(); }

bool WelcomeViewModel::remoteShellPhase() const { return m_remote && isRemoteShellPhase(m_remote->phase()); }

QString WelcomeViewModel::remoteStatusMessage() const {
    return m_remote ? welcomeRemoteStatusMessage(m_remote->phase()) : QString();
}

bool WelcomeViewModel::showsCancelBoot() const { return m_remote && m_remote->phase() == RemoteModePhase::stalledBoot; }

void WelcomeViewModel::setShowSignInSheet(bool show) {
    if (m_showSignInSheet == show)
        return;
    m_showSignInSheet = show;
    emit showSignInSheetChanged();
}

AuthViewModel *WelcomeViewModel::authModel() const { return m_remote ? m_remote->authModel() : nullptr; }

void WelcomeViewModel::openRecent(const QString &path) {
    if (m_manager && folderExists(path))
        m_manager->openWorkspace(path);
}

void WelcomeViewModel::removeRecent(const QString &path) {
    if (m_manager)
        m_manager->removeRecent(path);
}

void WelcomeViewModel::browseSandboxes() {
    if (m_remote && m_remote->isRemoteFeatureEnabled())
        m_remote->setShouldPresentRemoteShell(true);
}

void WelcomeViewModel::cancelBoot() {
    if (m_remote)
        m_remote->cancelBoot();
}

} // namespace Quenlark
