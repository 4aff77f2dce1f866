// Offscreen load of the toast overlay: rows per toast, newest first, and the
// close button dismisses.
#include "notifications/AppNotifications.h"

#include <QQuickItem>
#include <QQuickView>
#include <QTest>

#include <gtest/gtest.h>

namespace toastoverlayloadtest {

using namespace Quenlark;

namespace {

// Searches the visual tree: delegates of views are visual children only.
QQuickItem *findItem(QQuickItem *root, const QString &name) {
    if (root->objectName() == name)
        return root;
    for (QQuickItem *child : root->childItems()) {
        if (QQuickItem *found = findItem(child, name))
            return found;
    }
    return nullptr;
}

} // namespace

TEST(ToastOverlayLoadTest, RowsAndDismiss) {
    AppNotifications notifications(nullptr);
    notifications.show(QStringLiteral("Run finished"), QStringLiteral("deploy completed"),
                       GUINotificationLevel::success, false, 0);
    notifications.show(QStringLiteral("<b>Plain</b>"), QString(), GUINotificationLevel::warning, false, 0);

    QQuickView view;
    view.setInitialProperties({{"notifications", QVariant::fromValue(static_cast<QObject *>(&notifications))}});
    view.setResizeMode(QQuickView::SizeRootObjectToView);
    view.resize(800, 400);
    view.setSource(QUrl::fromLocalFile(QString::fromUtf8(QUENLARK_QML_DIR) +
                                       QStringLiteral("/notifications/AppToastOverlay.qml")));
    ASSERT_EQ(view.status(), QQuickView::Ready) << view.errors().value(0).toString().toStdString();
    view.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&view));
    QQuickItem *root = view.rootObject();
    EXPECT_EQ(root->objectName(), QStringLiteral("notifications.overlay"));

    const QString first = notifications.toasts()[0].id;
    const QString second = notifications.toasts()[1].id;
    auto *older = findItem(root, QStringLiteral("notifications.toast.") + first);
    auto *newer = findItem(root, QStringLiteral("notifications.toast.") + second);
    ASSERT_NE(older, nullptr);
    ASSERT_NE(newer, nullptr);
    EXPECT_LT(newer->mapToScene({0, 0}).y(), older->mapToScene({0, 0}).y());
    // Right-aligned 16 points from the edge.
    EXPECT_NEAR(newer->mapToScene({newer->width(), 0}).x(), 800 - 16, 1);

    auto *close = findItem(root, QStringLiteral("notifications.dismiss.") + second);
    ASSERT_NE(close, nullptr);
    const QPointF centre = close->mapToScene({close->width() / 2, close->height() / 2});
    QTest::mouseClick(&view, Qt::LeftButton, {}, centre.toPoint());
    ASSERT_TRUE(QTest::qWaitFor([&] { return notifications.toasts().size() == 1; }, 5000));
    EXPECT_EQ(notifications.toasts()[0].id, first);
}

} // namespace toastoverlayloadtest
