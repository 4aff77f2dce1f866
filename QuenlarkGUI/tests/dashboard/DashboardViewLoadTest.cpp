// The dashboard view loaded offscreen over a scripted engine: its named items
// show the loaded data, the sections sit in two columns in a wide window and
// in one in a narrow one, the list tabs walk with the keys, run rows show
// progress for active runs only, and the error view's Retry loads again.

#include "dashboard/DashboardViewModel.h"

#include "gateway/QuenlarkClient.h"
#include "support/QuickScreen.h"
#include "support/ScriptedDispatcher.h"

#include <QQmlEngine>
#include <QQuickItem>
#include <QQuickView>
#include <QTest>
#include <QtQuickTest/quicktest.h>

#include <gtest/gtest.h>

#include <utility>
#include <vector>

using namespace Quenlark;
using nlohmann::json;
using testsupport::ScriptedDispatcher;

namespace {

// The dashboard at a given window size; clicks land near an item's corner and
// "shows" asks only the item's own visibility.
struct LoadedDashboard : testsupport::QuickScreen {
    LoadedDashboard(DashboardViewModel &model, QSize size)
        : QuickScreen(&model, QUrl(QStringLiteral("qrc:/qt/qml/Quenlark/Dashboard/DashboardView.qml")), size) {}
    QQuickItem *item(const char *name) const { return testsupport::findItem(root, QString::fromUtf8(name)); }
    // Waits until every item of the window is laid out, so that positions hold.
    bool settled() { return QQuickTest::qWaitForPolish(&view, 5000); }
    void click(const char *name) {
        ASSERT_TRUE(settled());
        QTest::mouseClick(&view, Qt::LeftButton, {}, item(name)->mapToScene({5, 5}).toPoint());
    }
    bool shows(const char *name) const {
        QQuickItem *found = item(name);
        return found && found->isVisible();
    }
};

const std::string dashboardRunsJson =
    json{{"runs",
          {{{"runId", "run-new"}, {"workflowName", "review"}, {"status", "running"}, {"startedAtMs", 9}},
           {{"runId", "run-old"}, {"workflowName", "hello"}, {"status", "failed"}, {"startedAtMs", 5}}}}}
        .dump();

void answerAll(ScriptedDispatcher &engine) {
    engine.answerAll(
        {{"hasQuenlarkProject", "true"},
         {"listRuns", dashboardRunsJson},
         {"listWorkflows", json{{"workflows", {{{"id", "hello"}, {"name", "hello"}, {"status", "hot"}}}}}.dump()},
         {"listPendingApprovals",
          json{{"approvals", {{{"id", "a-1"}, {"runId", "run-new"}, {"nodeId", "gate"}, {"status", "pending"}}}}}
              .dump()},
         {"getCurrentRepo", json{{"full_name", "quenlark/demo"}}.dump()},
         {"listLandings", json::array({{{"number", 1}, {"title", "Open one"}, {"state", "open"}}}).dump()},
         {"listIssues", json::array({{{"number", 3}, {"title", "Bug"}, {"state", "open"}}}).dump()},
         {"listWorkspaces", json::array({{{"id", "ws-1"}, {"name", "main"}, {"status", "suspended"}}}).dump()}});
}

struct DashboardScreen {
    std::shared_ptr<ScriptedDispatcher> engine = std::make_shared<ScriptedDispatcher>();
    QuenlarkClient client{std::string("/tmp"), engine};
    QStringList opened;
    DashboardViewModel model{
        &client, nullptr,
        [this](const RunSummary &run, const std::optional<QString> &) { opened << QString::fromStdString(run.runId); },
        [this](const Workflow &workflow) {
            opened << QStringLiteral("workflow:") + QString::fromStdString(workflow.id);
        }};
};

} // namespace

TEST(DashboardView, WideAndNarrowWindowsShowTheLoadedOverview) {
    for (const QSize size : {QSize(1280, 800), QSize(560, 900)}) {
        SCOPED_TRACE(size.width());
        DashboardScreen screen;
        answerAll(*screen.engine);
        LoadedDashboard loaded(screen.model, size);
        ASSERT_NE(loaded.root, nullptr) << loaded.errors().toStdString();
        EXPECT_EQ(loaded.root->objectName(), QStringLiteral("dashboard.root"));
        ASSERT_TRUE(QTest::qWaitFor([&] { return !screen.model.isLoading(); }, 5000));
        ASSERT_TRUE(QTest::qWaitFor([&] { return loaded.shows("dashboard.stat.OpenLandings"); }, 5000));
        for (const char *name :
             {"dashboard.tab.Overview", "dashboard.tab.Landings", "dashboard.stat.ActiveRuns",
              "dashboard.stat.FailedRuns", "dashboard.indicator.pendingApprovals", "dashboard.indicator.activeRuns",
              "dashboard.indicator.openLandings", "dashboard.repoName", "dashboard.refresh", "dashboard.run.run-new",
              "dashboard.approval.a-1", "dashboard.workflow.hello", "dashboard.section.atAGlance"})
            EXPECT_TRUE(QTest::qWaitFor([&] { return loaded.shows(name); }, 5000)) << name;
        EXPECT_FALSE(loaded.shows("dashboard.retry"));
        EXPECT_EQ(loaded.item("dashboard.indicator.pendingApprovals")->property("text").toString(),
                  QStringLiteral("\u26A0 1 pending approval"));

        ASSERT_TRUE(loaded.settled());
        QQuickItem *left = loaded.item("dashboard.sections.left");
        QQuickItem *right = loaded.item("dashboard.sections.right");
        const QPointF l = left->mapToScene({0, 0});
        const QPointF r = right->mapToScene({0, 0});
        if (size.width() > 1000) {
            EXPECT_GE(r.x() - l.x(), 340.0); // side by side
            EXPECT_EQ(r.y(), l.y());
            EXPECT_GE(left->width(), 340.0);
        } else {
            EXPECT_EQ(r.x(), l.x()); // the right column under the left
            EXPECT_GT(r.y(), l.y());
        }
    }
}

// The first item under `item` made from the QML type `type`.
QQuickItem *dashboardItemOfType(QQuickItem *item, const char *type) {
    for (QQuickItem *child : item->childItems()) {
        if (QString::fromLatin1(child->metaObject()->className()).startsWith(QLatin1String(type) + u'_'))
            return child;
        if (QQuickItem *found = dashboardItemOfType(child, type))
            return found;
    }
    return nullptr;
}

// A run row's progress bar is made only for an active run with node counts,
// and follows the run's counts over a reload.
TEST(DashboardView, RunRowsShowProgressOnlyForActiveRuns) {
    const auto runs = [](int finished) {
        return json{{"runs",
                     {{{"runId", "run-busy"},
                       {"workflowName", "review"},
                       {"status", "running"},
                       {"startedAtMs", 9},
                       {"summary", {{"total", 4}, {"finished", finished}, {"failed", 1}}}},
                      {{"runId", "run-done"},
                       {"workflowName", "hello"},
                       {"status", "finished"},
                       {"startedAtMs", 5},
                       {"summary", {{"total", 4}, {"finished", 4}}}}}}}
            .dump();
    };
    DashboardScreen screen;
    screen.engine->answerAll({{"hasQuenlarkProject", "true"},
                              {"listRuns", runs(1)},
                              {"listWorkflows", R"({"workflows":[]})"},
                              {"listPendingApprovals", R"({"approvals":[]})"}});
    LoadedDashboard loaded(screen.model, QSize(1280, 800));
    ASSERT_NE(loaded.root, nullptr) << loaded.errors().toStdString();
    ASSERT_TRUE(QTest::qWaitFor([&] { return loaded.shows("dashboard.run.run-done"); }, 5000));
    ASSERT_TRUE(loaded.shows("dashboard.run.run-busy"));
    EXPECT_EQ(dashboardItemOfType(loaded.item("dashboard.run.run-done"), "ProgressBar"), nullptr);
    QQuickItem *bar = dashboardItemOfType(loaded.item("dashboard.run.run-busy"), "ProgressBar");
    ASSERT_NE(bar, nullptr);
    EXPECT_TRUE(bar->isVisible());
    EXPECT_EQ(bar->width(), 60.0);
    EXPECT_DOUBLE_EQ(bar->property("progress").toDouble(), 0.5);
    EXPECT_DOUBLE_EQ(bar->property("failedProgress").toDouble(), 0.25);

    screen.engine->answer("listRuns", runs(3));
    screen.model.scheduleLoadAll();
    ASSERT_TRUE(QTest::qWaitFor(
        [&] {
            QQuickItem *now = dashboardItemOfType(loaded.item("dashboard.run.run-busy"), "ProgressBar");
            return now && now->property("progress").toDouble() == 1.0;
        },
        5000));
}

TEST(DashboardView, ListTabsWalkWithKeysAndOpenWithReturn) {
    DashboardScreen screen;
    answerAll(*screen.engine);
    LoadedDashboard loaded(screen.model, QSize(1100, 700));
    ASSERT_NE(loaded.root, nullptr) << loaded.errors().toStdString();
    ASSERT_TRUE(QTest::qWaitFor([&] { return !screen.model.isLoading(); }, 5000));

    loaded.click("dashboard.tab.Runs");
    ASSERT_EQ(screen.model.tabRawValue(), QStringLiteral("Runs"));
    ASSERT_TRUE(QTest::qWaitFor([&] { return loaded.shows("dashboard.list.Runs"); }, 5000));
    QTest::keyClick(&loaded.view, Qt::Key_Down);
    QTest::keyClick(&loaded.view, Qt::Key_Down);
    QTest::keyClick(&loaded.view, Qt::Key_Return);
    EXPECT_EQ(screen.opened, QStringList{QStringLiteral("run-old")});
    // The shared list keys: Home, End and the page keys reach the ends.
    QQuickItem *runsTab = loaded.item("dashboard.list.Runs");
    ASSERT_NE(runsTab, nullptr);
    QObject *runs = runsTab->property("list").value<QObject *>();
    ASSERT_NE(runs, nullptr);
    const int runCount = runs->property("count").toInt();
    ASSERT_GT(runCount, 1);
    for (const auto &[key, row] : std::vector<std::pair<Qt::Key, int>>{
             {Qt::Key_Home, 0}, {Qt::Key_End, runCount - 1}, {Qt::Key_PageUp, 0}, {Qt::Key_PageDown, runCount - 1}}) {
        QTest::keyClick(&loaded.view, key);
        EXPECT_EQ(runs->property("currentIndex").toInt(), row) << key;
    }

    loaded.click("dashboard.tab.Workflows");
    ASSERT_TRUE(QTest::qWaitFor([&] { return loaded.shows("dashboard.list.Workflows"); }, 5000));
    QTest::keyClick(&loaded.view, Qt::Key_Down);
    QTest::keyClick(&loaded.view, Qt::Key_Return);
    EXPECT_EQ(screen.opened.last(), QStringLiteral("workflow:hello"));

    screen.model.selectTab(QStringLiteral("Workspaces"));
    ASSERT_TRUE(QTest::qWaitFor([&] { return loaded.shows("dashboard.workspace.ws-1"); }, 5000));
    screen.model.selectTab(QStringLiteral("Approvals"));
    ASSERT_TRUE(QTest::qWaitFor([&] { return loaded.shows("dashboard.approval.a-1"); }, 5000));
    EXPECT_FALSE(loaded.shows("dashboard.placeholder"));
}

TEST(DashboardView, FailedCoreShowsRetryAndEmptyTabsTheirPlaceholder) {
    DashboardScreen screen;
    answerAll(*screen.engine);
    screen.engine->fail("listRuns", "down");
    screen.engine->fail("listWorkflows", "down");
    screen.engine->fail("listPendingApprovals", "down");
    LoadedDashboard loaded(screen.model, QSize(900, 700));
    ASSERT_NE(loaded.root, nullptr) << loaded.errors().toStdString();
    // The queued answers come first: the first load succeeds, the second fails.
    ASSERT_TRUE(QTest::qWaitFor([&] { return !screen.model.isLoading(); }, 5000));
    screen.model.scheduleLoadAll();
    ASSERT_TRUE(QTest::qWaitFor([&] { return screen.model.hasError() && !screen.model.isLoading(); }, 5000));
    ASSERT_TRUE(QTest::qWaitFor([&] { return loaded.shows("dashboard.retry"); }, 5000));
    EXPECT_FALSE(loaded.shows("dashboard.page"));

    screen.model.selectTab(QStringLiteral("Issues"));
    loaded.click("dashboard.retry");
    ASSERT_TRUE(QTest::qWaitFor([&] { return !screen.model.isLoading(); }, 5000));
    EXPECT_EQ(screen.engine->count("listRuns"), 3);
    EXPECT_TRUE(screen.model.hasError()); // the failures repeat

    screen.engine->answer("listIssues", "[]");
    screen.model.scheduleLoadAll();
    ASSERT_TRUE(QTest::qWaitFor([&] { return !screen.model.isLoading() && screen.model.issues().empty(); }, 5000));
    screen.engine->answer("listRuns", dashboardRunsJson);
    screen.model.scheduleLoadAll();
    ASSERT_TRUE(QTest::qWaitFor([&] { return !screen.model.isLoading() && !screen.model.hasError(); }, 5000));
    ASSERT_TRUE(QTest::qWaitFor([&] { return loaded.shows("dashboard.placeholder"); }, 5000));
    EXPECT_EQ(screen.model.placeholders()["Issues"].toMap()["message"].toString(), QStringLiteral("No issues found"));
}

TEST(DashboardView, TheRunsTabOfThousandsOfRunsMakesOnlyTheRowsInView) {
    DashboardScreen screen;
    answerAll(*screen.engine);
    json runs = json::array();
    for (int i = 0; i < 3000; ++i)
        runs.push_back({{"runId", "run-" + std::to_string(i)},
                        {"workflowName", "review"},
                        {"status", "succeeded"},
                        {"startedAtMs", 100000 - i}});
    screen.engine->answer("listRuns", json{{"runs", runs}}.dump());
    LoadedDashboard loaded(screen.model, QSize(1100, 700));
    ASSERT_NE(loaded.root, nullptr) << loaded.errors().toStdString();
    // The queued answers come first: the second load brings the thousands.
    ASSERT_TRUE(QTest::qWaitFor([&] { return !screen.model.isLoading(); }, 5000));
    screen.model.scheduleLoadAll();
    ASSERT_TRUE(QTest::qWaitFor([&] { return !screen.model.isLoading() && screen.model.runs().size() == 3000; }, 5000));

    loaded.click("dashboard.tab.Runs");
    ASSERT_TRUE(QTest::qWaitFor([&] { return loaded.shows("dashboard.run.run-0"); }, 5000));
    ASSERT_TRUE(loaded.settled());
    QObject *list = loaded.item("dashboard.list.Runs")->property("list").value<QObject *>();
    ASSERT_NE(list, nullptr);
    EXPECT_EQ(list->property("count").toInt(), 3000);
    auto madeRows = [&] {
        int made = 0;
        for (int i = 0; i < 3000; ++i)
            made += loaded.item(("dashboard.run.run-" + std::to_string(i)).c_str()) != nullptr;
        return made;
    };
    EXPECT_LT(madeRows(), 60); // a window's worth, not three thousand

    // The keys still reach the last run, which then shows and opens.
    QTest::keyClick(&loaded.view, Qt::Key_Down);
    QTest::keyClick(&loaded.view, Qt::Key_End);
    EXPECT_EQ(list->property("currentIndex").toInt(), 2999);
    ASSERT_TRUE(QTest::qWaitFor([&] { return loaded.shows("dashboard.run.run-2999"); }, 5000));
    EXPECT_LT(madeRows(), 60);
    QTest::keyClick(&loaded.view, Qt::Key_Return);
    EXPECT_EQ(screen.opened, QStringList{QStringLiteral("run-2999")});
}
