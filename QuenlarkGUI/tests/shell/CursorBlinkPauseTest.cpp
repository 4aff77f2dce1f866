// Text cursors stop blinking after a quiet spell and blink again on input
// (keys and clicks reaching a Qt Quick window with a focused text field).
#include "shell/CursorBlinkPause.h"

#include <QGuiApplication>
#include <QKeyEvent>
#include <QQmlComponent>
#include <QQmlEngine>
#include <QQuickItem>
#include <QQuickWindow>
#include <QStyleHints>
#include <QTest>

#include <gtest/gtest.h>

#include <memory>

using namespace Quenlark;
using namespace std::chrono_literals;

TEST(CursorBlinkPause, PausesAfterQuietAndResumesOnInput) {
    QStyleHints *hints = QGuiApplication::styleHints();
    const int before = hints->cursorFlashTime();
    hints->setCursorFlashTime(1000);
    {
        QQmlEngine engine;
        QQmlComponent component(&engine);
        component.setData(R"(
import QtQuick
Window {
    width: 300; height: 100; visible: true
    property alias field: field
    TextInput { id: field; width: 200; height: 30; focus: true; text: "abc" }
})",
                          QUrl());
        std::unique_ptr<QObject> root(component.create());
        auto *window = qobject_cast<QQuickWindow *>(root.get());
        ASSERT_TRUE(window) << qPrintable(component.errorString());
        auto *field = root->property("field").value<QQuickItem *>();
        window->requestActivate();
        field->forceActiveFocus();

        CursorBlinkPause pause(150ms);
        EXPECT_FALSE(pause.paused());
        EXPECT_TRUE(QTest::qWaitFor([&] { return pause.paused(); }));
        EXPECT_EQ(hints->cursorFlashTime(), 0);

        // A key brings the platform's blinking back and restarts the quiet spell.
        QKeyEvent key(QEvent::KeyPress, Qt::Key_D, Qt::NoModifier, QStringLiteral("d"));
        QCoreApplication::sendEvent(window, &key);
        EXPECT_FALSE(pause.paused());
        EXPECT_EQ(hints->cursorFlashTime(), 1000);
        EXPECT_TRUE(QTest::qWaitFor([&] { return pause.paused(); }));

        // Clicks count as input too.
        QTest::mouseClick(window, Qt::LeftButton, {}, QPoint(10, 10));
        EXPECT_FALSE(pause.paused());
    }
    // Gone, it leaves the platform's blinking as it found it.
    EXPECT_EQ(hints->cursorFlashTime(), 1000);
    hints->setCursorFlashTime(before);
}
