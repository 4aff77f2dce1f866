#pragma once
// A private session bus (a dbus-daemon of the test's own, stopped with it) and
// a fake org.freedesktop.Notifications server that records what it is sent.

#include <QDBusConnection>
#include <QObject>
#include <QProcess>
#include <QStringList>
#include <QTest>
#include <QVariantMap>

#include <vector>

namespace notificationtest {

class FakeNotificationServer : public QObject {
    Q_OBJECT
    Q_CLASSINFO("D-Bus Interface", "org.freedesktop.Notifications")

public:
    struct Posted {
        QString app;
        QString summary;
        QString body;
    };
    std::vector<Posted> posted;
    int capabilityQueries = 0;

public slots:
    QStringList GetCapabilities() {
        ++capabilityQueries;
        return {QStringLiteral("body")};
    }
    uint Notify(const QString &app, uint, const QString &, const QString &summary, const QString &body,
                const QStringList &, const QVariantMap &, int) {
        posted.push_back({app, summary, body});
        return static_cast<uint>(posted.size());
    }
};

// A dbus-daemon of the test's own, stopped with the test.
class PrivateBus {
public:
    PrivateBus() {
        m_daemon.start(QStringLiteral("dbus-daemon"),
                       {QStringLiteral("--session"), QStringLiteral("--nofork"), QStringLiteral("--print-address=1")});
        if (!m_daemon.waitForStarted(10000))
            return;
        if (!QTest::qWaitFor([this] { return m_daemon.canReadLine(); }, 10000))
            return;
        m_address = QString::fromUtf8(m_daemon.readLine()).trimmed();
    }
    ~PrivateBus() {
        m_daemon.kill();
        m_daemon.waitForFinished(5000);
    }
    QString address() const { return m_address; }

private:
    QProcess m_daemon;
    QString m_address;
};

} // namespace notificationtest
