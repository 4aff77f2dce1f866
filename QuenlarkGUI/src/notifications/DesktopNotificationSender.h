#pragma once
// Desktop notifications through org.freedesktop.Notifications on the session
// bus. Posting is fire-and-forget: completions only log. Without a session
// bus or a notification server the sender is silently absent; a disabled
// sender (user-interface tests, unit-test runs) posts nothing. Texts are sent
// as plain text: markup characters in the body are escaped, since servers may
// read the body as markup. Main thread.

#include "notifications/NativeNotificationSending.h"

#include <QDBusConnection>
#include <QObject>
#include <QString>

#include <memory>

namespace Quenlark {

class DesktopNotificationSender final : public QObject, public NativeNotificationSending {
    Q_OBJECT

public:
    DesktopNotificationSender(QDBusConnection connection, bool enabled, QObject *parent = nullptr);

    // The application's sender on the session bus; the composition root
    // disables it under user-interface tests and unit-test runners.
    static std::unique_ptr<DesktopNotificationSender> forApplication(bool enabled);

    void postNotification(const QString &title, const QString &body) override;

    // Posts made so far (counted when a request was sent).
    int postsSent() const { return m_postsSent; }

private:
    QDBusConnection m_connection;
    bool m_enabled;
    bool m_askedCapabilities = false;
    int m_postsSent = 0;
};

} // namespace Quenlark
