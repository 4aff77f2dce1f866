// The tree's view model over a store fed by the scripted provider: rows
// follow deltas by id under the item model tester, the automatic and user
// expansion rules, the keyboard table, the coalesced index rebuilds and
// their pacing by the window's frames.

#include "LiveRunTestSupport.h"

#include <QAbstractItemModelTester>
#include <QElapsedTimer>
#include <QQuickWindow>
#include <QSignalSpy>
#include <QTest>

#include <set>

namespace liveruntreeviewmodeltests {

using namespace Quenlark;
using namespace livetreetest;
using devtoolstest::delta;
using devtoolstest::setState;
using devtoolstest::snapshot;

namespace {

using Ids = std::vector<std::int64_t>;

json addNode(std::int64_t parent, std::int64_t index, const json &node) {
    return {{"op", "addNode"}, {"parentId", parent}, {"index", index}, {"node", node}};
}

} // namespace

TEST(LiveRunTreeViewModel, RowsFollowDeltasByIdAndResetOnlyForANewRoot) {
    TreeFixture f;
    f.push(snapshot(
        "r1", 1,
        stated(1, "running", {stated(2, "running", {}, 1), stated(3, "pending", {stated(4, "finished")}, 1)})));
    auto model = f.makeViewModel();
    QAbstractItemModelTester tester(model.get(), QAbstractItemModelTester::FailureReportingMode::Fatal);
    QSignalSpy inserted(model.get(), &QAbstractItemModel::rowsInserted);
    QSignalSpy removed(model.get(), &QAbstractItemModel::rowsRemoved);
    // The running path is open; 3 is not.
    EXPECT_EQ(model->rowIds(), (Ids{1, 2, 3}));
    const auto resets = model->modelResetCount();

    QSignalSpy changed(model.get(), &QAbstractItemModel::dataChanged);
    // Rows announced as changed: those the delta touched, and those whose
    // values moved with it (a failure's ancestors), never the others.
    struct Step {
        const char *name;
        json ops;
        Ids rows;
        std::set<std::int64_t> announced;
    };
    const Step steps[] = {
        {"add a running task", json::array({addNode(1, 1, stated(5, "running", {}, 1))}), {1, 2, 5, 3}, {1}},
        {"remove a row", json::array({{{"op", "removeNode"}, {"id", 2}}}), {1, 5, 3}, {1}},
        {"a failure opens its path", json::array({setState(4, "failed")}), {1, 5, 3, 4}, {1, 3, 4}},
        {"restate a row", json::array({setState(5, "finished")}), {1, 5, 3, 4}, {5}},
        // Edits under open rows leave the list's shape: the failure count of
        // the ancestor still moves, both ways.
        {"a failure under open rows", json::array({setState(5, "failed")}), {1, 5, 3, 4}, {1, 5}},
        {"the failure clears", json::array({setState(5, "finished")}), {1, 5, 3, 4}, {1, 5}},
        {"remove a subtree", json::array({{{"op", "removeNode"}, {"id", 3}}}), {1, 5}, {1}},
    };
    auto announced = [&] {
        std::set<std::int64_t> ids;
        for (const auto &arguments : changed)
            for (int row = arguments[0].toModelIndex().row(); row <= arguments[1].toModelIndex().row(); ++row)
                ids.insert(model->rowIds()[static_cast<std::size_t>(row)]);
        changed.clear();
        return ids;
    };
    std::int64_t seq = 1;
    for (const auto &step : steps) {
        changed.clear();
        f.push(delta(seq, seq + 1, step.ops));
        ++seq;
        model->flush();
        EXPECT_EQ(model->rowIds(), step.rows) << step.name;
        EXPECT_EQ(announced(), step.announced) << step.name;
    }
    EXPECT_EQ(model->modelResetCount(), resets) << "edits never reset";
    EXPECT_EQ(inserted.count(), 2);
    EXPECT_EQ(removed.count(), 2);
    EXPECT_EQ(model->data(model->index(1), LiveRunTreeViewModel::StateLabelRole).toString(), "Finished");
    EXPECT_EQ(model->data(model->index(0), LiveRunTreeViewModel::HasFailedDescendantRole).toBool(), false);

    // The same root in a new snapshot keeps the rows, announcing those that
    // read differently (5 runs again); another root resets.
    changed.clear();
    f.push(snapshot("r1", 10, stated(1, "running", {stated(5, "running", {}, 1)})));
    model->flush();
    EXPECT_EQ(model->rowIds(), (Ids{1, 5}));
    EXPECT_EQ(announced(), (std::set<std::int64_t>{5}));
    EXPECT_EQ(model->modelResetCount(), resets);
    f.push(snapshot("r1", 11, stated(20, "pending")));
    model->flush();
    EXPECT_EQ(model->rowIds(), (Ids{20}));
    EXPECT_EQ(model->modelResetCount(), resets + 1);
}

// A pass that inserts or removes rows tells the view to place them before it
// announces the rows that changed; a pass that only changes rows does not.
TEST(LiveRunTreeViewModel, AReshapingPassAsksForTheLayoutBeforeItsAnnouncements) {
    TreeFixture f;
    f.push(snapshot("r1", 1, stated(1, "running", {stated(2, "running", {}, 1), stated(3, "pending", {}, 1)})));
    auto model = f.makeViewModel();
    std::vector<std::string> order;
    QObject::connect(model.get(), &QAbstractItemModel::rowsInserted, [&] { order.push_back("inserted"); });
    QObject::connect(model.get(), &QAbstractItemModel::rowsRemoved, [&] { order.push_back("removed"); });
    QObject::connect(model.get(), &LiveRunTreeViewModel::rowsReshaped, [&] { order.push_back("reshaped"); });
    QObject::connect(model.get(), &QAbstractItemModel::dataChanged, [&] { order.push_back("changed"); });
    struct Step {
        const char *name;
        json root;
        std::vector<std::string> order;
    };
    const Step steps[] = {
        {"a row added, another restated",
         stated(1, "running", {stated(2, "finished", {}, 1), stated(4, "running", {}, 1), stated(3, "pending", {}, 1)}),
         {"inserted", "reshaped", "changed"}},
        {"a row restated only",
         stated(1, "running", {stated(2, "failed", {}, 1), stated(4, "running", {}, 1), stated(3, "pending", {}, 1)}),
         {"changed"}},
        {"a row removed",
         stated(1, "running", {stated(2, "failed", {}, 1), stated(4, "running", {}, 1)}),
         {"removed", "reshaped"}},
    };
    std::int64_t seq = 1;
    for (const auto &step : steps) {
        order.clear();
        f.push(snapshot("r1", ++seq, step.root));
        model->flush();
        EXPECT_EQ(order, step.order) << step.name;
    }
}

TEST(LiveRunTreeViewModel, UserCollapsedNodesStayClosedUntilSelected) {
    TreeFixture f;
    f.push(snapshot("r1", 1, stated(1, "", {stated(2, "", {stated(3, "running", {}, 2)}, 1)})));
    auto model = f.makeViewModel();
    QAbstractItemModelTester tester(model.get(), QAbstractItemModelTester::FailureReportingMode::Fatal);
    EXPECT_EQ(model->rowIds(), (Ids{1, 2, 3}));
    model->toggleRow(1);
    model->flush();
    EXPECT_EQ(model->rowIds(), (Ids{1, 2}));
    f.push(delta(1, 2, json::array({setState(1, "running")})));
    model->flush();
    EXPECT_EQ(model->rowIds(), (Ids{1, 2})) << "rebuilds never reopen a user-collapsed node";
    f.store.selectNode(3);
    model->flush();
    EXPECT_EQ(model->rowIds(), (Ids{1, 2, 3}));
    EXPECT_TRUE(f.expansion.userCollapsedIds(std::string("r1")).empty());
    EXPECT_EQ(model->selectedRow(), 2);
}

TEST(LiveRunTreeViewModel, KeyboardWalksSelectsAndOpensRows) {
    TreeFixture f;
    // Nothing running or failed: only the root shows at first.
    f.push(snapshot(
        "r1", 1,
        stated(1, "pending",
               {stated(2, "pending", {stated(3, "pending"), stated(4, "pending")}, 1), stated(5, "pending", {}, 1)})));
    auto model = f.makeViewModel();
    QAbstractItemModelTester tester(model.get(), QAbstractItemModelTester::FailureReportingMode::Fatal);
    std::vector<std::int64_t> inspected;
    model->setInspectHandler([&](std::int64_t id) { inspected.push_back(id); });
    QSignalSpy focus(model.get(), &LiveRunTreeViewModel::focusSearchRequested);
    EXPECT_EQ(model->rowIds(), (Ids{1}));
    model->toggleRow(0);
    model->flush();

    using S = std::optional<std::int64_t>;
    struct Step {
        const char *name;
        int key;
        int modifiers;
        bool handled;
        S selection;
        Ids rows;
    };
    const Step steps[] = {
        {"Up with nothing selected: the last row", Qt::Key_Up, 0, true, 5, {1, 2, 5}},
        {"Down on the last row stays", Qt::Key_Down, 0, true, 5, {1, 2, 5}},
        {"Home: the first row", Qt::Key_Home, 0, true, 1, {1, 2, 5}},
        {"Up on the first row stays", Qt::Key_Up, 0, true, 1, {1, 2, 5}},
        {"Down selects and opens 2", Qt::Key_Down, 0, true, 2, {1, 2, 3, 4, 5}},
        {"Left on an expanded parent collapses it", Qt::Key_Left, 0, true, 2, {1, 2, 5}},
        {"Right on a collapsed parent expands it, no move", Qt::Key_Right, 0, true, 2, {1, 2, 3, 4, 5}},
        {"Right again: its first child", Qt::Key_Right, 0, true, 3, {1, 2, 3, 4, 5}},
        {"Left on a leaf: its parent", Qt::Key_Left, 0, true, 2, {1, 2, 3, 4, 5}},
        {"End: the last row", Qt::Key_End, 0, true, 5, {1, 2, 3, 4, 5}},
        {"Return inspects", Qt::Key_Return, 0, true, 5, {1, 2, 3, 4, 5}},
        {"F alone passes on", Qt::Key_F, 0, false, 5, {1, 2, 3, 4, 5}},
        {"Ctrl+F asks for the search field", Qt::Key_F, Qt::ControlModifier, true, 5, {1, 2, 3, 4, 5}},
        {"Escape with no search clears the selection", Qt::Key_Escape, 0, true, std::nullopt, {1, 2, 3, 4, 5}},
        {"Down with nothing selected: the first row", Qt::Key_Down, 0, true, 1, {1, 2, 3, 4, 5}},
    };
    for (const auto &step : steps) {
        EXPECT_EQ(model->handleKey(step.key, step.modifiers), step.handled) << step.name;
        EXPECT_EQ(f.store.selectedNodeId(), step.selection) << step.name;
        EXPECT_EQ(model->rowIds(), step.rows) << step.name;
    }
    EXPECT_EQ(inspected, (std::vector<std::int64_t>{5}));
    EXPECT_EQ(focus.count(), 1);

    // Escape with search text clears the text and keeps the selection; a
    // second Escape clears the selection.
    model->setSearchQuery("n4");
    model->flush();
    EXPECT_TRUE(model->data(model->index(1), LiveRunTreeViewModel::IsDimmedRole).toBool());
    EXPECT_TRUE(model->data(model->index(3), LiveRunTreeViewModel::IsHighlightedRole).toBool());
    EXPECT_TRUE(model->handleKey(Qt::Key_Escape, 0));
    EXPECT_EQ(model->searchQuery(), "");
    EXPECT_EQ(f.store.selectedNodeId(), S(1));
    EXPECT_TRUE(model->handleKey(Qt::Key_Escape, 0));
    EXPECT_EQ(f.store.selectedNodeId(), S());
}

TEST(LiveRunTreeViewModel, IndicesRebuildOncePerSeqAndForAHistoricalFrame) {
    TreeFixture f;
    std::vector<std::pair<std::string, LogMetadata>> logs;
    f.push(snapshot("r1", 5, stated(1, "", {stated(2, "", {}, 1), stated(3, "", {}, 1)})));
    auto model = f.makeViewModel();
    model->setLogSink([&](LogLevel, std::string_view message, const LogMetadata &metadata) {
        logs.emplace_back(std::string(message), metadata);
    });
    EXPECT_EQ(model->indexRebuildCount(), 1);
    // The same seq again (the store takes the second snapshot as a duplicate):
    // no second rebuild.
    f.push(snapshot("r1", 5, stated(1, "")));
    model->flush();
    EXPECT_EQ(model->indexRebuildCount(), 1);
    // Three deltas within one frame: one rebuild.
    for (std::int64_t seq = 5; seq < 8; ++seq)
        f.push(delta(seq, seq + 1, json::array({setState(2, "running")})));
    model->flush();
    EXPECT_EQ(model->indexRebuildCount(), 2);
    model->flush();
    EXPECT_EQ(model->indexRebuildCount(), 2);
    // A historical frame with the same seq forces one.
    f.provider->snapshots.push_back(*snapshot("r1", 8, stated(1, "", {stated(9, "", {}, 1)}), 3).snapshot());
    QCoro::waitFor(f.store.scrub(3));
    model->flush();
    EXPECT_EQ(model->indexRebuildCount(), 3);
    // The run's root stays open from the running path of the live tree.
    EXPECT_EQ(model->rowIds(), (Ids{1, 9}));

    // Each rebuild of a tree without states warns once with the count.
    std::vector<LogMetadata> warnings;
    for (const auto &[message, metadata] : logs)
        if (message == "Tree nodes missing state")
            warnings.push_back(metadata);
    ASSERT_EQ(warnings.size(), 2u);
    EXPECT_EQ(warnings[0], (LogMetadata{{"count", "2"}, {"seq", "8"}}));
    EXPECT_EQ(warnings[1], (LogMetadata{{"count", "2"}, {"seq", "8"}}));
}

TEST(LiveRunTreeViewModel, ThreeNodesWithoutStateWarnOnceOnAppearing) {
    TreeFixture f;
    f.push(snapshot("r1", 2, stated(1, "", {stated(2, "", {}, 1), stated(3, "", {}, 1)})));
    // The warning of the first rebuild goes to the sink given before it: a
    // model built with the default sink, then one with a recording sink.
    std::vector<LogMetadata> warnings;
    LiveRunTreeViewModel model(&f.store, &f.lastLog, &f.expansion);
    model.setLogSink([&](LogLevel level, std::string_view message, const LogMetadata &metadata) {
        if (message == "Tree nodes missing state" && level == LogLevel::warning)
            warnings.push_back(metadata);
    });
    model.rebuildIndices(2, true);
    ASSERT_EQ(warnings.size(), 1u);
    EXPECT_EQ(warnings[0].at("count"), "3");
}

TEST(LiveRunTreeViewModel, EmptyAndUnavailableStates) {
    TreeFixture f;
    auto model = f.makeViewModel();
    EXPECT_FALSE(model->hasTree());
    EXPECT_FALSE(model->isUnavailable());
    EXPECT_EQ(model->rowCount(), 0);
    // No run id: Retry does nothing.
    DevToolsStore idle{f.provider};
    LiveRunTreeViewModel idleModel(&idle, &f.lastLog, &f.expansion);
    const auto opened = f.provider->opened.size();
    idleModel.retry();
    EXPECT_EQ(f.provider->opened.size(), opened);
    model->retry();
    EXPECT_EQ(f.provider->opened.size(), opened + 1);
}

// With the window that shows the rows given, a pass waits for the window's
// next frame swap and runs at once after it (not sooner than most of an
// interval after the last pass); a window that stops drawing still gets its
// pass from the interval.
TEST(LiveRunTreeViewModel, PassesFollowTheWindowsFrameSwaps) {
    TreeFixture f;
    f.push(snapshot("r1", 1, stated(1, "running", {stated(2, "running", {}, 1), stated(3, "pending", {}, 1)})));
    auto model = f.makeViewModel();
    const auto interval = std::chrono::milliseconds(400);
    model->setFrameInterval(interval);
    QQuickWindow window;
    model->setFrameWindow(&window);
    auto stateOf = [&](int row) { return model->index(row).data(LiveRunTreeViewModel::StateRole).toString(); };
    ASSERT_EQ(model->rowIds(), (Ids{1, 2, 3}));
    model->flush();
    QElapsedTimer sincePass;
    sincePass.start();
    emit window.frameSwapped(); // the window is drawing

    f.push(delta(1, 2, json::array({setState(3, "running")})));
    emit window.frameSwapped();
    EXPECT_EQ(stateOf(2), "pending") << "a swap moments after the last pass leaves the work to the next";
    ASSERT_TRUE(QTest::qWaitFor([&] { return sincePass.elapsed() >= interval.count() * 4 / 5; }));
    EXPECT_EQ(stateOf(2), "pending") << "while the window draws, the pass waits for its swap";
    emit window.frameSwapped();
    EXPECT_EQ(stateOf(2), "running") << "the swap ran the pass";

    // No more swaps: the pass comes all the same.
    f.push(delta(2, 3, json::array({setState(3, "finished")})));
    EXPECT_EQ(stateOf(2), "running");
    EXPECT_TRUE(devtoolstest::waitUntil([&] { return stateOf(2) == "finished"; }, std::chrono::seconds(5)));

    // Without the window the interval alone paces the passes.
    model->setFrameWindow(nullptr);
    f.push(delta(3, 4, json::array({setState(3, "failed")})));
    emit window.frameSwapped();
    EXPECT_EQ(stateOf(2), "finished");
    EXPECT_TRUE(devtoolstest::waitUntil([&] { return stateOf(2) == "failed"; }, std::chrono::seconds(5)));
}

} // namespace liveruntreeviewmodeltests
