/*
 * Tracks which terminal surfaces want attention and tells views through changed(). A post stores
 * the surface's latest notification, then either marks the focused surface with an indicator or
 * marks another surface unread and shows a toast. Focusing a surface or calling markRead clears
 * these marks, while the stored notification stays until removeSurface. Per-surface state sits in
 * separate containers keyed by surface id, so a new one also needs clearing in removeSurface.
 */
#include "terminal/SurfaceNotificationStore.h"

#include "notifications/AppNotifications.h"

#include <QPointer>
#include <QTimer>
#include <QUuid>

#include <algorithm>
#include <cmath>

namespace Quenlark {

SurfaceNotificationStore::SurfaceNotificationStore(AppNotifications &notifications, Clock clock, QObject *parent)
    : QObject(parent), m_toasts(notifications), m_clock(std::move(clock)) {}

AppNotifications &SurfaceNotificationStore::notifications() { return m_toasts; }

void SurfaceNotificationStore::post(const QString &surfaceId, const QString &title, const QString &body) {
    std::optional<QString> workspace;
    if (const auto it = m_surfaceWorkspaceIds.find(surfaceId); it != m_surfaceWorkspaceIds.end())
        workspace = it->second;
    QString trimmedTitle = title.trimmed();
    if (trimmedTitle.isEmpty())
        trimmedTitle = QStringLiteral("Terminal");
    const QString trimmedBody = body.trimmed();
    // Replaces the surface's earlier notification, while the count below keeps growing until it is
    // read. Without an injected clock the current UTC time is used.
    m_notifications[surfaceId] = {
        QUuid::createUuid().toString(QUuid::WithoutBraces).toUpper(), workspace, surfaceId, trimmedTitle, trimmedBody,
        m_clock ? m_clock() : QDateTime::currentDateTimeUtc()};
    ++m_counts[surfaceId];
    // The user is already looking at this surface, so it gets the indicator but no unread mark and
    // no toast.
    if (m_focusedSurfaceId == surfaceId) {
        m_focusedIndicator.insert(surfaceId);
        emit changed();
        return;
    }
    m_unread.insert(surfaceId);
    emit changed();
    notifications().show(trimmedTitle,
                         trimmedBody.isEmpty() ? QStringLiteral("Terminal needs attention.") : trimmedBody,
                         GUINotificationLevel::info, false, 5.0);
}

void SurfaceNotificationStore::markRead(const QString &surfaceId) {
    // The erase results are added rather than joined with ||, which would stop at the first hit
    // and leave the other containers uncleared.
    const bool changedAny = m_unread.erase(surfaceId) + m_focusedIndicator.erase(surfaceId) + m_counts.erase(surfaceId);
    if (changedAny)
        emit changed();
}

std::optional<QString>
SurfaceNotificationStore::latestUnreadSurfaceId(const std::optional<QString> &workspaceId) const {
    const SurfaceNotification *best = nullptr;
    for (const auto &[surface, notification] : m_notifications) {
        if (!m_unread.contains(surface))
            continue;
        // A notification posted without a workspace never matches a requested one; with no
        // workspace requested, all unread surfaces compete.
        if (workspaceId && notification.workspaceId != workspaceId)
            continue;
        if (!best || notification.timestamp > best->timestamp)
            best = &notification;
    }
    return best ? std::optional(best->surfaceId) : std::nullopt;
}

bool SurfaceNotificationStore::workspaceHasUnread(const QString &workspaceId) const {
    return std::ranges::any_of(m_surfaceWorkspaceIds, [&](const auto &entry) {
        return entry.second == workspaceId &&
               (m_unread.contains(entry.first) || m_focusedIndicator.contains(entry.first));
    });
}

void SurfaceNotificationStore::removeSurface(const QString &surfaceId) {
    m_surfaceWorkspaceIds.erase(surfaceId);
    m_notifications.erase(surfaceId);
    m_counts.erase(surfaceId);
    m_unread.erase(surfaceId);
    m_focusedIndicator.erase(surfaceId);
    m_errored.erase(surfaceId);
    if (m_focusedSurfaceId == surfaceId)
        m_focusedSurfaceId.reset();
    emit changed();
}

void SurfaceNotificationStore::flashFocusedPane(double seconds) {
    if (!m_focusedSurfaceId) {
        notifications().show(QStringLiteral("Workspace"), QStringLiteral("No focused pane to flash."),
                             GUINotificationLevel::info, false, 5.0);
        return;
    }
    // Copied because the focus may move before the timer fires, and the flash must end on the
    // surface where it began.
    const QString surface = *m_focusedSurfaceId;
    m_focusedIndicator.insert(surface);
    emit changed();
    // 0.5 seconds gives 500 ms; zero, negative, infinite or NaN input gives 0. The cap of
    // 86,400,000 ms, one day, keeps the conversion within int.
    const int ms = std::isfinite(seconds) && seconds > 0 ? int(std::min(seconds * 1000.0, 86'400'000.0)) : 0;
    QPointer self(this);
    QTimer::singleShot(ms, this, [self, surface] {
        // If the mark was cleared in the meantime, erase returns 0 and no signal is sent.
        if (self && self->m_focusedIndicator.erase(surface))
            emit self->changed();
    });
}

void SurfaceNotificationStore::setSurfaceWorkspaceId(const QString &surfaceId, const QString &workspaceId) {
    m_surfaceWorkspaceIds[surfaceId] = workspaceId;
    emit changed();
}

// An empty id means no focus. The focus is stored before markRead, so listeners to its signal
// already see the new one; changed() may fire twice.
void SurfaceNotificationStore::setFocusedSurface(const QString &surfaceId, const QString &workspaceId) {
    m_focusedSurfaceId = surfaceId.isEmpty() ? std::nullopt : std::optional(surfaceId);
    m_focusedWorkspaceId = workspaceId.isEmpty() ? std::nullopt : std::optional(workspaceId);
    if (!surfaceId.isEmpty())
        markRead(surfaceId);
    emit changed();
}

} // namespace Quenlark
