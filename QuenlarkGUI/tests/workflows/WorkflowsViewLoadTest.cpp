// The workflows screen offscreen over a scripted engine: each tab loads and
// shows its named items, Up and Down walk the list, the launch form shows a
// control per field kind with its validation message, Run is blocked until
// the form is valid, and a workflow without fields asks in the "Run Workflow"
// dialog, which Escape dismisses.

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
    EXPECT_FALSE(model.sourceModified());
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
    ASSERT_TRUE(QTest::qWaitFor([&] { return model.launchInputs().count("env") == 1; }, 5000));
    EXPECT_EQ(model.launchInputs().at("env"), "prod");
    EXPECT_TRUE(screen.item(QStringLiteral("workflows.launchField.env"))->hasActiveFocus());
    EXPECT_TRUE(QTest::qWaitFor([&] { return screen.item(QStringLiteral("workflows.runButton"))->isEnabled(); }, 5000));
    EXPECT_FALSE(screen.shows(QStringLiteral("workflows.launchFieldError.env")));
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
    ASSERT_TRUE(QTest::qWaitFor([&] { return model.showRunConfirmation(); }, 5000));
    ASSERT_TRUE(screen.waitShows(QStringLiteral("workflows.confirmRunButton")));
    screen.key(Qt::Key_Escape);
    EXPECT_TRUE(QTest::qWaitFor([&] { return !model.showRunConfirmation(); }, 5000));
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
