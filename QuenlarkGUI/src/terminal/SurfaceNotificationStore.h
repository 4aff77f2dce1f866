#pragma once
// SurfaceNotificationStore: attention marks of workspace surfaces. A
// terminal's notification is kept as the surface's latest with a count; on
// the focused surface it lights the focus indicator, on any other it marks
// the surface unread and shows a 5-second toast. The workspace code sets the
// focused surface and workspace and each surface's workspace, and marks
// surfaces read. Surface and workspace ids are UUID texts. Main thread.

#include <QDateTime>
#include <QObject>
#include <QString>
#include <QtQml/qqmlregistration.h>

#include <functional>
#include <map>
#include <optional>
#include <set>

namespace Quenlark {

class AppNotifications;

struct SurfaceNotification {
    QString id;
    std::optional<QString> workspaceId;
    QString surfaceId;
    QString title;
    QString body;
    QDateTime timestamp;
    friend bool operator==(const SurfaceNotification &, const SurfaceNotification &) = default;
};

class SurfaceNotificationStore : public QObject {
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("Made by the composition root")

public:
    using Clock = std::function<QDateTime()>;

    // Toasts go to `notifications`; `clock` null is the system clock.
    explicit SurfaceNotificationStore(AppNotifications &notifications, Clock clock = {}, QObject *parent = nullptr);

    Q_INVOKABLE void post(const QString &surfaceId, const QString &title, const QString &body);
    Q_INVOKABLE void markRead(const QString &surfaceId);
    std::optional<QString> latestUnreadSurfaceId(const std::optional<QString> &workspaceId = std::nullopt) const;
    bool workspaceHasUnread(const QString &workspaceId) const;
    void removeSurface(const QString &surfaceId);
    // Lights the focused surface's indicator for `seconds`.
    void flashFocusedPane(double seconds);

    // Written by the workspace code.
    void setSurfaceWorkspaceId(const QString &surfaceId, const QString &workspaceId);
    Q_INVOKABLE void setFocusedSurface(const QString &surfaceId, const QString &workspaceId = {});

    const std::map<QString, SurfaceNotification> &notificationsBySurfaceId() const { return m_notifications; }
    const std::map<QString, qint64> &notificationCountBySurfaceId() const { return m_counts; }
    const std::set<QString> &unreadSurfaceIds() const { return m_unread; }
    const std::set<QString> &focusedIndicatorSurfaceIds() const { return m_focusedIndicator; }
    const std::set<QString> &erroredSurfaceIds() const { return m_errored; }
    const std::optional<QString> &focusedSurfaceId() const { return m_focusedSurfaceId; }
    const std::optional<QString> &focusedWorkspaceId() const { return m_focusedWorkspaceId; }
    // The workspace of each surface the workspace code told about.
    const std::map<QString, QString> &surfaceWorkspaceIds() const { return m_surfaceWorkspaceIds; }

signals:
    void changed();

private:
    AppNotifications &notifications();

    AppNotifications &m_toasts;
    Clock m_clock;
    std::map<QString, SurfaceNotification> m_notifications;
    std::map<QString, qint64> m_counts;
    std::set<QString> m_unread;
    std::set<QString> m_focusedIndicator;
    std::set<QString> m_errored;
    std::map<QString, QString> m_surfaceWorkspaceIds;
    std::optional<QString> m_focusedSurfaceId;
    std::optional<QString> m_focusedWorkspaceId;
};

} // namespace Quenlark
