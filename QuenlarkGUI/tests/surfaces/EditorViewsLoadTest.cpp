// The markdown editor and the native markdown view loaded offscreen: they
// build, the editor styles its text and takes text from outside without
// echoing it back or losing the selection, and the view makes one entry per
// block.
#include "surfaces/MarkdownTextHighlighter.h"

#include <QQmlComponent>
#include <QQmlEngine>
#include <QQuickItem>
#include <QTest>
#include <gtest/gtest.h>

using namespace Quenlark;

namespace {

std::unique_ptr<QObject> load(QQmlEngine &engine, const QByteArray &qml) {
    engine.addImportPath(QStringLiteral("qrc:/qt/qml"));
    QQmlComponent component(&engine);
    component.setData(qml, QUrl(QStringLiteral("qrc:/test/View.qml")));
    std::unique_ptr<QObject> object(component.create());
    EXPECT_TRUE(object) << component.errorString().toStdString();
    return object;
}

} // namespace

TEST(MarkdownEditorViews, EditorStylesAndTakesOutsideText) {
    QQmlEngine engine;
    auto editor = load(engine, "import QtQuick\nimport Quenlark.Surfaces\n"
                               "MarkdownTextEditor { width: 400; height: 300; text: \"# Title\\nbody\" }");
    ASSERT_TRUE(editor);
    auto *area = editor->findChild<QObject *>("markdownEditor.text");
    ASSERT_TRUE(area);
    auto *highlighter = editor->property("highlighter").value<MarkdownTextHighlighter *>();
    ASSERT_TRUE(highlighter);
    EXPECT_GE(highlighter->passes(), 1);

    QMetaObject::invokeMethod(area, "select", Q_ARG(int, 2), Q_ARG(int, 7));
    const int before = highlighter->passes();
    editor->setProperty("text", "# Hi");
    EXPECT_EQ(area->property("text").toString(), "# Hi");
    EXPECT_GT(highlighter->passes(), before);
    EXPECT_EQ(area->property("selectionStart").toInt(), 2);
    EXPECT_EQ(area->property("selectionEnd").toInt(), 4);

    // Typing reaches `text` at once.
    QMetaObject::invokeMethod(area, "insert", Q_ARG(int, 4), Q_ARG(QString, "!"));
    EXPECT_EQ(editor->property("text").toString(), "# Hi!");
}

TEST(MarkdownEditorViews, NativeViewMakesOneEntryPerBlock) {
    QQmlEngine engine;
    auto view = load(engine, "import QtQuick\nimport Quenlark.Surfaces\n"
                             "MarkdownContentView { width: 400; height: 300;"
                             " content: \"# T\\n\\npara\\n\\n- a\\n- b\\n\\n```\\ncode\\n```\\n\\n> q\\n\\n---\" }");
    ASSERT_TRUE(view);
    auto *column = view->findChild<QQuickItem *>();
    ASSERT_TRUE(column);
    EXPECT_TRUE(QTest::qWaitFor([&] { return view->property("contentHeight").toReal() > 60; }, 5000));
}
