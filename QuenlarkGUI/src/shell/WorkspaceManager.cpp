/*
 * Folders become the active workspace by two paths here. A direct open resolves the path, makes it
 * active and records it; a request from outside goes through handleOpenURL, which opens a folder
 * already among the recents or parks it until confirmPendingOpen or cancelPendingOpen. Recording
 * or removing a recent emits recentsChanged and then calls saveRecents, which alone writes the
 * settings and which holdSaves can defer. The recents should be loaded before requests are
 * handled, since they decide which folders open without a question.
 */
#include "shell/WorkspaceManager.h"

#include "foundation/CategoryLogger.h"
#include "foundation/EscapedText.h"
#include "process/WorkspacePaths.h"
#include "shell/AppServices.h"

#include <QDateTime>
#include <QFileInfo>
#include <QSettings>

#include <utility>

namespace Quenlark {

namespace {

const QString recentsKey = QStringLiteral("quenlark.recentWorkspaces");

} // namespace

WorkspaceManager::WorkspaceManager(QSettings *settings, const StartupEnvironment &environment, AppServices *services,
                                   QObject *parent)
    : QObject(parent), m_settings(settings), m_services(services), m_app(new App(std::nullopt, environment, this)) {
    // Milliseconds become fractional seconds, so 1500 ms is 1.5; recentsValue multiplies by 1000
    // to turn them back into a date.
    now = [] { return double(QDateTime::currentMSecsSinceEpoch()) / 1000.0; };
}

QVariantList WorkspaceManager::recentsValue() const {
    QVariantList list;
    for (const RecentWorkspace &recent : m_recents)
        list.append(QVariantMap{{"path", recent.path},
                                {"displayName", recent.displayName},
                                {"lastOpened", QDateTime::fromMSecsSinceEpoch(qint64(recent.lastOpened * 1000))}});
    return list;
}

void WorkspaceManager::openWorkspace(const QString &path) {
    const QString resolved = QString::fromStdString(resolveWorkspacePath(path.toStdString()));
    // The signal is sent only when the path differs, but reopening the active folder is still
    // recorded, which moves it to the front with a new time.
    if (m_activeWorkspacePath != resolved) {
        m_activeWorkspacePath = resolved;
        emit activeWorkspacePathChanged();
    }
    recordRecent(resolved);
    CategoryLogger::ui().log(LogLevel::info, "WorkspaceManager opened workspace",
                             LogMetadata{{"path", resolved.toStdString()}});
}

void WorkspaceManager::openWorkspaceUrl(const QUrl &folder) {
    if (folder.isLocalFile())
        openWorkspace(folder.toLocalFile());
}

void WorkspaceManager::handleOpenURL(const QUrl &url) {
    const auto requested = workspacePathFromURL(url);
    if (!requested)
        return;
    // openWorkspace records paths resolved by this same function, so plain string equality can
    // find them in the recents.
    const QString resolved = QString::fromStdString(resolveWorkspacePath(requested->toStdString()));
    for (const RecentWorkspace &recent : m_recents) {
        if (recent.path == resolved) {
            openWorkspace(resolved);
            return;
        }
    }
    // Tested after the recents, so a recent folder still opens while another request waits, and
    // that request stays pending.
    if (!m_pendingOpenPath.isEmpty()) {
        CategoryLogger::ui().log(LogLevel::warning,
                                 "Ignored an open request while another waits for the user's confirmation",
                                 LogMetadata{{"path", resolved.toStdString()}});
        return;
    }
    const QFileInfo info(resolved);
    // canonicalFilePath follows every link and gives an empty string when the path leads nowhere.
    const QString target = info.canonicalFilePath();
    if (!info.exists() || !QFileInfo(target).isDir()) {
        CategoryLogger::ui().log(LogLevel::warning, "Ignored an open request for a folder that does not exist",
                                 LogMetadata{{"path", resolved.toStdString()}});
        return;
    }
    // The target is fixed now: a link changed after the question cannot send the answer elsewhere.
    setPendingOpen(target, escapedForDisplay(resolved), target == resolved ? QString() : escapedForDisplay(target));
}

void WorkspaceManager::confirmPendingOpen() {
    // Copied first because setPendingOpen empties the member. The request is cleared before
    // opening, so listeners to the open no longer see it waiting; with nothing pending the path is
    // empty and nothing opens.
    const QString path = m_pendingOpenPath;
    setPendingOpen({});
    if (!path.isEmpty())
        openWorkspace(path);
}

void WorkspaceManager::cancelPendingOpen() { setPendingOpen({}); }

void WorkspaceManager::setPendingOpen(const QString &path, const QString &text, const QString &target) {
    if (m_pendingOpenPath == path && m_pendingOpenText == text && m_pendingOpenTarget == target)
        return;
    // All three members are set before the one signal they share, so a listener never reads the
    // new path with the old text.
    m_pendingOpenPath = path;
    m_pendingOpenText = text;
    m_pendingOpenTarget = target;
    emit pendingOpenPathChanged();
}

void WorkspaceManager::removeRecent(const QString &path) {
    // Saved even when nothing matched, as every removal is.
    std::erase_if(m_recents, [&](const RecentWorkspace &recent) { return recent.path == path; });
    emit recentsChanged();
    saveRecents();
}

void WorkspaceManager::loadRecents() {
    const QVariant stored = m_settings->value(recentsKey);
    m_recents = stored.isValid() ? decodeRecentWorkspaces(stored.toByteArray()) : RecentWorkspaces{};
    emit recentsChanged();
}

void WorkspaceManager::recordRecent(const QString &path) {
    recordRecentWorkspace(m_recents, path, now());
    emit recentsChanged();
    saveRecents();
}

void WorkspaceManager::holdSaves() { m_savesHeld = true; }

void WorkspaceManager::releaseSaves() {
    m_savesHeld = false;
    // The hold must already be lifted, or saveRecents would only mark itself waiting again.
    // However many saves were held, the list is written once, as it stands now.
    if (std::exchange(m_saveWaiting, false))
        saveRecents();
}

void WorkspaceManager::saveRecents() {
    if (m_savesHeld) {
        m_saveWaiting = true;
        return;
    }
    m_settings->setValue(recentsKey, encodeRecentWorkspaces(m_recents));
    // Forces the write out now instead of leaving it to the event loop, before anyone is told of
    // the save.
    m_settings->sync();
    emit stateChanged();
    if (m_services)
        m_services->appState().postStateChanged();
}

} // namespace Quenlark
