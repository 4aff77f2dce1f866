// LiveRunTreeView.qml loaded offscreen over a fixture tree: the items the
// tree names are there, rows draw their running cursors and last log lines,
// and the empty state shows while there is no tree.

#include "LiveRunTestSupport.h"
#include "support/QuickScreen.h"

#include <QQuickItem>
#include <QTest>

#include <vector>

using namespace Quenlark;
using namespace livetreetest;
using devtoolstest::snapshot;

namespace {

void collectSymbols(QQuickItem *item, std::vector<QQuickItem *> &symbols) {
    if (item->property("resolved").isValid())
        symbols.push_back(item);
    for (QQuickItem *child : item->childItems())
        collectSymbols(child, symbols);
}

// The tree view over the model, 700 x 500.
struct LoadedTree : testsupport::QuickScreen {
    explicit LoadedTree(LiveRunTreeViewModel *model)
        : QuickScreen(model, QUrl(QStringLiteral("qrc:/qt/qml/Quenlark/LiveRun/LiveRunTreeView.qml")),
                      QSize(700, 500)) {}
};

} // namespace

TEST(LiveRunTreeView, LoadsWithItsNamedItems) {
    TreeFixture f;
    N running{3, "task", "build"};
    running.props = {{"state", "running"}, {"startedAtMs", 0}};
    running.task = {{"nodeId", "build-1"}, {"kind", "agent"}, {"label", "Build it"}};
    running.depth = 1;
    f.push(snapshot("r1", 1, stated(1, "running", {nodeJson(running), stated(2, "failed", {}, 1)})));
    auto model = f.makeViewModel();
    model->setFrameInterval(std::chrono::milliseconds(0));
    LoadedTree tree(model.get());
    ASSERT_NE(tree.root, nullptr) << tree.errors().toStdString();
    QTRY_VERIFY(tree.item("tree.row.3") != nullptr);
    for (const char *name :
         {"liveRunTree.container", "tree.search.container", "tree.search", "tree.empty", "liveRunTree.scroll",
          "tree.row.1", "tree.row.3", "tree.row.3.runningCursor", "tree.row.3.lastLog"})
        ASSERT_NE(tree.item(QString::fromLatin1(name)), nullptr) << name;
    EXPECT_FALSE(tree.item("tree.empty")->isVisible());
    EXPECT_TRUE(tree.item("tree.row.3.runningCursor")->isVisible());
    EXPECT_FALSE(tree.item("tree.row.2.runningCursor")->isVisible());
    // Rows with and without a task summary keep their columns where the
    // depth puts them (16 px a level): cursor, disclosure, then the texts.
    for (const auto &[id, depth] : {std::pair{1, 0}, std::pair{3, 1}}) {
        const QString name = QStringLiteral("tree.row.%1").arg(id);
        const QPointF texts = tree.item(name + ".lastLog")->mapToItem(tree.item(name), QPointF(0, 0));
        EXPECT_EQ(texts.x(), 8 + 16 * depth + 10 + 4 + 16 + 4) << name.toStdString();
    }
    // Every symbol drawn, hidden ones included, is an icon of the theme.
    std::vector<QQuickItem *> symbols;
    collectSymbols(tree.root, symbols);
    EXPECT_GT(symbols.size(), 10u);
    for (QQuickItem *symbol : symbols)
        EXPECT_TRUE(symbol->property("resolved").toBool()) << symbol->property("name").toString().toStdString();

    // Typing in the search field dims the rows that do not match.
    auto *field = tree.item("tree.search");
    field->setProperty("text", "build");
    QMetaObject::invokeMethod(field, "textEdited");
    QTRY_COMPARE(model->searchQuery(), QStringLiteral("build"));
    QTRY_COMPARE(tree.item("tree.row.1")->opacity(), 0.35);
    QTRY_COMPARE(tree.item("tree.row.3")->opacity(), 1.0);
}

TEST(LiveRunTreeView, WaitsForTreeData) {
    TreeFixture f;
    auto model = f.makeViewModel();
    LoadedTree tree(model.get());
    ASSERT_NE(tree.root, nullptr) << tree.errors().toStdString();
    EXPECT_TRUE(tree.item("tree.empty")->isVisible());
    EXPECT_FALSE(tree.item("liveRunTree.scroll")->isVisible());
}
