// Loads the root QML offscreen and checks its window and root item exist.
#include <QQmlApplicationEngine>
#include <QQuickItem>
#include <QQuickWindow>
#include <QtQml/qqmlextensionplugin.h>
#include <gtest/gtest.h>

// Refers to the statically linked QML module so that the linker keeps it. Without this the engine
// could not find the module when it loads Main.qml.
Q_IMPORT_QML_PLUGIN(QuenlarkPlugin)

TEST(MainWindow, LoadsWithRootItemAndTitle) {
    QQmlApplicationEngine engine;
    // Must come before load(), because initial properties are applied when the root object is
    // created. The path is read back below.
    engine.setInitialProperties({{"workspacePath", QStringLiteral("/tmp/demo")}});
    engine.load(QUrl(QStringLiteral("qrc:/qt/qml/Quenlark/Main.qml")));
    // A failed load leaves this list empty and throws nothing, so the size is asserted before
    // constFirst().
    ASSERT_EQ(engine.rootObjects().size(), 1);
    auto *window = qobject_cast<QQuickWindow *>(engine.rootObjects().constFirst());
    ASSERT_NE(window, nullptr);
    EXPECT_EQ(window->title(), QStringLiteral("Quenlark"));
    EXPECT_EQ(window->color(), QColor("#0C0E16"));
    auto *root = window->findChild<QQuickItem *>(QStringLiteral("app.root"));
    ASSERT_NE(root, nullptr);
    auto *path = window->findChild<QObject *>(QStringLiteral("app.workspacePath"));
    ASSERT_NE(path, nullptr);
    EXPECT_EQ(path->property("text").toString(), QStringLiteral("/tmp/demo"));
}
