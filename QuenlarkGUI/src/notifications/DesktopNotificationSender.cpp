/*
 * Sends one notification as an asynchronous D-Bus method call and leaves the outcome to a reply
 * handler that at most writes a log line. A post passes the enabled check, obtains the connection
 * through connection(), asks for the server's capabilities if that has not been done yet, and then
 * sends Notify without waiting for either answer. Both handlers treat an absent server as a normal
 * condition and stay quiet about it.
 */
#include "notifications/DesktopNotificationSender.h"

#include "foundation/CategoryLogger.h"

#include <QDBusMessage>
#include <QDBusPendingCallWatcher>
#include <QDBusPendingReply>
#include <QVariantMap>

namespace Quenlark {

namespace {

const QString service = QStringLiteral("org.freedesktop.Notifications");
const QString path = QStringLiteral("/org/freedesktop/Notifications");
const QString interface = QStringLiteral("org.freedesktop.Notifications");

// A server that is not running or not installed: no notification, no log.
bool isAbsentServer(const QDBusError &error) {
    return error.type() == QDBusError::ServiceUnknown || error.type() == QDBusError::NoServer ||
           error.type() == QDBusError::Disconnected;
}

} // namespace

// With a ready connection m_connect stays empty, and connection() has no need to call it.
DesktopNotificationSender::DesktopNotificationSender(QDBusConnection connection, bool enabled, QObject *parent)
    : QObject(parent), m_connection(std::move(connection)), m_enabled(enabled) {}

DesktopNotificationSender::DesktopNotificationSender(std::function<QDBusConnection()> connect, bool enabled,
                                                     QObject *parent)
    : QObject(parent), m_connect(std::move(connect)), m_enabled(enabled) {}

std::unique_ptr<DesktopNotificationSender> DesktopNotificationSender::forApplication(bool enabled) {
    return std::make_unique<DesktopNotificationSender>([] { return QDBusConnection::sessionBus(); }, enabled);
}

QDBusConnection &DesktopNotificationSender::connection() {
    // The optional is filled once and then reused, so later posts share the connection made by the
    // first.
    if (!m_connection)
        m_connection = m_connect();
    return *m_connection;
}

void DesktopNotificationSender::postNotification(const QString &title, const QString &body) {
    // The enabled flag is tested first: short-circuiting keeps a disabled sender from calling
    // connection() and so from opening a bus.
    if (!m_enabled || !connection().isConnected())
        return;

    if (!m_askedCapabilities) {
        // The desktop's counterpart of asking for permission once: learn
        // whether a server answers, and log what it offers.
        m_askedCapabilities = true;
        // The flag is already set here, so the question goes out once even if it fails. The answer
        // does not hold back or cancel the notification below.
        const QDBusMessage ask =
            QDBusMessage::createMethodCall(service, path, interface, QStringLiteral("GetCapabilities"));
        // The sender owns the watcher as parent, so a call still pending when the sender is
        // destroyed takes its handler with it; otherwise the handler releases the watcher.
        auto *watcher = new QDBusPendingCallWatcher(connection().asyncCall(ask), this);
        connect(watcher, &QDBusPendingCallWatcher::finished, this, [](QDBusPendingCallWatcher *call) {
            QDBusPendingReply<QStringList> reply = *call;
            if (reply.isError()) {
                if (!isAbsentServer(reply.error()))
                    CategoryLogger::ui().log(LogLevel::warning, "Native notification authorization request failed",
                                             LogMetadata{{"error", reply.error().message().toStdString()}});
            } else {
                CategoryLogger::ui().log(LogLevel::info, "Native notification authorization status",
                                         LogMetadata{{"granted", "true"}});
            }
            call->deleteLater();
        });
    }

    QDBusMessage notify = QDBusMessage::createMethodCall(service, path, interface, QStringLiteral("Notify"));
    // The argument order and the integer widths form the call's D-Bus signature, so the explicit
    // quint32 and qint32 must stay. A body of "a < b" is sent as "a &lt; b".
    notify << QStringLiteral("QuenlarkGUI") << quint32(0) << QString() << title << body.toHtmlEscaped() << QStringList()
           << QVariantMap{{QStringLiteral("desktop-entry"), QStringLiteral("quenlark-gui")}} << qint32(-1);
    ++m_postsSent;
    auto *watcher = new QDBusPendingCallWatcher(connection().asyncCall(notify), this);
    connect(watcher, &QDBusPendingCallWatcher::finished, this, [](QDBusPendingCallWatcher *call) {
        const QDBusPendingReply<quint32> reply = *call;
        if (reply.isError() && !isAbsentServer(reply.error()))
            CategoryLogger::ui().log(LogLevel::warning, "Failed to post native notification",
                                     LogMetadata{{"error", reply.error().message().toStdString()}});
        call->deleteLater();
    });
}

} // namespace Quenlark
