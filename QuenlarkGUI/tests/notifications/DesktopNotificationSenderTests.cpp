// Desktop notifications against a private session bus with a fake
// notification server; and silence when no server runs.
#include "notifications/DesktopNotificationSender.h"

#include "NotificationBus.h"

#include <QDBusConnection>
#include <QDBusConnectionInterface>
#include <QProcess>
#include <QSignalSpy>
#include <QTest>

#include <gtest/gtest.h>

namespace desktopnotificationsendertests {

using namespace Quenlark;
using namespace notificationtest;

TEST(DesktopNotificationTest, PostsToTheServerOnTheBus) {
    PrivateBus bus;
    ASSERT_FALSE(bus.address().isEmpty()) << "dbus-daemon did not start";
    QDBusConnection serverBus = QDBusConnection::connectToBus(bus.address(), QStringLiteral("notification-server"));
    ASSERT_TRUE(serverBus.isConnected());
    FakeNotificationServer server;
    ASSERT_TRUE(serverBus.registerObject(QStringLiteral("/org/freedesktop/Notifications"), &server,
                                         QDBusConnection::ExportAllSlots));
    ASSERT_TRUE(serverBus.registerService(QStringLiteral("org.freedesktop.Notifications")));

    QDBusConnection clientBus = QDBusConnection::connectToBus(bus.address(), QStringLiteral("notification-client"));
    {
        DesktopNotificationSender sender(clientBus, true);
        sender.postNotification(QStringLiteral("Approval needed"), QStringLiteral("Deploy <prod> & more"));
        sender.postNotification(QStringLiteral("Second"), QString());
        ASSERT_TRUE(QTest::qWaitFor([&] { return server.posted.size() == 2; }, 10000));
        EXPECT_EQ(server.posted[0].app, QStringLiteral("QuenlarkGUI"));
        EXPECT_EQ(server.posted[0].summary, QStringLiteral("Approval needed"));
        EXPECT_EQ(server.posted[0].body, QStringLiteral("Deploy &lt;prod&gt; &amp; more"));
        EXPECT_EQ(server.capabilityQueries, 1); // asked once per sender

        DesktopNotificationSender disabled(clientBus, false);
        disabled.postNotification(QStringLiteral("Never"), QString());
        EXPECT_EQ(disabled.postsSent(), 0);
    }
    serverBus.unregisterService(QStringLiteral("org.freedesktop.Notifications"));
    QDBusConnection::disconnectFromBus(QStringLiteral("notification-server"));
    QDBusConnection::disconnectFromBus(QStringLiteral("notification-client"));
}

TEST(DesktopNotificationTest, SilentWithoutServerOrBus) {
    PrivateBus bus;
    ASSERT_FALSE(bus.address().isEmpty());
    QDBusConnection clientBus = QDBusConnection::connectToBus(bus.address(), QStringLiteral("lonely-client"));
    DesktopNotificationSender sender(clientBus, true);
    sender.postNotification(QStringLiteral("Nobody listens"), QString());
    EXPECT_EQ(sender.postsSent(), 1);
    QTest::qWait(0); // the failed calls only finish quietly
    QDBusConnection::disconnectFromBus(QStringLiteral("lonely-client"));

    DesktopNotificationSender unconnected(QDBusConnection(QStringLiteral("never-connected")), true);
    unconnected.postNotification(QStringLiteral("x"), QString());
    EXPECT_EQ(unconnected.postsSent(), 0);
}

TEST(DesktopNotificationTest, TakesItsConnectionAtTheFirstPost) {
    PrivateBus bus;
    ASSERT_FALSE(bus.address().isEmpty());
    int connects = 0;
    const auto connect = [&] {
        ++connects;
        return QDBusConnection::connectToBus(bus.address(), QStringLiteral("first-post-client"));
    };
    {
        DesktopNotificationSender disabled(connect, false);
        disabled.postNotification(QStringLiteral("Never"), QString());
        DesktopNotificationSender sender(connect, true);
        EXPECT_EQ(connects, 0);
        sender.postNotification(QStringLiteral("First"), QString());
        sender.postNotification(QStringLiteral("Second"), QString());
        EXPECT_EQ(connects, 1);
        EXPECT_EQ(sender.postsSent(), 2);
        QTest::qWait(0);
    }
    QDBusConnection::disconnectFromBus(QStringLiteral("first-post-client"));
}

} // namespace desktopnotificationsendertests
