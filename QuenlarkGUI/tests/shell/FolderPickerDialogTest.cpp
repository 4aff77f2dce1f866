// The welcome screen's folder picker driven by keys offscreen: Return goes
// into the folder selected, Backspace goes up, and Open (Return with nothing
// selected) takes the folder shown, not a folder listed in it.
#include <QDir>
#include <QQmlComponent>
#include <QQmlEngine>
#include <QQuickItem>
#include <QQuickWindow>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>
#include <QUrl>

#include <gtest/gtest.h>

#include <memory>

namespace {

QQuickItem *findItem(QQuickItem *root, const QString &name) {
    if (root->objectName() == name)
        return root;
    for (QQuickItem *child : root->childItems())
        if (QQuickItem *found = findItem(child, name))
            return found;
    return nullptr;
}

} // namespace

TEST(FolderPicker, OpenTakesTheFolderShown) {
    QTemporaryDir home;
    ASSERT_TRUE(QDir(home.path()).mkpath(QStringLiteral("projects/alpha/src")));
    ASSERT_TRUE(QDir(home.path()).mkpath(QStringLiteral("projects/beta")));

    QQmlEngine engine;
    engine.addImportPath(QStringLiteral("qrc:/qt/qml"));
    QQmlComponent component(&engine);
    component.setData("import QtQuick\nimport Quenlark.Shell\n"
                      "Window { width: 900; height: 700; visible: true\n"
                      "  property alias picker: picker\n"
                      "  FolderPickerDialog { id: picker } }",
                      QUrl());
    std::unique_ptr<QObject> root(component.create());
    ASSERT_NE(root, nullptr) << component.errorString().toStdString();
    auto *window = qobject_cast<QQuickWindow *>(root.get());
    ASSERT_TRUE(QTest::qWaitForWindowExposed(window));
    QObject *picker = root->property("picker").value<QObject *>();
    ASSERT_NE(picker, nullptr);
    QSignalSpy chosen(picker, SIGNAL(folderChosen(QUrl)));

    const QUrl projects = QUrl::fromLocalFile(home.filePath(QStringLiteral("projects")));
    picker->setProperty("folder", projects);
    QMetaObject::invokeMethod(picker, "open");
    QQuickItem *list = nullptr;
    ASSERT_TRUE(QTest::qWaitFor([&] {
        list = findItem(window->contentItem(), QStringLiteral("folderPicker.list"));
        return list && list->hasActiveFocus() && list->property("count").toInt() == 2;
    }));
    // The path field shows the folder shown.
    QQuickItem *path = findItem(window->contentItem(), QStringLiteral("folderPicker.path"));
    ASSERT_NE(path, nullptr);
    EXPECT_EQ(path->property("text").toString(), home.filePath(QStringLiteral("projects")));

    QTest::keyClick(window, Qt::Key_Down); // alpha
    QTest::keyClick(window, Qt::Key_Return);
    const QUrl alpha = QUrl::fromLocalFile(home.filePath(QStringLiteral("projects/alpha")));
    EXPECT_EQ(picker->property("folder").toUrl(), alpha);
    ASSERT_TRUE(QTest::qWaitFor([&] { return list->property("count").toInt() == 1; })); // src
    QTest::keyClick(window, Qt::Key_Backspace);
    EXPECT_EQ(picker->property("folder").toUrl(), projects);
    // The entries are read on another thread: walk them once listed.
    ASSERT_TRUE(QTest::qWaitFor([&] { return list->property("count").toInt() == 2; }));
    QTest::keyClick(window, Qt::Key_Down);
    QTest::keyClick(window, Qt::Key_Return);
    ASSERT_TRUE(QTest::qWaitFor([&] { return list->property("count").toInt() == 1; })); // src

    // With "src" listed (and nothing selected), Open takes alpha itself.
    QTest::keyClick(window, Qt::Key_Return);
    ASSERT_EQ(chosen.size(), 1);
    EXPECT_EQ(chosen.at(0).at(0).toUrl(), alpha);
    EXPECT_FALSE(picker->property("visible").toBool());
}
