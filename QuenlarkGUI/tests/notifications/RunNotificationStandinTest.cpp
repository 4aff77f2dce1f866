// The run monitor end to end: the `quenlark` stand-in as the engine runtime on
// a copy of the demo, a run launched as `quenlark up` launches it, its gate
// approved through the client. The toasts name the gate and then the finish,
// and with the application inactive a recording notification server on a
// private session bus receives the same titles and bodies.
#include "gateway/QuenlarkClient.h"
#include "gateway/RuntimeDispatcher.h"
#include "notifications/AppNotifications.h"
#include "notifications/DesktopNotificationSender.h"
#include "notifications/RunNotificationMonitor.h"

#include "GatewayTestSupport.h"
#include "NotificationBus.h"

#include <QTest>

#include <gtest/gtest.h>

using namespace Quenlark;
using namespace notificationtest;
using gatewaytest::StandinTools;
using gatewaytest::TempDir;
namespace fs = std::filesystem;

namespace {

// The toasts about one run, oldest first ("title|message").
QStringList toastsFor(const std::vector<std::pair<QString, QString>> &all, const QString &label) {
    QStringList texts;
    for (const auto &[title, message] : all)
        if (message.contains(label))
            texts << title + u'|' + message;
    return texts;
}

} // namespace

TEST(RunNotificationStandin, ApprovalThenFinishAsToastsAndDesktopNotifications) {
    PrivateBus bus;
    ASSERT_FALSE(bus.address().isEmpty()) << "dbus-daemon did not start";
    QDBusConnection serverBus = QDBusConnection::connectToBus(bus.address(), QStringLiteral("run-monitor-server"));
    FakeNotificationServer server;
    ASSERT_TRUE(serverBus.registerObject(QStringLiteral("/org/freedesktop/Notifications"), &server,
                                         QDBusConnection::ExportAllSlots));
    ASSERT_TRUE(serverBus.registerService(QStringLiteral("org.freedesktop.Notifications")));
    QDBusConnection clientBus = QDBusConnection::connectToBus(bus.address(), QStringLiteral("run-monitor-client"));

    StandinTools tools;
    TempDir workspace;
    fs::copy(QUENLARK_DEMO_DIR, workspace.path(), fs::copy_options::recursive);
    {
        QuenlarkClient client(workspace.path(), std::make_shared<RuntimeDispatcher>(QUENLARK_STANDIN_QUENLARK));
        AppNotifications notifications(std::make_unique<DesktopNotificationSender>(clientBus, true));
        notifications.setAppActive(false);
        // Every toast shown, as the overlay keeps only the newest three.
        std::vector<std::pair<QString, QString>> shown;
        RunNotificationMonitor monitor(notifications);
        QObject::connect(notifications.toastModel(), &QAbstractItemModel::rowsInserted, [&] {
            const auto &toast = notifications.toasts().back();
            shown.emplace_back(toast.title, toast.message);
        });
        monitor.start(&client);
        ASSERT_TRUE(monitor.isRunning());

        auto launched = QCoro::waitFor(client.runWorkflow(".quenlark/workflows/review.tsx", {}));
        ASSERT_TRUE(launched) << launched.error().description();
        const QString label = QString::fromStdString(runLabel(launched->runId));
        const QString approval =
            QStringLiteral("Approval needed|Review gate\nrun: ") + label + QStringLiteral(" \u00B7 review");
        ASSERT_TRUE(QTest::qWaitFor([&] { return toastsFor(shown, label).size() == 1; }, 60000));
        EXPECT_EQ(toastsFor(shown, label), QStringList{approval});

        auto approved = QCoro::waitFor(client.approveNode(launched->runId, "review-gate"));
        ASSERT_TRUE(approved) << approved.error().description();
        ASSERT_TRUE(QTest::qWaitFor([&] { return toastsFor(shown, label).size() == 2; }, 60000));
        const QString finished = QStringLiteral("Run finished|") + label + QStringLiteral(" completed successfully");
        EXPECT_EQ(toastsFor(shown, label), (QStringList{approval, finished}));

        // The desktop received the same texts.
        ASSERT_TRUE(QTest::qWaitFor(
            [&] {
                int ours = 0;
                for (const auto &posted : server.posted)
                    ours += posted.body.contains(label) ? 1 : 0;
                return ours == 2;
            },
            20000));
        QStringList posted;
        for (const auto &post : server.posted)
            if (post.body.contains(label))
                posted << post.summary + u'|' + post.body;
        EXPECT_EQ(posted, (QStringList{approval, finished}));
        monitor.cancel();
        EXPECT_FALSE(monitor.isRunning());
    }
    serverBus.unregisterService(QStringLiteral("org.freedesktop.Notifications"));
    QDBusConnection::disconnectFromBus(QStringLiteral("run-monitor-server"));
    QDBusConnection::disconnectFromBus(QStringLiteral("run-monitor-client"));
}
