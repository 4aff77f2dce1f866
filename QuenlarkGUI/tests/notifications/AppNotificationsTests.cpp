// The toast queue on hand-fired timers, and desktop posting.
#include "notifications/AppNotifications.h"
#include "notifications/DesktopNotificationSender.h"
#include "notifications/ToastTimers.h"

#include <QAbstractItemModelTester>
#include <QTest>

#include <gtest/gtest.h>

#include <map>

namespace appnotificationstests {

using namespace Quenlark;

namespace {

class ManualTimers final : public ToastTimers {
public:
    struct Timer {
        std::chrono::milliseconds after;
        std::function<void()> fire;
    };
    std::map<QString, Timer> running;
    std::vector<QString> cancelled;

    void start(const QString &id, std::chrono::milliseconds after, std::function<void()> fire) override {
        running[id] = {after, std::move(fire)};
    }
    void cancel(const QString &id) override {
        if (running.erase(id))
            cancelled.push_back(id);
    }
    bool isRunning(const QString &id) const override { return running.contains(id); }
    void fire(const QString &id) {
        auto timer = running.at(id);
        running.erase(id);
        timer.fire();
    }
};

class RecordingSender final : public NativeNotificationSending {
public:
    std::vector<std::pair<QString, QString>> *posts;
    explicit RecordingSender(std::vector<std::pair<QString, QString>> *sink) : posts(sink) {}
    void postNotification(const QString &title, const QString &body) override { posts->emplace_back(title, body); }
};

struct Fixture {
    std::vector<std::pair<QString, QString>> posts;
    ManualTimers *timers = new ManualTimers;
    AppNotifications notifications{std::make_unique<RecordingSender>(&posts), std::unique_ptr<ToastTimers>(timers)};
    QAbstractItemModelTester tester{notifications.toastModel(), QAbstractItemModelTester::FailureReportingMode::Fatal};

    std::vector<QString> titles() const {
        std::vector<QString> result;
        for (const auto &toast : notifications.toasts())
            result.push_back(toast.title);
        return result;
    }
    std::vector<QString> overlayTitles() {
        std::vector<QString> result;
        auto *model = notifications.toastModel();
        for (int row = 0; row < model->rowCount(); ++row)
            result.push_back(model->index(row, 0).data(ToastListModel::TitleRole).toString());
        return result;
    }
};

} // namespace

TEST(AppNotificationsTest, QueueOfThreeNewestFirst) {
    Fixture f;
    f.notifications.show(" \n\t ", "ignored", GUINotificationLevel::info);
    EXPECT_TRUE(f.notifications.toasts().empty());
    EXPECT_TRUE(f.timers->running.empty());

    for (const char *title : {"one", "two", "three"})
        f.notifications.show(QString::fromUtf8(title), QStringLiteral("  body \n"), GUINotificationLevel::success);
    EXPECT_EQ(f.notifications.toasts()[0].message, QStringLiteral("body"));
    const QString oldest = f.notifications.toasts()[0].id;
    EXPECT_EQ(f.timers->running.at(oldest).after, std::chrono::milliseconds(5000));

    f.notifications.show(QStringLiteral("  four "), QString(), GUINotificationLevel::error);
    EXPECT_EQ(f.titles(), (std::vector<QString>{"two", "three", "four"}));
    EXPECT_EQ(f.overlayTitles(), (std::vector<QString>{"four", "three", "two"}));
    EXPECT_EQ(f.timers->cancelled, std::vector<QString>{oldest});
    EXPECT_EQ(f.notifications.toastModel()->index(0, 0).data(ToastListModel::AccentRole).toString(),
              QStringLiteral("#F87171"));
    EXPECT_EQ(f.notifications.toastModel()->index(0, 0).data(ToastListModel::SymbolRole).toString(),
              QStringLiteral("xmark.octagon.fill"));
}

TEST(AppNotificationsTest, DismissalTimersAndHandDismiss) {
    Fixture f;
    f.notifications.show(QStringLiteral("timed"), {}, GUINotificationLevel::info);
    f.notifications.show(QStringLiteral("sticky"), {}, GUINotificationLevel::info, false, 0);
    f.notifications.show(QStringLiteral("negative"), {}, GUINotificationLevel::info, false, -1);
    EXPECT_EQ(f.timers->running.size(), 1u);

    const QString timed = f.notifications.toasts()[0].id;
    f.timers->fire(timed);
    EXPECT_EQ(f.titles(), (std::vector<QString>{"sticky", "negative"}));

    f.notifications.show(QStringLiteral("early"), {}, GUINotificationLevel::info);
    const QString early = f.notifications.toasts().back().id;
    f.notifications.dismiss(early);
    EXPECT_FALSE(f.timers->isRunning(early));
    f.notifications.dismiss(QStringLiteral("not-shown"));
    EXPECT_EQ(f.titles(), (std::vector<QString>{"sticky", "negative"}));
}

TEST(AppNotificationsTest, DesktopPostingOnlyWhileInactive) {
    Fixture f;
    f.notifications.setAppActive(true);
    f.notifications.show(QStringLiteral("Run finished"), QStringLiteral(" ok "), GUINotificationLevel::completion,
                         true);
    EXPECT_TRUE(f.posts.empty());
    f.notifications.setAppActive(false);
    f.notifications.show(QStringLiteral(" Run failed "), QStringLiteral(" boom "), GUINotificationLevel::error, true);
    f.notifications.show(QStringLiteral("quiet"), QString(), GUINotificationLevel::info, false);
    ASSERT_EQ(f.posts.size(), 1u);
    EXPECT_EQ(f.posts[0], (std::pair<QString, QString>{"Run failed", "boom"}));
}

TEST(AppNotificationsTest, EventLoopTimersDismiss) {
    AppNotifications notifications(nullptr);
    notifications.show(QStringLiteral("soon"), {}, GUINotificationLevel::info, false, 0.05);
    ASSERT_EQ(notifications.toasts().size(), 1u);
    EXPECT_TRUE(QTest::qWaitFor([&] { return notifications.toasts().empty(); }, 5000));
}

} // namespace appnotificationstests
