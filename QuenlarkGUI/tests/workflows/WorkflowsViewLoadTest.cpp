// The workflows screen offscreen over a scripted engine: each tab loads and
// shows its named items, Up and Down walk the list, the launch form shows a
// control per field kind with its validation message, Run is blocked until
// the form is valid, and a workflow without fields asks in the "Run Workflow"
// dialog, which Escape dismisses.

#include "workflows/WorkflowLaunchSection.h"
#include "workflows/WorkflowSourceSection.h"
#include "workflows/WorkflowsViewModel.h"

#include "gateway/QuenlarkClient.h"
#include "support/QuickScreen.h"
#include "support/ScriptedDispatcher.h"

#include <QQmlEngine>
#include <QQuickItem>
#include <QQuickView>
#include <QTest>
#include <QtQuickTest/quicktest.h>

#include <qcoro/qcorotask.h>

#include <gtest/gtest.h>

using namespace Quenlark;
using nlohmann::json;
using testsupport::ScriptedDispatcher;

namespace {

// The workflows screen, as the window sizes it.
struct Loaded : testsupport::QuickScreen {
    explicit Loaded(QObject *model)
        : QuickScreen(model, QUrl(QStringLiteral("qrc:/qt/qml/Quenlark/Workflows/WorkflowsView.qml")),
                      QSize(1100, 760)) {}
};

const std::string fieldsGraph = json{
    {"tasks", {{{"nodeId", "build"}, {"ordinal", 0}}, {{"nodeId", "ship"}, {"ordinal", 1}, {"needsApproval", true}}}},
    {"fields",
     {{{"key", "env"}, {"name", "Environment"}, {"type", "string"}, {"required", true}},
      {{"key", "replicas"}, {"name", "Replicas"}, {"type", "integer"}, {"default", "2"}},
      {{"key", "dry"}, {"name", "Dry run"}, {"type", "boolean"}},
      {{"key", "limits"},
       {"name", "Limits"},
       {"type", "object"}}}}}.dump();

struct View : ::testing::Test {
    std::shared_ptr<ScriptedDispatcher> engine = std::make_shared<ScriptedDispatcher>();
    QuenlarkClient client{std::string("/tmp"), engine};
    WorkflowsViewModel model{&client, {}, std::nullopt};

    void SetUp() override {
        engine->answer(
            "listWorkflows",
            json{{"workflows",
                  {{{"id", "deploy"}, {"name", "deploy"}, {"relativePath", ".quenlark/workflows/deploy.tsx"}},
                   {{"id", "hello"}, {"name", "hello"}, {"relativePath", ".quenlark/workflows/hello.tsx"}}}}}
                .dump());
        engine->answer("listRuns", json{{"runs",
                                         {{{"runId", "run-0001"},
                                           {"workflowPath", ".quenlark/workflows/deploy.tsx"},
                                           {"status", "finished"},
                                           {"startedAtMs", 1}}}}}
                                       .dump());
        engine->answer("readWorkflowSource", json("export default function Deploy() {}\n").dump());
        engine->answer("parseWorkflowImports",
                       R"({"components":[{"name":"Summary","path":"c/Summary.tsx"}],"prompts":[]})");
    }
    void TearDown() override { engine->releaseAll(); }
};

} // namespace

TEST_F(View, ListWalksAndEveryTabLoads) {
    engine->answer("getWorkflowDAG", fieldsGraph);
    Loaded screen(&model);
    ASSERT_NE(screen.root, nullptr) << screen.errors().toStdString();
    EXPECT_EQ(screen.root->objectName(), "workflows.root");
    ASSERT_TRUE(screen.waitShows(QStringLiteral("workflow.row.hello")));
    EXPECT_TRUE(screen.shows(QStringLiteral("workflows.detail.placeholder")));

    // Keys reach the list only once the window has given it the keyboard.
    ASSERT_TRUE(QTest::qWaitFor([&] { return screen.item(QStringLiteral("workflows.list"))->hasActiveFocus(); }, 5000));
    const auto selectedId = [&] { return model.selectedWorkflow() ? model.selectedWorkflow()->id : std::string(); };
    screen.key(Qt::Key_Down);
    EXPECT_EQ(selectedId(), "deploy");
    screen.key(Qt::Key_Down);
    EXPECT_EQ(selectedId(), "hello");
    screen.key(Qt::Key_Up);
    EXPECT_EQ(selectedId(), "deploy");
    ASSERT_TRUE(QTest::qWaitFor([&] { return model.detailLoadsRunning() == 0; }, 5000));

    EXPECT_TRUE(screen.shows(QStringLiteral("workflows.sourceEditor")));
    EXPECT_TRUE(screen.shows(QStringLiteral("workflows.tab.workflow")));

    // Return opens the workflow with the keyboard on its tab bar: a key typed
    // next edits nothing, and Tab walks on to the next tab.
    screen.key(Qt::Key_Return);
    ASSERT_TRUE(
        QTest::qWaitFor([&] { return screen.item(QStringLiteral("workflows.tab.workflow"))->hasActiveFocus(); }, 5000));
    QTest::keyClick(&screen.view, Qt::Key_X);
    EXPECT_FALSE(model.source()->sourceModified());
    screen.key(Qt::Key_Tab);
    EXPECT_TRUE(screen.item(QStringLiteral("workflows.tab.imports"))->hasActiveFocus());

    screen.click(QStringLiteral("workflows.tab.imports"));
    ASSERT_TRUE(screen.waitShows(QStringLiteral("workflows.import.Summary")));
    EXPECT_TRUE(screen.shows(QStringLiteral("workflows.importEditor.Summary")));

    screen.click(QStringLiteral("workflows.tab.runs"));
    ASSERT_TRUE(screen.waitShows(QStringLiteral("workflows.run.run-0001")));

    screen.click(QStringLiteral("workflows.tab.launch"));
    ASSERT_TRUE(screen.waitShows(QStringLiteral("workflows.runButton")));
    EXPECT_TRUE(screen.shows(QStringLiteral("workflows.graph.node.build")));
    EXPECT_TRUE(screen.shows(QStringLiteral("workflows.graph.edges.build")));
    EXPECT_TRUE(screen.shows(QStringLiteral("workflows.doctorButton")));
    for (const char *key : {"env", "replicas", "dry", "limits"})
        EXPECT_TRUE(screen.shows(QStringLiteral("workflows.launchField.") + key)) << key;
    // The empty required field blocks Run, but its message waits until the
    // field is left empty.
    EXPECT_FALSE(screen.shows(QStringLiteral("workflows.launchFieldError.env")));
    EXPECT_FALSE(screen.item(QStringLiteral("workflows.runButton"))->isEnabled());
    screen.click(QStringLiteral("workflows.launchField.env"));
    ASSERT_TRUE(QTest::qWaitFor(
        [&] { return screen.item(QStringLiteral("workflows.launchField.env"))->hasActiveFocus(); }, 5000));
    EXPECT_FALSE(screen.shows(QStringLiteral("workflows.launchFieldError.env")));
    screen.key(Qt::Key_Tab);
    ASSERT_TRUE(screen.waitShows(QStringLiteral("workflows.launchFieldError.env")));
    EXPECT_FALSE(screen.shows(QStringLiteral("workflows.launchFieldError.replicas")));

    // Typing the required field clears its message and enables Run; the
    // field keeps its focus while the form updates.
    screen.click(QStringLiteral("workflows.launchField.env"));
    for (const char c : std::string("prod"))
        QTest::keyClick(&screen.view, c);
    ASSERT_TRUE(QTest::qWaitFor([&] { return model.launch()->inputs().count("env") == 1; }, 5000));
    EXPECT_EQ(model.launch()->inputs().at("env"), "prod");
    EXPECT_TRUE(screen.item(QStringLiteral("workflows.launchField.env"))->hasActiveFocus());
    EXPECT_TRUE(QTest::qWaitFor([&] { return screen.item(QStringLiteral("workflows.runButton"))->isEnabled(); }, 5000));
    EXPECT_FALSE(screen.shows(QStringLiteral("workflows.launchFieldError.env")));
}

// Tab walks the launch form through every kind of field, JSON values
// included (they take no tab character), both ways, each field scrolled into
// view; on the tab bar Tab past the last tab never enters the source (its
// next Tab would indent it), Return opens a tab as Space does, and Return on
// the Workflow tab hands the source the keyboard.
TEST_F(View, TabWalksTheLaunchFormAndNeverEntersTheSource) {
    engine->answer("getWorkflowDAG", json{{"tasks", {{{"nodeId", "build"}, {"ordinal", 0}}}},
                                          {"fields",
                                           {{{"key", "env"}, {"name", "Environment"}, {"type", "string"}},
                                            {{"key", "services"}, {"name", "Services"}, {"type", "array"}},
                                            {{"key", "limits"}, {"name", "Limits"}, {"type", "object"}},
                                            {{"key", "labels"}, {"name", "Labels"}, {"type", "json"}},
                                            {{"key", "dry"}, {"name", "Dry run"}, {"type", "boolean"}},
                                            {{"key", "replicas"}, {"name", "Replicas"}, {"type", "integer"}}}}}
                                         .dump());
    // Short, so that the form scrolls.
    testsupport::QuickScreen screen(&model, QUrl(QStringLiteral("qrc:/qt/qml/Quenlark/Workflows/WorkflowsView.qml")),
                                    QSize(1100, 420));
    ASSERT_NE(screen.root, nullptr) << screen.errors().toStdString();
    ASSERT_TRUE(screen.waitShows(QStringLiteral("workflow.row.deploy")));
    screen.click(QStringLiteral("workflow.row.deploy"));
    ASSERT_TRUE(QTest::qWaitFor([&] { return model.detailLoadsRunning() == 0; }, 5000));
    const auto focused = [&](const char *name) {
        QQuickItem *item = screen.item(QString::fromLatin1(name));
        return item && QTest::qWaitFor([&] { return item->hasActiveFocus(); }, 2000);
    };

    // The tab bar: Return opens the focused tab; Tab past the last tab leaves the source alone.
    screen.key(Qt::Key_Return);
    ASSERT_TRUE(focused("workflows.tab.workflow"));
    screen.key(Qt::Key_Tab);
    ASSERT_TRUE(focused("workflows.tab.imports"));
    screen.key(Qt::Key_Return);
    EXPECT_EQ(model.tab(), WorkflowDetailTab::imports);
    screen.key(Qt::Key_Backtab);
    ASSERT_TRUE(focused("workflows.tab.workflow"));
    screen.key(Qt::Key_Space);
    EXPECT_EQ(model.tab(), WorkflowDetailTab::source);
    QQuickItem *source = screen.item(QStringLiteral("workflows.sourceEditor.text"));
    ASSERT_NE(source, nullptr);
    for (int i = 0; i < 8; ++i) {
        screen.key(Qt::Key_Tab);
        EXPECT_FALSE(source->hasActiveFocus()) << "Tab " << i + 1 << " entered the source";
    }
    EXPECT_FALSE(model.source()->sourceModified());
    screen.click(QStringLiteral("workflows.tab.workflow"));
    screen.item(QStringLiteral("workflows.tab.workflow"))->forceActiveFocus(Qt::TabFocusReason);
    screen.key(Qt::Key_Return);
    EXPECT_TRUE(QTest::qWaitFor([&] { return source->hasActiveFocus(); }, 2000));

    // The form, forward from its first field to the Run button, then back.
    screen.click(QStringLiteral("workflows.tab.launch"));
    ASSERT_TRUE(screen.waitShows(QStringLiteral("workflows.launchField.replicas")));
    auto *form =
        qobject_cast<QQuickItem *>(screen.item(QStringLiteral("workflows.runButton"))->parentItem()->parentItem());
    ASSERT_NE(form, nullptr);
    const auto inView = [&](const char *name) {
        QQuickItem *item = screen.item(QString::fromLatin1(name));
        const QRectF box = item->mapRectToItem(form, QRectF(0, 0, item->width(), item->height()));
        return box.top() >= 0 && box.bottom() <= form->height();
    };
    screen.click(QStringLiteral("workflows.launchField.env"));
    ASSERT_TRUE(focused("workflows.launchField.env"));
    const std::vector<const char *> order{"workflows.launchField.services", "workflows.launchField.limits",
                                          "workflows.launchField.labels",   "workflows.launchField.dry",
                                          "workflows.launchField.replicas", "workflows.runButton"};
    for (const char *name : order) {
        screen.key(Qt::Key_Tab);
        ASSERT_TRUE(focused(name)) << name;
        EXPECT_TRUE(QTest::qWaitFor([&] { return inView(name); }, 2000)) << name << " is scrolled out of view";
    }
    for (auto it = order.rbegin() + 1; it != order.rend(); ++it) {
        screen.key(Qt::Key_Backtab);
        ASSERT_TRUE(focused(*it)) << *it;
        EXPECT_TRUE(QTest::qWaitFor([&] { return inView(*it); }, 2000)) << *it << " is scrolled out of view";
    }
    screen.key(Qt::Key_Backtab);
    ASSERT_TRUE(focused("workflows.launchField.env"));
    // No field took a tab character on the way.
    for (const auto &[key, value] : model.launch()->inputs())
        EXPECT_EQ(value.find('\t'), std::string::npos) << key;
}

TEST_F(View, NoFieldsAsksBeforeRunningAndEscapeCancels) {
    engine->answer("getWorkflowDAG", json{{"tasks", {{{"nodeId", "say"}}}}}.dump());
    Loaded screen(&model);
    ASSERT_NE(screen.root, nullptr) << screen.errors().toStdString();
    ASSERT_TRUE(screen.waitShows(QStringLiteral("workflow.row.hello")));
    screen.click(QStringLiteral("workflow.row.hello"));
    ASSERT_TRUE(QTest::qWaitFor([&] { return model.detailLoadsRunning() == 0; }, 5000));
    model.setTab(QStringLiteral("Launch"));
    ASSERT_TRUE(screen.waitShows(QStringLiteral("workflows.runButton")));
    screen.click(QStringLiteral("workflows.runButton"));
    ASSERT_TRUE(QTest::qWaitFor([&] { return model.launch()->showRunConfirmation(); }, 5000));
    ASSERT_TRUE(screen.waitShows(QStringLiteral("workflows.confirmRunButton")));
    screen.key(Qt::Key_Escape);
    EXPECT_TRUE(QTest::qWaitFor([&] { return !model.launch()->showRunConfirmation(); }, 5000));
    EXPECT_EQ(engine->count("runWorkflow"), 0);

    // Return in the dialog runs it.
    engine->answer("runWorkflow", R"({"runId":"run-5"})");
    screen.click(QStringLiteral("workflows.runButton"));
    ASSERT_TRUE(screen.waitShows(QStringLiteral("workflows.confirmRunButton")));
    screen.key(Qt::Key_Return);
    EXPECT_TRUE(QTest::qWaitFor([&] { return engine->count("runWorkflow") == 1; }, 5000));
}

TEST_F(View, FailedLoadShowsRetry) {
    QCoro::waitFor(model.loadWorkflows()); // takes the list scripted first
    engine->fail("listWorkflows", "Local method listWorkflows failed");
    Loaded screen(&model);
    ASSERT_NE(screen.root, nullptr) << screen.errors().toStdString();
    ASSERT_TRUE(screen.waitShows(QStringLiteral("workflows.retry")));
    EXPECT_FALSE(screen.shows(QStringLiteral("workflows.list")));
    engine->answer("listWorkflows", R"({"workflows":[]})");
    screen.click(QStringLiteral("workflows.retry"));
    ASSERT_TRUE(QTest::qWaitFor([&] { return !model.hasError() && !model.isLoading(); }, 5000));
    EXPECT_EQ(model.emptyMessage(), "No workflows found");
}
