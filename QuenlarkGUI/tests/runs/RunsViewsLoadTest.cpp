// Each view of the runs area loaded offscreen over a scripted engine: the
// items the screens name are there and show the model's data.

#include "runs/RunInspectViewModel.h"
#include "runs/RunSnapshotsViewModel.h"
#include "runs/RunsViewModel.h"

#include "notifications/AppNotifications.h"
#include "runkit/RunPresentation.h"
#include "support/QuickScreen.h"
#include "support/ScriptedDispatcher.h"

#include <QClipboard>
#include <QGuiApplication>
#include <QMimeData>
#include <QQmlEngine>
#include <QQuickItem>
#include <QQuickView>
#include <QSet>
#include <QSignalSpy>
#include <QTest>

#include <gtest/gtest.h>

using namespace Quenlark;
using nlohmann::json;
using testsupport::ScriptedDispatcher;

namespace {

// Opens one QML file of the Quenlark module with the given initial properties and window size.
// item() searches from root afresh on each call, so a wait can poll for a row that has yet to be
// created. It starts from root, so each test first asserts that root is not null. The tests
// declare the view after the model it shows: locals go in reverse order, so the view is destroyed
// while the model still exists.
struct LoadedView : testsupport::QuickScreen {
    LoadedView(const char *file, const QVariantMap &properties, QSize size = QSize(1100, 700))
        : QuickScreen(properties, QUrl(QStringLiteral("qrc:/qt/qml/Quenlark/") + QString::fromUtf8(file)), size) {}
    QQuickItem *item(const QString &name) const { return testsupport::findItem(root, name); }
};

// The property map holds QVariants, so a view model is passed as a plain QObject pointer. The
// variant does not own it; the model stays a local of the test.
QVariant object(QObject *o) { return QVariant::fromValue(o); }

// Two runs with different statuses, so each gets a section of its own. The key-walking test counts
// on this: title 0, run-0008 at 1, title 2, run-0001 at 3. Another run here would shift those
// indexes and the "2 runs" text. The inner braces make a JSON array, because the elements are
// objects and not string-and-value pairs.
const std::string runsJson = json{
    {"runs",
     {{{"runId", "run-0008"},
       {"workflowName", "review"},
       {"status", "waiting-approval"},
       {"startedAtMs", 1000},
       {"summary", {{"total", 3}, {"finished", 1}}}},
      {{"runId", "run-0001"},
       {"workflowName", "hello"},
       {"status", "finished"},
       {"startedAtMs", 1000},
       {"finishedAtMs", 4000}}}}}.dump();
// The nodes of run-0008. No node is named in runsJson, so an item named after review-gate can come
// up only once this answer has been read.
const std::string inspectJson =
    json{{"run", {{"runId", "run-0008"}, {"workflowName", "review"}, {"status", "waiting-approval"}}},
         {"tasks",
          {{{"nodeId", "plan"}, {"label", "Plan"}, {"state", "finished"}},
           {{"nodeId", "review-gate"}, {"label", "Review gate"}, {"state", "waiting-approval"}}}}}
        .dump();

} // namespace

TEST(RunsViews, RunsScreenShowsSectionsRowsAndExpandedNodes) {
    auto dispatcher = std::make_shared<ScriptedDispatcher>();
    // Both answers are scripted before the client and model exist, so whatever the view asks for
    // while loading already has its reply.
    dispatcher->answer("listRuns", runsJson);
    dispatcher->answer("inspectRun", inspectJson);
    QuenlarkClient client(std::string("/tmp"), dispatcher);
    AppNotifications notifications(nullptr);
    RunsViewModel model(&client, &notifications);
    // An empty handler still counts as one being set. Passing nullptr is different:
    // RunsListWalksRunsByKeys does that to take the inspector away.
    model.setOnOpenRunInspector([](const RunSummary &) {});
    LoadedView loaded("Runs/RunsView.qml", {{"viewModel", object(&model)}});
    // A QML file that fails to load leaves root null. Stopping here prints the QML errors instead
    // of dereferencing null below.
    ASSERT_NE(loaded.root, nullptr) << loaded.errors().toStdString();
    EXPECT_EQ(loaded.root->objectName(), QStringLiteral("runs.root"));
    // The rows arrive after loading, so this keeps the event loop running for up to 5000 ms. The
    // lookups below need the list filled.
    ASSERT_TRUE(QTest::qWaitFor([&] { return loaded.item(QStringLiteral("runs.row.run-0008")) != nullptr; }, 5000));
    for (const char *name : {"runs.refresh", "runs.filter.search", "runs.filter.status", "runs.filter.workflow",
                             "runs.filter.date", "runs.inspect.run-0008", "runs.list"})
        EXPECT_NE(loaded.item(QString::fromUtf8(name)), nullptr) << name;
    EXPECT_EQ(loaded.item(QStringLiteral("runs.count"))->property("text").toString(), QStringLiteral("2 runs"));
    // The hijack item is built but hidden, so the check is on its visibility and not on its
    // absence.
    EXPECT_FALSE(loaded.item(QStringLiteral("runs.hijack.run-0008"))->isVisible()); // no terminal hook

    // Expanding the row brings in the nodes from the inspectRun answer; the review-gate chat item
    // is the proof that they were drawn.
    model.toggleExpansion(QStringLiteral("run-0008"));
    ASSERT_TRUE(
        QTest::qWaitFor([&] { return loaded.item(QStringLiteral("runs.nodeChat.review-gate")) != nullptr; }, 5000));
    // Requesting a cancel puts up the confirmation and no more. The test dismisses it instead of
    // confirming, and no reply to a cancel is scripted.
    model.requestCancel(QStringLiteral("run-0008"));
    auto *confirm = loaded.item(QStringLiteral("runs.confirmCancelButton"));
    ASSERT_NE(confirm, nullptr);
    EXPECT_TRUE(confirm->isVisible());
    model.dismissCancel();
    model.disappear();
}

TEST(RunsViews, RunsListWalksRunsByKeys) {
    auto dispatcher = std::make_shared<ScriptedDispatcher>();
    dispatcher->answer("listRuns", runsJson);
    dispatcher->answer("inspectRun", inspectJson);
    QuenlarkClient client(std::string("/tmp"), dispatcher);
    AppNotifications notifications(nullptr);
    RunsViewModel model(&client, &notifications);
    QStringList opened;
    // Records each opened run in order, so the checks below see both which run was opened and how
    // many times.
    model.setOnOpenRunInspector([&](const RunSummary &run) { opened << QString::fromStdString(run.runId); });
    LoadedView loaded("Runs/RunsView.qml", {{"viewModel", object(&model)}});
    ASSERT_NE(loaded.root, nullptr) << loaded.errors().toStdString();
    ASSERT_TRUE(QTest::qWaitFor([&] { return loaded.item(QStringLiteral("runs.row.run-0001")) != nullptr; }, 5000));
    // Rows: the waiting section, run-0008, the finished section, run-0001.
    QQuickItem *list = loaded.item(QStringLiteral("runs.list"));
    // Key clicks are sent to the window, which hands them to the item with active focus, so the
    // list must hold it before the first press.
    list->forceActiveFocus();
    auto press = [&](Qt::Key key) { QTest::keyClick(&loaded.view, key); };

    press(Qt::Key_Down);
    EXPECT_EQ(list->property("currentIndex").toInt(), 1); // the first run, not its section title
    // Index 2 is the title of the finished section, so one press goes from 1 to 3.
    press(Qt::Key_Down);
    EXPECT_EQ(list->property("currentIndex").toInt(), 3);
    press(Qt::Key_Down); // nothing below the last run
    EXPECT_EQ(list->property("currentIndex").toInt(), 3);
    press(Qt::Key_Return);
    EXPECT_EQ(opened, QStringList{QStringLiteral("run-0001")});
    // The first Up goes from 3 over the title to 1. The second finds just the title at 0 above it
    // and stays at 1.
    press(Qt::Key_Up);
    press(Qt::Key_Up);
    EXPECT_EQ(list->property("currentIndex").toInt(), 1);
    press(Qt::Key_Space); // expands the run in place
    EXPECT_TRUE(
        QTest::qWaitFor([&] { return loaded.item(QStringLiteral("runs.nodeChat.review-gate")) != nullptr; }, 5000));
    // Still the one entry from Return: Space expanded the run without opening the inspector.
    EXPECT_EQ(opened.size(), 1);

    // Down in the search field goes to the first run.
    list->setProperty("currentIndex", -1);
    // The index was put back to -1 first, so the 1 expected below has to come from this Down and
    // not from the earlier walk.
    loaded.item(QStringLiteral("runs.filter.search"))->forceActiveFocus();
    press(Qt::Key_Down);
    EXPECT_TRUE(list->hasActiveFocus());
    EXPECT_EQ(list->property("currentIndex").toInt(), 1);

    // Without an inspector, Return expands and collapses.
    model.setOnOpenRunInspector(nullptr);
    // The run is still expanded from the Space above, so this Return collapses it, and the wait is
    // for the node's item to be gone.
    press(Qt::Key_Return);
    EXPECT_TRUE(
        QTest::qWaitFor([&] { return loaded.item(QStringLiteral("runs.nodeChat.review-gate")) == nullptr; }, 5000));
    model.disappear();
}

// Run ids past 9,999 are never cut into another run's (run-1000 for
// run-10000, run-0999 for run-09999 and run-09997): each shows whole; one too
// long for its column is cut with a mark and its tooltip holds it whole.
TEST(RunsViews, ALongRunIdIsNeverCutIntoAnother) {
    const QString longest = QStringLiteral("run-10001-nightly-soak-of-the-session-daemon-on-every-branch");
    json runs = json::array();
    // Workflow, status and start time are the same for these runs, so the id is what tells the
    // rows apart.
    for (const char *id : {"run-09996", "run-09997", "run-09999", "run-1000", "run-10000"})
        runs.push_back({{"runId", id}, {"workflowName", "review"}, {"status", "finished"}, {"startedAtMs", 1000}});
    runs.push_back(
        {{"runId", longest.toStdString()}, {"workflowName", "review"}, {"status", "finished"}, {"startedAtMs", 1000}});
    auto dispatcher = std::make_shared<ScriptedDispatcher>();
    dispatcher->answer("listRuns", json{{"runs", runs}}.dump());
    QuenlarkClient client(std::string("/tmp"), dispatcher);
    AppNotifications notifications(nullptr);
    RunsViewModel model(&client, &notifications);
    // About half the default width of 1100, so that the id column is tight enough for the longest
    // id to be cut.
    LoadedView loaded("Runs/RunsView.qml", {{"viewModel", object(&model)}}, QSize(560, 700));
    ASSERT_NE(loaded.root, nullptr) << loaded.errors().toStdString();
    ASSERT_TRUE(loaded.waitShows(QStringLiteral("runs.runId.run-10000")));
    const auto label = [&](const QString &id) { return loaded.item(QStringLiteral("runs.runId.") + id); };
    QSet<QString> shown;
    for (const char *id : {"run-09996", "run-09997", "run-09999", "run-1000", "run-10000"}) {
        QQuickItem *text = label(QString::fromLatin1(id));
        ASSERT_NE(text, nullptr) << id;
        // A Text item keeps its full string in "text" even when it draws a cut one, so this check
        // alone would miss a cut; "truncated" is read as well.
        EXPECT_EQ(text->property("text").toString(), QString::fromLatin1(id));
        EXPECT_FALSE(text->property("truncated").toBool()) << id;
        shown.insert(text->property("text").toString());
    }
    // The set drops duplicates: two rows showing the same text would give 4.
    EXPECT_EQ(shown.size(), 5);

    // Too long for the column: cut with a mark (the text's own elision).
    QQuickItem *cut = label(accessibilityIdentifierSlug(longest));
    // The long id is looked up by its slug, which is what the object name carries. If no label was
    // found, an empty name is passed instead of dereferencing null.
    ASSERT_TRUE(loaded.waitShows(cut ? cut->objectName() : QString()));
    ASSERT_TRUE(QTest::qWaitFor([&] { return cut->property("truncated").toBool(); }, 5000));
    // The QML enum is not available as a C++ type here, so it is compared as a number; Text's
    // ElideRight has the value of Qt::ElideRight.
    EXPECT_EQ(cut->property("elide").toInt(), int(Qt::ElideRight));
    // The attached tooltip is a child object of the label, and its class is private to Qt Quick
    // Controls, so it is found by class name.
    QObject *tip = nullptr;
    for (QObject *attached : cut->findChildren<QObject *>())
        if (attached->inherits("QQuickToolTipAttached"))
            tip = attached;
    ASSERT_NE(tip, nullptr);
    EXPECT_EQ(tip->property("text").toString(), longest);
}

TEST(RunsViews, InspectionInListAndDagWithItsSheets) {
    auto dispatcher = std::make_shared<ScriptedDispatcher>();
    // Only inspectRun is answered in this test. The snapshots sheet opened at the end depends on
    // that to reach its error state.
    dispatcher->answer("inspectRun", inspectJson);
    QuenlarkClient client(std::string("/tmp"), dispatcher);
    AppNotifications notifications(nullptr);
    RunInspectViewModel model(&client, QStringLiteral("run-0008"), &notifications);
    LoadedView loaded("Runs/RunInspectView.qml", {{"viewModel", object(&model)}});
    ASSERT_NE(loaded.root, nullptr) << loaded.errors().toStdString();
    EXPECT_EQ(loaded.root->objectName(), QStringLiteral("view.runinspect"));
    ASSERT_TRUE(QTest::qWaitFor(
        [&] { return loaded.item(QStringLiteral("runinspect.nodeInspect.review-gate")) != nullptr; }, 5000));
    // Looked up before the mode changes, so the items of both modes must be found already. This
    // checks that they exist, not that they are visible.
    for (const char *name :
         {"runinspect.action.refresh", "runinspect.close", "runinspect.action.liveChat", "runinspect.action.snapshots",
          "runinspect.action.hijack", "runinspect.action.watch", "runinspect.action.rerun", "runinspect.action.approve",
          "runinspect.action.deny", "runinspect.modePicker", "runinspect.mode.list", "runinspect.mode.dag",
          "runinspect.mode.listButton", "runinspect.mode.dagButton", "runinspect.nodeChat.plan"})
        EXPECT_NE(loaded.item(QString::fromUtf8(name)), nullptr) << name;
    EXPECT_FALSE(loaded.item(QStringLiteral("runinspect.action.watch"))->isEnabled()); // no terminal hook

    model.setMode(QStringLiteral("DAG"));
    // The DAG may exist while hidden, so the wait asks for both a found item and a visible one.
    ASSERT_TRUE(QTest::qWaitFor(
        [&] {
            return loaded.item(QStringLiteral("runinspect.dag.root")) != nullptr &&
                   loaded.item(QStringLiteral("runinspect.dag.root"))->isVisible();
        },
        5000));
    EXPECT_NE(loaded.item(QStringLiteral("runinspect.dag.detail")), nullptr);

    model.inspectTask(1);
    ASSERT_TRUE(QTest::qWaitFor([&] { return loaded.item(QStringLiteral("view.nodeinspect")) != nullptr; }, 5000));
    for (const char *name : {"nodeinspect.action.chat", "nodeinspect.action.snapshots", "nodeinspect.action.close"})
        EXPECT_NE(loaded.item(QString::fromUtf8(name)), nullptr) << name;
    // Closed before the snapshots open, so the next sheet is checked on its own.
    model.closeNodeInspector();

    model.openSnapshots();
    // With no snapshot reply scripted, loading fails and the error state has to show. The other
    // controls must still be there, with fork disabled.
    ASSERT_TRUE(QTest::qWaitFor(
        [&] {
            return loaded.item(QStringLiteral("runsnapshots.errorState")) != nullptr &&
                   loaded.item(QStringLiteral("runsnapshots.errorState"))->isVisible();
        },
        5000));
    for (const char *name : {"view.runsnapshots", "runsnapshots.action.refresh", "runsnapshots.action.fork",
                             "runsnapshots.action.replay", "runsnapshots.close", "runsnapshots.retry"})
        EXPECT_NE(loaded.item(QString::fromUtf8(name)), nullptr) << name;
    EXPECT_FALSE(loaded.item(QStringLiteral("runsnapshots.action.fork"))->isEnabled());
}

TEST(RunsViews, SharedRunPiecesLoad) {
    RunSummary run;
    run.runId = "r-123";
    run.status = RunStatus::running;
    run.startedAtMs = 1000;
    // Of 10 nodes, 3 succeeded and 1 failed, which leaves 6 in neither count.
    run.summary = NodeCounts{{"total", 10}, {"succeeded", 3}, {"failed", 1}};
    // As a card list hands it its row: the card roles and the run's own.
    QVariantMap roles{{"index", 0}, {"rowId", QStringLiteral("r-123")}, {"divider", false}};
    // Turns each role of the run into an initial property under its QML name, as a list model
    // would supply it to a delegate. insert() replaces an equal key, so a run role would win over
    // a card role of the same name.
    for (const auto &[role, name] : runRowRoleNames().asKeyValueRange())
        roles.insert(QString::fromLatin1(name), runRowRole(run, role));
    LoadedView row("Runkit/RunRow.qml", roles);
    ASSERT_NE(row.root, nullptr) << row.errors().toStdString();
    EXPECT_EQ(row.root->objectName(), QStringLiteral("dashboard.run.r-123"));
}

// The status pill's menu: all four items whatever is wired, the unwired ones
// doing nothing, and "Copy Run ID" leaving the run id as the clipboard's only
// content.
TEST(RunsViews, StatusPillMenu) {
    // Only hijack is wired here; cancel and logs are left out, and the signal counts below rest on
    // that.
    LoadedView pill("Runkit/RunStatusPill.qml", {{"statusLabel", QStringLiteral("FAILED")},
                                                 {"colorName", QStringLiteral("danger")},
                                                 {"runId", QStringLiteral("r-123")},
                                                 {"hasHijack", true}});
    ASSERT_NE(pill.root, nullptr) << pill.errors().toStdString();
    QMetaObject::invokeMethod(pill.root, "openMenu");
    QObject *menu = pill.root->findChild<QObject *>(QStringLiteral("runstatus.menu"));
    ASSERT_NE(menu, nullptr);
    // Stops the test on a different count, because the loops below dereference the items at 0 to 3
    // without a null check.
    ASSERT_EQ(menu->property("count").toInt(), 4);
    // Calls the menu's itemAt by name, since the menu is held as a plain QObject. The result stays
    // null if the call fails.
    const auto menuItem = [&](int index) {
        QQuickItem *item = nullptr;
        QMetaObject::invokeMethod(menu, "itemAt", Q_RETURN_ARG(QQuickItem *, item), Q_ARG(int, index));
        return item;
    };
    QStringList titles;
    for (int i = 0; i < 4; ++i)
        titles << menuItem(i)->property("text").toString();
    EXPECT_EQ(titles, (QStringList{"Cancel Run", "Hijack", "Copy Run ID", "Open Logs"}));

    // These signals are declared in QML and have no C++ member pointer, so the spies use the
    // string form. They must be attached before the items are triggered.
    QSignalSpy cancel(pill.root, SIGNAL(cancelRequested()));
    QSignalSpy hijack(pill.root, SIGNAL(hijackRequested()));
    QSignalSpy logs(pill.root, SIGNAL(openLogsRequested()));
    // Index 2, "Copy Run ID", is left out because it is checked through the clipboard below.
    // Emitting "triggered" directly runs an item's handler without a mouse or an open menu.
    for (int i : {0, 1, 3})
        QMetaObject::invokeMethod(menuItem(i), "triggered");
    EXPECT_EQ(cancel.count(), 0);
    EXPECT_EQ(hijack.count(), 1);
    EXPECT_EQ(logs.count(), 0);

    // The old content has both HTML and text, so a copy that replaced just the text would leave
    // text/html in formats(). The clipboard takes ownership of this object, so it is not deleted
    // here.
    auto *before = new QMimeData;
    before->setHtml(QStringLiteral("<b>old</b>"));
    before->setText(QStringLiteral("old"));
    QGuiApplication::clipboard()->setMimeData(before);
    QMetaObject::invokeMethod(menuItem(2), "triggered");
    const QMimeData *after = QGuiApplication::clipboard()->mimeData();
    ASSERT_NE(after, nullptr);
    EXPECT_EQ(after->text(), QStringLiteral("r-123"));
    EXPECT_EQ(after->formats(), QStringList{QStringLiteral("text/plain")});
}
