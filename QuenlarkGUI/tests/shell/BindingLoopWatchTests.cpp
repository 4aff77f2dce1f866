// The tour's watch for binding loops, over a real QML engine: a loop is
// collected in the engine's words, a clean document gives none, each loop is
// handed out once, and a component the engine refuses to build is collected
// too.
#include "shell/TourRunner.h"

#include <QQmlComponent>
#include <QQmlEngine>

#include <gtest/gtest.h>

#include <memory>

using Quenlark::BindingLoopWatch;

namespace {

std::unique_ptr<QObject> create(QQmlEngine &engine, const QByteArray &qml) {
    QQmlComponent component(&engine);
    component.setData(qml, QUrl(QStringLiteral("file:///tour-fixture.qml")));
    std::unique_ptr<QObject> object(component.create());
    EXPECT_NE(object, nullptr) << component.errorString().toStdString();
    return object;
}

} // namespace

TEST(BindingLoopWatch, ALoopIsCollectedInTheEnginesWordsAndHandedOutOnce) {
    QQmlEngine engine;
    BindingLoopWatch watch;
    const auto clean = create(engine, "import QtQuick\nItem { width: 10; height: width * 2 }\n");
    EXPECT_TRUE(watch.take().isEmpty());

    const auto looping = create(engine, "import QtQuick\nItem {\n    width: height + 1\n    height: width + 1\n}\n");
    const QStringList loops = watch.take();
    ASSERT_FALSE(loops.isEmpty());
    EXPECT_TRUE(loops.front().contains(QStringLiteral("tour-fixture.qml:")));
    EXPECT_TRUE(loops.front().contains(QStringLiteral("Binding loop detected for property")));
    EXPECT_TRUE(watch.take().isEmpty());
}

TEST(BindingLoopWatch, AComponentABoundDocumentCannotBuildIsCollected) {
    QQmlEngine engine;
    BindingLoopWatch watch;
    const auto refused = create(engine, "pragma ComponentBehavior: Bound\nimport QtQuick\nItem {\n"
                                        "    Loader { sourceComponent: Component { Item {} } }\n}\n");
    const QStringList messages = watch.take();
    ASSERT_FALSE(messages.isEmpty());
    EXPECT_TRUE(messages.front().contains(QStringLiteral("tour-fixture.qml:")));
}
