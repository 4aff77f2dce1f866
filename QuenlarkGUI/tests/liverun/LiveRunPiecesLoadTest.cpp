// The live run screen's pieces loaded offscreen over fixtures: the header
// (its items, its menu built from the given actions, the status pill's items
// reaching the header's callbacks, the run id copied by a click), the layout
// in both modes with the panes it is given, the scrubber's banners and keys,
// and the rewind confirmation (Return cancels, Rewind confirms once).

#include "LiveRunTestSupport.h"
#include "liverun/FrameScrubberViewModel.h"
#include "liverun/LiveRunHeaderModel.h"
#include "liverun/LiveRunLayoutModel.h"
#include "support/QuickScreen.h"

#include <QClipboard>
#include <QFile>
#include <QGuiApplication>
#include <QQuickItem>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>
#include <QtQuickTest/quicktest.h>

namespace liverunpiecesloadtest {

using namespace Quenlark;
using namespace devtoolstest;
using namespace std::chrono_literals;

namespace {

// One of the screen's pieces (a file of Quenlark.LiveRun) with these properties.
struct LoadedPiece : testsupport::QuickScreen {
    LoadedPiece(const char *file, const QVariantMap &properties, QSize size)
        : QuickScreen(properties, QUrl(QStringLiteral("qrc:/qt/qml/Quenlark/LiveRun/") + QLatin1String(file)), size) {}
    QObject *object(const QString &name) const { return root->findChild<QObject *>(name); }
};

// The texts of a Menu's items, in order ("---" for a separator).
QStringList menuTexts(QObject *menu) {
    QStringList texts;
    const int count = menu->property("count").toInt();
    for (int i = 0; i < count; ++i) {
        QQuickItem *item = nullptr;
        QMetaObject::invokeMethod(menu, "itemAt", Q_RETURN_ARG(QQuickItem *, item), Q_ARG(int, i));
        const QVariant text = item ? item->property("text") : QVariant();
        texts << (text.isValid() ? text.toString() : QStringLiteral("---"));
    }
    return texts;
}

QQuickItem *menuItem(QObject *menu, int index) {
    QQuickItem *item = nullptr;
    QMetaObject::invokeMethod(menu, "itemAt", Q_RETURN_ARG(QQuickItem *, item), Q_ARG(int, index));
    return item;
}

const DevToolsClock::TimePoint piecesT0{std::chrono::seconds(1'714'564'800)};

} // namespace

TEST(LiveRunHeaderView, ShowsItsInputsAndReachesTheHostsCallbacks) {
    auto clock = std::make_shared<ManualClock>(piecesT0);
    LiveRunHeaderModel model(clock);
    model.setLogSink([](LogLevel, std::string_view, const LogMetadata &) {});
    LiveRunHeaderInputs in;
    in.status = RunStatus::running;
    in.workflowName = "review";
    in.runId = "run-7f3a9c21";
    in.startedAt = piecesT0 - 247s;
    in.lastEventAt = piecesT0;
    in.runStateLabel = "Running";
    in.runStateReason = "Waiting approval (gate)";
    in.connectionState = {DevToolsConnectionState::Kind::disconnected, std::nullopt};
    in.staleSince = piecesT0;
    in.quenlarkVersion = "1.2.3";
    model.setInputs(in);
    std::map<std::string, int> calls;
    const auto count = [&](const char *name) { return [&calls, name] { ++calls[name]; }; };
    model.setActions({count("cancel"),
                      count("hijack"),
                      count("openLogs"),
                      {},
                      {},
                      count("refresh"),
                      count("clearHistory"),
                      count("openWorkflow")});

    LoadedPiece header("LiveRunHeaderView.qml", {{"model", QVariant::fromValue(&model)}}, {900, 40});
    ASSERT_NE(header.root, nullptr) << header.errors().toStdString();
    for (const char *name :
         {"liveRun.header", "runstatus.pill", "liveRun.header.openWorkflow", "liveRun.header.runId",
          "liveRun.header.stateLabel", "liveRun.header.stateReason", "liveRun.header.elapsed",
          "liveRun.header.heartbeat", "liveRun.header.heartbeat.engine", "liveRun.header.heartbeat.viewers",
          "liveRun.header.connectionIndicator", "liveRun.header.actions"})
        ASSERT_NE(header.item(QString::fromLatin1(name)), nullptr) << name;
    EXPECT_EQ(header.item("runstatus.pill")->property("statusLabel").toString(), QStringLiteral("RUNNING"));
    EXPECT_EQ(header.item("liveRun.header.elapsed")->property("text").toString(), QStringLiteral("04:07"));
    EXPECT_FALSE(header.item("liveRun.header.elapsedPlaceholder")->isVisible());
    EXPECT_EQ(header.item("liveRun.header.stateReason")->property("text").toString(),
              QStringLiteral("\u00B7 Waiting approval (gate)"));
    EXPECT_EQ(header.item("liveRun.header.connectionIndicator.text")->property("text").toString(),
              QStringLiteral("Offline"));

    // The actions menu holds exactly the given actions and the version line.
    QObject *menu = header.object("liveRun.header.actions.menu");
    ASSERT_NE(menu, nullptr);
    EXPECT_EQ(menuTexts(menu), (QStringList{"Refresh", "Clear History", "Hijack", "Open Logs", "---", "Cancel Run",
                                            "---", "Quenlark 1.2.3"}));
    EXPECT_FALSE(menuItem(menu, 7)->isEnabled());
    QMetaObject::invokeMethod(menuItem(menu, 1), "triggered");
    EXPECT_EQ(calls["clearHistory"], 1);

    // The pill's items reach the header's callbacks; Copy Run ID copies the id.
    QObject *pillMenu = header.object("runstatus.menu");
    ASSERT_NE(pillMenu, nullptr);
    EXPECT_EQ(menuTexts(pillMenu), (QStringList{"Cancel Run", "Hijack", "Copy Run ID", "Open Logs"}));
    for (int i : {0, 1, 3})
        QMetaObject::invokeMethod(menuItem(pillMenu, i), "triggered");
    EXPECT_EQ(calls["cancel"], 1);
    EXPECT_EQ(calls["hijack"], 1);
    EXPECT_EQ(calls["openLogs"], 1);
    QGuiApplication::clipboard()->setText(QStringLiteral("something else"));
    QMetaObject::invokeMethod(menuItem(pillMenu, 2), "triggered");
    EXPECT_EQ(QGuiApplication::clipboard()->text(), QStringLiteral("run-7f3a9c21"));

    // A click on the run id copies exactly the id.
    QGuiApplication::clipboard()->setText(QStringLiteral("something else"));
    header.click("liveRun.header.runId");
    ASSERT_TRUE(QTest::qWaitFor(
        [&] { return (QGuiApplication::clipboard()->text()) == (QStringLiteral("run-7f3a9c21")); }, 5000));
    header.click("liveRun.header.openWorkflow");
    ASSERT_TRUE(QTest::qWaitFor([&] { return (calls["openWorkflow"]) == (1); }, 5000));

    // Without a start, a link or a stale stream: "--:--", plain name, no badge.
    in.startedAt.reset();
    in.staleSince.reset();
    in.runStateReason.reset();
    in.runStateLabel = "";
    model.setInputs(in);
    model.setActions({});
    EXPECT_TRUE(header.item("liveRun.header.elapsedPlaceholder")->isVisible());
    EXPECT_EQ(header.item("liveRun.header.elapsedPlaceholder")->property("text").toString(), QStringLiteral("--:--"));
    EXPECT_FALSE(header.item("liveRun.header.connectionIndicator")->isVisible());
    EXPECT_FALSE(header.item("liveRun.header.stateLabel")->isVisible());
    EXPECT_FALSE(header.item("liveRun.header.stateReason")->isVisible());
    EXPECT_EQ(header.item("liveRun.header.openWorkflow"), nullptr);
    EXPECT_TRUE(header.item("liveRun.header.workflowName")->isVisible());
    // Without Cancel Run the two separators around its place draw as one.
    EXPECT_EQ(menuTexts(menu), (QStringList{"Refresh", "---", "Quenlark 1.2.3"}));
}

// The workflow name, link or plain text, shows whole while the header has
// room for it, and is cut only when the header runs out of room: then the
// row still fits, the actions menu inside the header's right edge.
TEST(LiveRunHeaderView, TheWorkflowNameIsCutOnlyWhenTheHeaderRunsOutOfRoom) {
    auto clock = std::make_shared<ManualClock>(piecesT0);
    LiveRunHeaderModel model(clock);
    model.setLogSink([](LogLevel, std::string_view, const LogMetadata &) {});
    const std::string longName(120, 'w');
    struct Case {
        const char *name;
        std::string workflow;
        bool link;
        int width;
        bool cut;
    };
    const Case cases[] = {
        {"a short name as a link", "deploy", true, 900, false},
        {"a short name as plain text", "deploy", false, 900, false},
        {"a name that takes most of the room", std::string(40, 'w'), true, 900, false},
        {"a long name as a link", longName, true, 700, true},
        {"a long name as plain text", longName, false, 700, true},
    };
    LiveRunHeaderInputs in;
    in.status = RunStatus::finished;
    in.runId = "run-0012";
    in.startedAt = piecesT0 - 200s;
    in.runStateLabel = "Finished";
    for (const Case &c : cases) {
        in.workflowName = c.workflow;
        model.setInputs(in);
        LiveRunHeaderActions actions;
        if (c.link)
            actions.onOpenWorkflow = [] {};
        model.setActions(actions);
        LoadedPiece header("LiveRunHeaderView.qml", {{"model", QVariant::fromValue(&model)}}, {c.width, 40});
        ASSERT_NE(header.root, nullptr) << header.errors().toStdString();
        ASSERT_TRUE(QQuickTest::qWaitForPolish(&header.view, 5000));
        QQuickItem *name =
            header.item(c.link ? QStringLiteral("liveRun.header.openWorkflow.text") : "liveRun.header.workflowName");
        ASSERT_NE(name, nullptr) << c.name;
        EXPECT_EQ(name->property("truncated").toBool(), c.cut) << c.name;
        if (!c.cut) {
            EXPECT_GE(name->width(), name->implicitWidth()) << c.name;
        }
        QQuickItem *actionsButton = header.item("liveRun.header.actions");
        const qreal right = actionsButton->mapToItem(header.root, QPointF(actionsButton->width(), 0)).x();
        EXPECT_LE(right, c.width - 12 + 0.5) << c.name;
        const qreal runIdRight = header.item("liveRun.header.runId")->mapToItem(header.root, QPointF(0, 0)).x();
        EXPECT_GE(runIdRight, name->mapToItem(header.root, QPointF(name->width(), 0)).x()) << c.name;
    }
}

TEST(LiveRunLayoutView, PlacesTheHostsPanesInBothModes) {
    QTemporaryDir dir;
    AppSettings settings(dir.filePath("settings.ini"));
    LiveRunLayoutModel model(&settings, false);
    QQuickItem tree;
    tree.setObjectName("pane.tree");
    QQuickItem inspector;
    inspector.setObjectName("pane.inspector");
    LoadedPiece layout("LiveRunLayout.qml",
                       {{"model", QVariant::fromValue(&model)},
                        {"treePane", QVariant::fromValue(&tree)},
                        {"inspectorPane", QVariant::fromValue(&inspector)}},
                       {1000, 600});
    ASSERT_NE(layout.root, nullptr) << layout.errors().toStdString();
    for (const char *name :
         {"liveRun.layout.container", "liveRun.layout.wide", "liveRun.layout.narrow", "liveRun.layout.divider",
          "liveRun.layout.inspectorSheet", "liveRun.layout.inspectorSheet.dimmer"})
        ASSERT_NE(layout.item(QString::fromLatin1(name)), nullptr) << name;
    EXPECT_TRUE(layout.item("liveRun.layout.wide")->isVisible());
    EXPECT_FALSE(layout.item("liveRun.layout.narrow")->isVisible());
    ASSERT_TRUE(QTest::qWaitFor([&] { return (tree.width()) == (534.0); }, 5000));
    EXPECT_EQ(inspector.width(), 460.0);
    EXPECT_EQ(inspector.mapToItem(layout.root, QPointF(0, 0)).x(), 540.0);

    // Narrow with a selection: the inspector in the card over the dimmer.
    layout.view.resize(700, 600);
    ASSERT_TRUE(QTest::qWaitFor([&] { return layout.item("liveRun.layout.narrow")->isVisible(); }, 5000));
    ASSERT_TRUE(QTest::qWaitFor([&] { return !layout.item("liveRun.layout.wide")->isVisible(); }, 5000));
    EXPECT_EQ(model.modeText(), QStringLiteral("narrow"));
    ASSERT_TRUE(QTest::qWaitFor([&] { return (tree.width()) == (700.0); }, 5000));
    model.setHasSelection(true);
    ASSERT_TRUE(QTest::qWaitFor([&] { return layout.item("liveRun.layout.inspectorSheet")->isVisible(); }, 5000));
    EXPECT_TRUE(testsupport::findItem(layout.item("liveRun.layout.inspectorSheet"), "pane.inspector") != nullptr);
    ASSERT_TRUE(QTest::qWaitFor([&] { return (inspector.width()) == (478.0); }, 5000)); // the 480 card less its outline
    // A tap on the dimmer hides the card; the selection stays.
    QTest::mouseClick(&layout.view, Qt::LeftButton, {}, QPoint(10, 10));
    ASSERT_TRUE(QTest::qWaitFor([&] { return !model.showsInspectorSheet(); }, 5000));
    EXPECT_TRUE(model.hasSelection());
    ASSERT_TRUE(QTest::qWaitFor([&] { return !layout.item("liveRun.layout.inspectorSheet")->isVisible(); }, 5000));
}

TEST(FrameScrubberView, ShowsItsBannersAndTakesTheKeys) {
    auto provider = std::make_shared<ScriptedProvider>();
    DevToolsStore store(provider);
    LogRecorder logs;
    store.setLogSink(logs.sink());
    store.connectRun("r1");
    settle();
    provider->last().yield(snapshot("r1", 1, node(1, {node(2, {}, "running", "a")}), 1));
    ASSERT_TRUE(waitUntil([&] { return store.seq() == 1; }));
    provider->last().yield(delta(1, 40, json::array()));
    ASSERT_TRUE(waitUntil([&] { return store.latestFrameNo() == 40; }));
    FrameScrubberViewModel model(&store, {}, true);

    LoadedPiece scrubber("FrameScrubberView.qml", {{"model", QVariant::fromValue(&model)}}, {700, 200});
    ASSERT_NE(scrubber.root, nullptr) << scrubber.errors().toStdString();
    for (const char *name :
         {"scrubber.container", "scrubber.label", "scrubber.rewind", "scrubber.slider", "scrubber.historical.banner",
          "scrubber.historical.banner.text", "scrubber.historical.runningCount", "scrubber.returnLive",
          "scrubber.error.banner", "scrubber.error.retry", "scrubber.error.dismiss", "scrubber.test.scrubHistorical"})
        ASSERT_NE(scrubber.item(QString::fromLatin1(name)), nullptr) << name;
    EXPECT_EQ(scrubber.item("scrubber.label")->property("text").toString(), QStringLiteral("frame 40 / 40"));
    EXPECT_FALSE(scrubber.item("scrubber.historical.banner")->isVisible());
    EXPECT_FALSE(scrubber.item("scrubber.rewind")->isVisible());
    EXPECT_TRUE(scrubber.item("scrubber.test.scrubHistorical")->isVisible());

    // Home on the slider shows frame 0 once the debouncer delivers it.
    provider->snapshots.push_back(*snapshot("r1", 0, node(1, {node(2, {}, "running", "a")}), 0).snapshot());
    QQuickItem *slider = scrubber.item("scrubber.slider");
    slider->forceActiveFocus();
    QTest::keyClick(&scrubber.view, Qt::Key_Home);
    ASSERT_TRUE(QTest::qWaitFor([&] { return (store.mode()) == (LiveRunDevToolsMode::atFrame(0)); }, 5000));
    ASSERT_TRUE(QTest::qWaitFor([&] { return scrubber.item("scrubber.historical.banner")->isVisible(); }, 5000));
    EXPECT_EQ(scrubber.item("scrubber.historical.banner.text")->property("text").toString(),
              QStringLiteral("Viewing frame 0 of 40 (historical). 1 task running at this frame."));
    EXPECT_TRUE(scrubber.item("scrubber.historical.runningCount")->isVisible());
    EXPECT_TRUE(scrubber.item("scrubber.rewind")->isVisible());
    EXPECT_EQ(slider->property("value").toDouble(), 0.0);

    // A failed scrub: the error banner without Retry; Dismiss clears it.
    QTest::keyClick(&scrubber.view, Qt::Key_Right);
    ASSERT_TRUE(QTest::qWaitFor([&] { return store.scrubError().has_value(); }, 5000));
    ASSERT_TRUE(QTest::qWaitFor([&] { return scrubber.item("scrubber.error.banner")->isVisible(); }, 5000));
    EXPECT_FALSE(scrubber.item("scrubber.error.retry")->isVisible());
    scrubber.click("scrubber.error.dismiss");
    ASSERT_TRUE(QTest::qWaitFor([&] { return !scrubber.item("scrubber.error.banner")->isVisible(); }, 5000));

    // Return to live.
    scrubber.click("scrubber.returnLive");
    ASSERT_TRUE(QTest::qWaitFor([&] { return !store.mode().historical; }, 5000));
    ASSERT_TRUE(QTest::qWaitFor([&] { return (slider->property("value").toDouble()) == (40.0); }, 5000));
}

TEST(RewindConfirmation, ReturnCancelsAndRewindConfirmsOnce) {
    // The screen's rewind confirmation on its own, as the harness shows it too.
    QTemporaryDir dir;
    QFile file(dir.filePath(QStringLiteral("Rewind.qml")));
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write("import Quenlark.LiveRun\nRewindConfirmation {}\n");
    file.close();
    testsupport::QuickScreen dialog({{"isPresented", true}, {"frameNo", -1}}, QUrl::fromLocalFile(file.fileName()),
                                    {600, 400});
    ASSERT_NE(dialog.root, nullptr) << dialog.errors().toStdString();
    // No frame: no dialog.
    EXPECT_FALSE(dialog.root->isVisible());

    QSignalSpy confirmed(dialog.root, SIGNAL(rewindConfirmed(int)));
    QSignalSpy closed(dialog.root, SIGNAL(closed()));

    dialog.root->setProperty("frameNo", 7);
    ASSERT_TRUE(dialog.root->isVisible());
    EXPECT_EQ(dialog.item("liveRun.rewindConfirmation.message")->property("text").toString(),
              QStringLiteral("Rewind this run to frame 7? This cannot be undone."));
    EXPECT_EQ(dialog.item("liveRun.rewindConfirmation.title")->property("text").toString(),
              QStringLiteral("Confirm Rewind"));
    ASSERT_TRUE(
        QTest::qWaitFor([&] { return dialog.item("liveRun.rewindConfirmation.cancel")->hasActiveFocus(); }, 5000));
    QTest::keyClick(&dialog.view, Qt::Key_Return);
    EXPECT_EQ(closed.count(), 1);
    EXPECT_EQ(confirmed.count(), 0);
    dialog.root->setProperty("isPresented", false); // as the host does on closed()
    EXPECT_FALSE(dialog.root->isVisible());

    // Shown again for frame 7; the host changing its frame later changes
    // neither the message nor what Rewind passes on, and a second press does
    // nothing.
    dialog.root->setProperty("isPresented", true);
    dialog.click(QStringLiteral("liveRun.rewindConfirmation.rewind"));
    dialog.root->setProperty("frameNo", 9);
    EXPECT_EQ(dialog.item("liveRun.rewindConfirmation.message")->property("text").toString(),
              QStringLiteral("Rewind this run to frame 7? This cannot be undone."));
    QMetaObject::invokeMethod(dialog.root, "confirmed");
    EXPECT_EQ(closed.count(), 2);
    ASSERT_EQ(confirmed.count(), 1);
    EXPECT_EQ(confirmed.at(0).at(0).toInt(), 7);
}

} // namespace liverunpiecesloadtest
