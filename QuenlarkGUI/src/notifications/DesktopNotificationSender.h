#pragma once
// Desktop notifications through org.freedesktop.Notifications on the session
// bus. Posting is fire-and-forget: completions only log. Without a session
// bus or a notification server the sender is silently absent; a disabled
// sender (user-interface tests, unit-test runs) posts nothing. The
// application's sender takes the session bus at its first post, not when it
// is made: connecting may mean starting a bus first. Texts are sent
// as plain text: markup characters in the body are escaped, since servers may
// read the body as markup. Main thread.

#include "notifications/NativeNotificationSending.h"

#include <QDBusConnection>
#include <QObject>
#include <QString>

#include <functional>
#include <memory>
#include <optional>

namespace Quenlark {

class DesktopNotificationSender final : public QObject, public NativeNotificationSending {
    Q_OBJECT

public:
    DesktopNotificationSender(QDBusConnection connection, bool enabled, QObject *parent = nullptr);
    // Takes its connection from `connect` at the first post of an enabled sender.
    DesktopNotificationSender(std::function<QDBusConnection()> connect, bool enabled, QObject *parent = nullptr);

    // The application's sender on the session bus; the composition root
    // disables it under user-interface tests and unit-test runners.
    static std::unique_ptr<DesktopNotificationSender> forApplication(bool enabled);

    void postNotification(const QString &title, const QString &body) override;

    // Posts made so far (counted when a request was sent).
    int postsSent() const { return m_postsSent; }

private:
    QDBusConnection &connection();

    std::function<QDBusConnection()> m_connect;
    std::optional<QDBusConnection> m_connection;
    bool m_enabled;
    bool m_askedCapabilities = false;
    int m_postsSent = 0;
};

} // namespace Quenlark
