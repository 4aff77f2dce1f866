// Scrubbing a finished run's recorded frames: after every step of a walk
// (forwards, backwards, first and last in turn, random order, drags whose
// scrubs overlap) the tree's rows are that frame's nodes and nothing else,
// in the model and on screen, where no row the list let go is drawn.

#include "ScrubFixtures.h"
#include "support/QuickScreen.h"

#include <QAbstractItemModelTester>
#include <QImage>
#include <QQuickItem>
#include <QTest>

#include <set>

using namespace Quenlark;
using namespace scrubtest;

namespace {

// A store over a recorded run, its live tree the last frame, every node of
// every frame opened by the user (so a frame's rows are all its nodes).
struct ScrubRig {
    explicit ScrubRig(std::vector<json> frames) : provider(std::make_shared<FramesProvider>(std::move(frames))) {
        store.connectRun("r1");
        devtoolstest::settle();
        provider->sinks.back().yield(provider->lastFrameEvent("r1"));
        EXPECT_TRUE(devtoolstest::waitUntil([&] { return store.eventsApplied() == 1; }));
        for (std::int64_t frame = 1; frame <= provider->lastFrame(); ++frame)
            openAll(provider->tree(frame));
    }
    void openAll(const json &node) {
        if (!node["children"].empty())
            expansion.expand(node["id"].get<std::int64_t>(), std::string("r1"));
        for (const auto &child : node["children"])
            openAll(child);
    }
    std::unique_ptr<LiveRunTreeViewModel> makeModel() {
        auto model = std::make_unique<LiveRunTreeViewModel>(&store, &lastLog, &expansion);
        model->setNowMs([] { return scrubNowMs; });
        return model;
    }
    // The walk's step: a scrub (a drag's steps all at once, the answers
    // coming back later and the last one winning), then the tree's pass.
    void scrubTo(const Walk &walk, std::size_t step) {
        const std::int64_t frame = walk.frames[step];
        provider->delay = walk.drag ? std::chrono::milliseconds(20) : std::chrono::milliseconds(0);
        if (walk.drag && step + 1 < walk.frames.size()) {
            (void)store.scrub(frame);
            return;
        }
        QCoro::waitFor(store.scrub(frame));
        const bool live = frame == provider->lastFrame();
        ASSERT_TRUE(devtoolstest::waitUntil([&] {
            return live ? !store.mode().historical : store.mode().historical && store.mode().frameNo == frame;
        }));
        // Answers of the drag's earlier scrubs that come back after it are dropped.
        if (walk.drag)
            QTest::qWait(40);
    }

    std::shared_ptr<FramesProvider> provider;
    DevToolsStore store{provider};
    LastLogPerNodeStore lastLog{nullptr, nullptr};
    LiveRunTreeExpansionStore expansion;
};

// A frame's nodes in the order the tree lists them: ids and names.
void preorder(const json &node, std::vector<std::pair<std::int64_t, QString>> &out) {
    out.emplace_back(node["id"].get<std::int64_t>(), QString::fromStdString(node["name"].get<std::string>()));
    for (const auto &child : node["children"])
        preorder(child, out);
}

// What a row shows. (Whether a leaf is open shows nowhere: a running leaf
// is opened with its path, and stays so.)
const std::pair<const char *, int> shownRoles[] = {
    {"nodeId", LiveRunTreeViewModel::NodeIdRole},
    {"name", LiveRunTreeViewModel::NameRole},
    {"nodeState", LiveRunTreeViewModel::StateRole},
    {"stateLabel", LiveRunTreeViewModel::StateLabelRole},
    {"durationText", LiveRunTreeViewModel::DurationTextRole},
    {"hasChildren", LiveRunTreeViewModel::HasChildrenRole},
    {"depth", LiveRunTreeViewModel::DepthRole},
    {"isSelected", LiveRunTreeViewModel::IsSelectedRole},
    {"isRunningLeaf", LiveRunTreeViewModel::IsRunningLeafRole},
};

// What the rows of a frame read, from a tree that starts at that frame.
struct FrameRows {
    FrameRows(const FramesProvider &recorded, std::int64_t frame)
        : rig(std::vector<json>{recorded.tree(frame)}), model(rig.makeModel()) {
        for (std::int64_t f = 1; f <= recorded.lastFrame(); ++f)
            rig.openAll(recorded.tree(f));
        model->flush();
    }
    QVariant value(int row, int role) const { return model->data(model->index(row), role); }
    ScrubRig rig;
    std::unique_ptr<LiveRunTreeViewModel> model;
};

// The rows equal the frame's nodes, and each reads what a tree that starts
// at that frame reads.
void expectRowsOfFrame(const LiveRunTreeViewModel &model, const FramesProvider &recorded, std::int64_t frame,
                       const std::string &where) {
    std::vector<std::pair<std::int64_t, QString>> nodes;
    preorder(recorded.tree(frame), nodes);
    ASSERT_EQ(model.rowCount(), static_cast<int>(nodes.size())) << where;
    const FrameRows expected(recorded, frame);
    ASSERT_EQ(expected.model->rowCount(), model.rowCount()) << where;
    for (int row = 0; row < model.rowCount(); ++row) {
        const auto at = model.index(row);
        EXPECT_EQ(model.data(at, LiveRunTreeViewModel::NodeIdRole).toLongLong(), nodes[row].first) << where;
        EXPECT_EQ(model.data(at, LiveRunTreeViewModel::NameRole).toString(), nodes[row].second) << where;
        for (const auto &[name, role] : shownRoles)
            EXPECT_EQ(model.data(at, role), expected.value(row, role)) << where << " row " << row << " " << name;
    }
}

std::string stepName(const RecordedRun &run, const Walk &walk, std::size_t step) {
    return std::string(run.name) + ", " + walk.name + ", step " + std::to_string(step + 1) + " (frame " +
           std::to_string(walk.frames[step]) + ")";
}

} // namespace

TEST(LiveRunScrub, EveryStepListsTheFramesNodesAndNothingElse) {
    for (const RecordedRun &run : recordedRuns()) {
        ScrubRig rig(run.frames);
        auto model = rig.makeModel();
        QAbstractItemModelTester tester(model.get(), QAbstractItemModelTester::FailureReportingMode::Fatal);
        for (const Walk &walk : walks(rig.provider->lastFrame())) {
            for (std::size_t step = 0; step < walk.frames.size(); ++step) {
                rig.scrubTo(walk, step);
                if (walk.drag && step + 1 < walk.frames.size())
                    continue;
                model->flush();
                expectRowsOfFrame(*model, *rig.provider, walk.frames[step], stepName(run, walk, step));
            }
        }
    }
}

namespace {

// The tree view, 700 x 500, over a rig's model, its window's frames pacing
// the passes as in the application.
struct ScrubScreen : testsupport::QuickScreen {
    explicit ScrubScreen(LiveRunTreeViewModel *model)
        : QuickScreen(model, QUrl(QStringLiteral("qrc:/qt/qml/Quenlark/LiveRun/LiveRunTreeView.qml")),
                      QSize(700, 500)) {}
    QQuickItem *list() const { return item("liveRunTree.scroll"); }
    QQuickItem *rowItem(int row) const {
        QQuickItem *found = nullptr;
        QMetaObject::invokeMethod(list(), "itemAtIndex", Q_RETURN_ARG(QQuickItem *, found), Q_ARG(int, row));
        return found;
    }
    // The rows' delegates under the list, those it holds for rows and those it let go.
    std::vector<QQuickItem *> delegates() const {
        std::vector<QQuickItem *> out;
        auto *content = list()->property("contentItem").value<QQuickItem *>();
        for (QQuickItem *child : content->childItems())
            if (child->objectName().startsWith(QStringLiteral("tree.row.")))
                out.push_back(child);
        return out;
    }
};

bool drawn(QQuickItem *item) { return testsupport::effectivelyVisible(item) && item->opacity() > 0; }

// What is wrong on screen: a delegate drawn that holds no listed row (once
// the rows that left have faded), a listed row without its delegate or
// showing another row's texts, or anything drawn below the last row.
std::string screenFaults(ScrubScreen &screen, const LiveRunTreeViewModel &model, bool lookAtPixels) {
    std::string faults;
    std::set<QQuickItem *> listed;
    qreal bottom = 0;
    for (int row = 0; row < model.rowCount(); ++row) {
        QQuickItem *item = screen.rowItem(row);
        if (!item || !drawn(item)) {
            faults += " row " + std::to_string(row) + " is not shown;";
            continue;
        }
        listed.insert(item);
        bottom = std::max(bottom, item->mapToItem(screen.list(), QPointF(0, item->height())).y());
        for (const auto &[name, role] : shownRoles)
            if (item->property(name) != model.data(model.index(row), role))
                faults += " row " + std::to_string(row) + " shows " + name + " " +
                          item->property(name).toString().toStdString() + ";";
        if (item->opacity() != item->property("restingOpacity").toReal())
            faults += " row " + std::to_string(row) + " is drawn at opacity " + std::to_string(item->opacity()) + ";";
    }
    for (QQuickItem *item : screen.delegates())
        if (!listed.contains(item) && drawn(item))
            faults += " a let-go row is drawn: " + item->objectName().toStdString() + " \"" +
                      item->property("name").toString().toStdString() + "\" " +
                      item->property("stateLabel").toString().toStdString() + ";";
    if (!lookAtPixels || !faults.empty())
        return faults;
    // Below the rows the pane shows its background only.
    const QImage image = screen.view.grabWindow();
    const QPointF origin = screen.list()->mapToScene(QPointF(0, 0));
    const QColor background =
        image.pixelColor(origin.toPoint() + QPoint(2, static_cast<int>(screen.list()->height()) - 2));
    int marked = 0;
    for (int y = static_cast<int>(origin.y() + bottom) + 2; y < origin.y() + screen.list()->height() - 2; y += 3)
        for (int x = static_cast<int>(origin.x()) + 2; x < origin.x() + screen.list()->width() - 12; x += 3)
            if (image.pixelColor(x, y) != background)
                ++marked;
    if (marked > 0)
        faults += " " + std::to_string(marked) + " pixels drawn below the last row;";
    return faults;
}

} // namespace

// The same walks through the tree view, stepped faster than the rows that
// leave fade out: whatever the view laid out meanwhile, the screen shows the
// frame's rows, each with its own texts, and no row of another frame.
TEST(LiveRunScrub, TheViewDrawsOnlyTheFramesRows) {
    for (const RecordedRun &run : recordedRuns()) {
        ScrubRig rig(run.frames);
        auto model = rig.makeModel();
        ScrubScreen screen(model.get());
        ASSERT_NE(screen.root, nullptr) << screen.errors().toStdString();
        ASSERT_TRUE(devtoolstest::waitUntil([&] { return screen.rowItem(model->rowCount() - 1) != nullptr; }));
        for (const Walk &walk : walks(rig.provider->lastFrame())) {
            for (std::size_t step = 0; step < walk.frames.size(); ++step) {
                rig.scrubTo(walk, step);
                if (walk.drag && step + 1 < walk.frames.size())
                    continue;
                const std::string where = stepName(run, walk, step);
                // The next step comes while the rows that left still fade
                // (a key held down, a probe); every few steps the screen is
                // looked at once they are gone.
                if (step % 3 != 2 && step + 1 < walk.frames.size()) {
                    QTest::qWait(30);
                    continue;
                }
                // The tree's pass comes with the window's next frame.
                std::vector<std::pair<std::int64_t, QString>> nodes;
                preorder(rig.provider->tree(walk.frames[step]), nodes);
                auto listsTheFrame = [&] {
                    if (model->rowCount() != static_cast<int>(nodes.size()))
                        return false;
                    for (int row = 0; row < model->rowCount(); ++row)
                        if (model->data(model->index(row), LiveRunTreeViewModel::NodeIdRole).toLongLong() !=
                            nodes[static_cast<std::size_t>(row)].first)
                            return false;
                    return true;
                };
                ASSERT_TRUE(devtoolstest::waitUntil(listsTheFrame)) << where;
                // Once the rows that left have faded (and before: a row
                // drawn for good is drawn then).
                std::string faults;
                devtoolstest::waitUntil([&] { return (faults = screenFaults(screen, *model, false)).empty(); },
                                        std::chrono::milliseconds(1000));
                if (faults.empty())
                    faults = screenFaults(screen, *model, true);
                EXPECT_EQ(faults, "") << where;
                ASSERT_NO_FATAL_FAILURE(expectRowsOfFrame(*model, *rig.provider, walk.frames[step], where));
            }
        }
    }
}
