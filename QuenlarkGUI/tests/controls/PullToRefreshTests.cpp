// Pull-to-refresh on a list: a pull past the top by more than the threshold
// refreshes once when let go; a short pull, or a drag that only scrolls a
// list already scrolled down, does not.
#include "support/QuickScreen.h"

#include <QFile>
#include <QTemporaryDir>
#include <QTest>

#include <gtest/gtest.h>

namespace {

const char *pullListQml = R"(
import QtQuick
import Quenlark.Controls as Shared

ListView {
    id: list
    property int refreshes: 0
    model: 60
    topMargin: 8
    delegate: Rectangle { width: list.width; height: 40; color: index % 2 ? "#202020" : "#303030" }
    Shared.PullToRefresh {
        flickable: list
        onRefresh: list.refreshes++
    }
}
)";

// Drags from the list's centre straight down by `distance` points, in steps,
// then lets go.
void dragDown(QQuickView &view, int distance) {
    const QPoint start(view.width() / 2, view.height() / 3);
    QTest::mousePress(&view, Qt::LeftButton, Qt::NoModifier, start);
    constexpr int steps = 20;
    for (int i = 1; i <= steps; ++i)
        QTest::mouseMove(&view, start + QPoint(0, distance * i / steps), 10);
    QTest::mouseRelease(&view, Qt::LeftButton, Qt::NoModifier, start + QPoint(0, distance), 10);
}

} // namespace

TEST(PullToRefresh, RefreshesOnlyOnAPullPastTheTop) {
    QTemporaryDir dir;
    const QString file = dir.filePath(QStringLiteral("PullList.qml"));
    {
        QFile out(file);
        ASSERT_TRUE(out.open(QIODevice::WriteOnly));
        out.write(pullListQml);
    }
    testsupport::QuickScreen screen(QVariantMap(), QUrl::fromLocalFile(file), QSize(300, 400));
    ASSERT_TRUE(screen.ready()) << screen.errors().toStdString();
    QQuickItem *list = screen.root;
    EXPECT_EQ(list->property("boundsBehavior").toInt(), 1); // Flickable.DragOverBounds
    const auto settled = [&] { return QTest::qWaitFor([&] { return !list->property("moving").toBool(); }, 5000); };

    struct Case {
        const char *name;
        int scrolledTo; // contentY before the drag, from the top
        int distance;
        int refreshes;
    };
    const Case cases[] = {
        {"a long pull at the top", 0, 240, 1},
        {"a short pull at the top", 0, 30, 0},
        {"a drag down a list scrolled far down", 1200, 240, 0},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        list->setProperty("contentY", -8 + c.scrolledTo);
        list->setProperty("refreshes", 0);
        dragDown(screen.view, c.distance);
        ASSERT_TRUE(settled());
        EXPECT_EQ(list->property("refreshes").toInt(), c.refreshes);
    }
}
