// LiveRunTreeView.qml loaded offscreen over a fixture tree: the items the
// tree names are there, rows draw their running cursors and last log lines,
// and the empty state shows while there is no tree.

#include "LiveRunTestSupport.h"
#include "support/QuickScreen.h"

#include <QQuickItem>
#include <QTest>

#include <vector>

namespace liveruntreeviewloadtest {

using namespace Quenlark;
using namespace livetreetest;
using devtoolstest::delta;
using devtoolstest::setState;
using devtoolstest::snapshot;

namespace {

void collectSymbols(QQuickItem *item, std::vector<QQuickItem *> &symbols) {
    if (item->property("resolved").isValid())
        symbols.push_back(item);
    for (QQuickItem *child : item->childItems())
        collectSymbols(child, symbols);
}

// The row named `name` that is on screen (pooled rows keep their names).
QQuickItem *shownRow(QQuickItem *item, const QString &name) {
    if (item->objectName() == name && testsupport::effectivelyVisible(item))
        return item;
    for (QQuickItem *child : item->childItems())
        if (QQuickItem *found = shownRow(child, name))
            return found;
    return nullptr;
}

// The tree view over the model, 700 x 500.
struct LoadedTree : testsupport::QuickScreen {
    explicit LoadedTree(LiveRunTreeViewModel *model)
        : QuickScreen(model, QUrl(QStringLiteral("qrc:/qt/qml/Quenlark/LiveRun/LiveRunTreeView.qml")),
                      QSize(700, 500)) {}
    // The list's delegate for a row, while it has one.
    QQuickItem *rowItem(int row) {
        QQuickItem *list = item("liveRunTree.scroll");
        QQuickItem *found = nullptr;
        QMetaObject::invokeMethod(list, "itemAtIndex", Q_RETURN_ARG(QQuickItem *, found), Q_ARG(int, row));
        return found;
    }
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
    ASSERT_TRUE(QTest::qWaitFor([&] { return tree.item("tree.row.3") != nullptr; }));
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
    ASSERT_TRUE(QTest::qWaitFor([&] { return (model->searchQuery()) == (QStringLiteral("build")); }));
    ASSERT_TRUE(QTest::qWaitFor([&] { return (tree.item("tree.row.1")->opacity()) == (0.35); }));
    ASSERT_TRUE(QTest::qWaitFor([&] { return (tree.item("tree.row.3")->opacity()) == (1.0); }));
}

TEST(LiveRunTreeView, WaitsForTreeData) {
    TreeFixture f;
    auto model = f.makeViewModel();
    LoadedTree tree(model.get());
    ASSERT_NE(tree.root, nullptr) << tree.errors().toStdString();
    EXPECT_TRUE(tree.item("tree.empty")->isVisible());
    EXPECT_FALSE(tree.item("liveRunTree.scroll")->isVisible());
}

// A stream that failed shows "Tree unavailable."; one whose tree passed the
// stream's bound says the run is too large to show; both offer Retry.
TEST(LiveRunTreeView, UnavailableAndTooLargeTrees) {
    struct Case {
        const char *what;
        CallError error;
        bool tooLarge;
    };
    for (const Case &c : {Case{"lost", CallError(QuenlarkError::cli("connection reset")), false},
                          Case{"too large", CallError::tooLarge("event stream line exceeds 67108864 bytes"), true}}) {
        TreeFixture f;
        auto model = f.makeViewModel();
        LoadedTree tree(model.get());
        ASSERT_NE(tree.root, nullptr) << tree.errors().toStdString();
        f.provider->last().finish(c.error);
        ASSERT_TRUE(devtoolstest::waitUntil([&] { return model->isUnavailable(); })) << c.what;
        EXPECT_EQ(model->isTooLarge(), c.tooLarge) << c.what;
        EXPECT_EQ(tree.item("tree.tooLarge")->isVisible(), c.tooLarge) << c.what;
        EXPECT_EQ(tree.item("tree.unavailable")->isVisible(), !c.tooLarge) << c.what;
        EXPECT_EQ(tree.item("tree.tooLarge")->property("text").toString(),
                  QStringLiteral("This run is too large to show live."));
    }
}

// The running rows pulse on the app's clock (its ticks and half-ticks), the
// cursor and the name with it; with nothing running the pulse rests at 1.
TEST(LiveRunTreeView, RunningRowsPulseOnTheClockAndRestWhenNothingRuns) {
    TreeFixture f;
    f.push(snapshot("r1", 1, stated(1, "running", {stated(2, "running", {}, 1), stated(3, "pending", {}, 1)})));
    auto model = f.makeViewModel();
    model->flush();
    EXPECT_TRUE(model->hasRunningNodes());
    LoadedTree tree(model.get());
    ASSERT_NE(tree.root, nullptr) << tree.errors().toStdString();
    ASSERT_TRUE(devtoolstest::waitUntil([&] { return tree.item("tree.row.2.runningCursor") != nullptr; }));
    ASSERT_TRUE(
        devtoolstest::waitUntil([&] { return tree.root->property("pulse").toDouble() < 1; }, std::chrono::seconds(3)));
    const double pulse = tree.root->property("pulse").toDouble();
    EXPECT_TRUE(pulse == 0.8 || pulse == 0.6) << pulse;
    EXPECT_DOUBLE_EQ(tree.item("tree.row.2.runningCursor")->opacity(), pulse);
    EXPECT_DOUBLE_EQ(tree.item("tree.row.3")->property("pulse").toDouble(), 1.0);

    f.push(delta(1, 2, json::array({setState(1, "finished"), setState(2, "finished")})));
    model->flush();
    EXPECT_FALSE(model->hasRunningNodes());
    EXPECT_DOUBLE_EQ(tree.root->property("pulse").toDouble(), 1.0);
}

// Rows that leave the list are kept for the rows that come next: one taken
// back after its remove transition shows the opacity of its new row.
TEST(LiveRunTreeView, ARowTakenBackFromThePoolShowsItsOwnOpacity) {
    TreeFixture f;
    std::vector<json> sequences;
    for (int s = 0; s < 2; ++s) {
        std::vector<json> tasks;
        for (int t = 0; t < 40; ++t)
            tasks.push_back(stated(100 * (s + 1) + t, "pending", {}, 2));
        sequences.push_back(stated(10 + s, "pending", std::move(tasks), 1));
    }
    f.push(snapshot("r1", 1, stated(1, "running", std::move(sequences))));
    auto model = f.makeViewModel();
    for (const std::int64_t id : {1, 10, 11})
        f.expansion.expand(id, std::string("r1"));
    model->flush();
    ASSERT_EQ(model->rowCount(), 83);
    LoadedTree tree(model.get());
    ASSERT_NE(tree.root, nullptr) << tree.errors().toStdString();
    QQuickItem *list = tree.item("liveRunTree.scroll");
    auto rowItem = [&](int row) { return tree.rowItem(row); };
    ASSERT_TRUE(devtoolstest::waitUntil([&] { return rowItem(2) != nullptr; }));
    // The first sequence closes: its rows on screen fade out, then go to the pool.
    model->toggleRow(model->rowOf(10));
    model->flush();
    ASSERT_EQ(model->rowCount(), 43);
    QTest::qWait(200);
    // Scrolled to the end, the rows coming into view are taken from it.
    QMetaObject::invokeMethod(list, "positionViewAtEnd");
    for (int row = 0; row < model->rowCount(); ++row) {
        if (QQuickItem *item = rowItem(row); item && item->isVisible()) {
            EXPECT_DOUBLE_EQ(item->opacity(), 1.0) << row;
        }
    }
    ASSERT_NE(rowItem(model->rowCount() - 1), nullptr);
}

// A sequence that opens above the rows in view pushes them down, some out of
// the view, while they change state in the same pass: every row then on
// screen shows the node, state and opening of its place in the list.
TEST(LiveRunTreeView, RowsPushedOutByAnOpeningShowTheirNewPlaces) {
    TreeFixture f;
    auto treeAt = [](const char *firstState, const char *laterState) {
        std::vector<json> sequences;
        for (int s = 0; s < 2; ++s) {
            std::vector<json> tasks;
            for (int t = 0; t < (s == 0 ? 5 : 40); ++t)
                tasks.push_back(stated(100 * (s + 1) + t, s == 0 && t == 0 ? firstState : laterState, {}, 2));
            sequences.push_back(stated(10 + s, "pending", std::move(tasks), 1));
        }
        return stated(1, "running", std::move(sequences));
    };
    f.push(snapshot("r1", 1, treeAt("pending", "pending")));
    auto model = f.makeViewModel();
    for (const std::int64_t id : {1, 11})
        f.expansion.expand(id, std::string("r1"));
    model->flush();
    ASSERT_EQ(model->rowCount(), 43);
    LoadedTree tree(model.get());
    ASSERT_NE(tree.root, nullptr) << tree.errors().toStdString();
    auto rowItem = [&](int row) { return tree.rowItem(row); };
    ASSERT_TRUE(devtoolstest::waitUntil([&] { return rowItem(10) != nullptr; }));

    // The first task runs (its sequence opens) and the second sequence's
    // tasks, on screen until then, finish.
    f.push(snapshot("r1", 2, treeAt("running", "finished")));
    model->flush();
    ASSERT_EQ(model->rowCount(), 48);
    QTest::qWait(50);
    // What the rows read, from a view model that starts at this tree.
    auto fresh = f.makeViewModel();
    ASSERT_EQ(fresh->rowIds(), model->rowIds());
    const auto ids = model->rowIds();
    int shown = 0;
    for (int row = 0; row < model->rowCount(); ++row) {
        QQuickItem *item = rowItem(row);
        if (!item || !item->isVisible())
            continue;
        ++shown;
        EXPECT_EQ(item->objectName(), QStringLiteral("tree.row.%1").arg(ids[static_cast<std::size_t>(row)])) << row;
        for (const auto &[property, role] : {std::pair{"nodeState", LiveRunTreeViewModel::StateRole},
                                             std::pair{"isExpanded", LiveRunTreeViewModel::IsExpandedRole}})
            EXPECT_EQ(item->property(property), fresh->data(fresh->index(row), role)) << row << " " << property;
    }
    EXPECT_GT(shown, 10);
    ASSERT_NE(rowItem(2), nullptr);
    EXPECT_EQ(rowItem(2)->property("nodeState").toString(), QStringLiteral("running"));
}

// One area takes a row's clicks: on the disclosure control of a row with
// children it opens or closes the row, anywhere else (a leaf's disclosure
// place included) it selects the row.
TEST(LiveRunTreeView, ARowsClickTogglesOnItsDisclosureAndSelectsElsewhere) {
    TreeFixture f;
    f.push(snapshot(
        "r1", 1,
        stated(1, "pending", {stated(2, "pending", {stated(4, "pending", {}, 2)}, 1), stated(3, "pending", {}, 1)})));
    auto model = f.makeViewModel();
    f.expansion.expand(1, std::string("r1"));
    model->flush();
    ASSERT_EQ(model->rowIds(), (std::vector<std::int64_t>{1, 2, 3}));
    LoadedTree tree(model.get());
    ASSERT_NE(tree.root, nullptr) << tree.errors().toStdString();
    ASSERT_TRUE(devtoolstest::waitUntil([&] { return shownRow(tree.root, "tree.row.3") != nullptr; }));
    // The disclosure control is 16 x 16 after the depth's indent and the
    // cursor slot: its middle is 8 + 16 * depth + 14 + 8 across, 3 + 8 down.
    auto click = [&](std::int64_t id, int depth, qreal x) {
        QQuickItem *row = shownRow(tree.root, QStringLiteral("tree.row.%1").arg(id));
        ASSERT_NE(row, nullptr) << id;
        const QPointF at = row->mapToScene(QPointF(8 + 16 * depth + x, 11));
        QTest::mouseClick(&tree.view, Qt::LeftButton, {}, at.toPoint());
        model->flush();
    };
    struct Case {
        const char *name;
        std::int64_t id;
        int depth;
        qreal x; // from the row's indent
        bool expandedAfter;
        std::optional<std::int64_t> selectedAfter;
    };
    const Case cases[] = {
        {"the disclosure of a row with children opens it", 2, 1, 22, true, std::nullopt},
        {"and closes it again", 2, 1, 22, false, std::nullopt},
        // (A selected row is opened, as the path to a selection is.)
        {"its name selects it", 2, 1, 60, true, 2},
        {"a leaf's disclosure place selects it", 3, 1, 22, true, 3},
    };
    for (const Case &c : cases) {
        click(c.id, c.depth, c.x);
        EXPECT_EQ(f.expansion.isExpanded(2, std::string("r1")), c.expandedAfter) << c.name;
        EXPECT_EQ(f.store.selectedNodeId(), c.selectedAfter) << c.name;
    }
}

} // namespace liveruntreeviewloadtest
