// The workflows screen over a scripted engine: the list load with last-run
// badges and the initial selection, overlapping loads, what a selection
// resets and loads, late answers of an earlier selection, the launch with and
// without fields, engine refusals, Save All with a failing second import, the
// unsaved-changes guard, the doctor and the runs tab.

#include "workflows/WorkflowDoctorSection.h"
#include "workflows/WorkflowLaunchSection.h"
#include "workflows/WorkflowRunsSection.h"
#include "workflows/WorkflowSourceSection.h"
#include "workflows/WorkflowsViewModel.h"

#include "gateway/QuenlarkClient.h"
#include "support/ScriptedDispatcher.h"

#include <QAbstractItemModelTester>
#include <QTest>

#include <qcoro/qcorotask.h>

#include <gtest/gtest.h>

using namespace Quenlark;
using nlohmann::json;
using testsupport::ScriptedDispatcher;

namespace {

json workflowJson(const char *id, const char *path, const char *status = "active") {
    return {{"id", id}, {"name", id}, {"relativePath", path}, {"status", status}};
}

std::string workflowsReply(const std::vector<json> &items) { return json{{"workflows", items}}.dump(); }

json runJson(const char *id, const char *path, std::int64_t started, const char *status) {
    return {{"runId", id}, {"workflowPath", path}, {"startedAtMs", started}, {"status", status}};
}

std::string runsReply(const std::vector<json> &items) { return json{{"runs", items}}.dump(); }

const std::string deployGraph =
    json{{"tasks", {{{"nodeId", "build"}, {"ordinal", 0}}}},
         {"fields",
          {{{"key", "env"}, {"name", "Environment"}, {"type", "string"}, {"required", true}},
           {{"key", "replicas"}, {"name", "Replicas"}, {"type", "number"}, {"default", "2"}},
           {{"key", "dry"}, {"name", "Dry run"}, {"type", "boolean"}}}}}
        .dump();
const std::string plainGraph = json{{"tasks", {{{"nodeId", "say"}}}}}.dump();

struct Screen : ::testing::Test {
    std::shared_ptr<ScriptedDispatcher> engine = std::make_shared<ScriptedDispatcher>();
    QuenlarkClient client{std::string("/tmp"), engine};
    QStringList started;  // "runId title"
    QStringList liveRuns; // run ids
    QStringList inspected;
    std::optional<std::string> initial;
    std::unique_ptr<WorkflowsViewModel> model;

    void SetUp() override {
        engine->answer("listWorkflows", workflowsReply({workflowJson("deploy", ".quenlark/workflows/deploy.tsx"),
                                                        workflowJson("hello", ".quenlark/workflows/hello.tsx")}));
        engine->answer("listRuns", runsReply({runJson("r1", ".quenlark/workflows/deploy.tsx", 100, "finished"),
                                              runJson("r2", ".quenlark/workflows/deploy.tsx", 300, "failed"),
                                              runJson("r3", "hello.tsx", 200, "running")}));
    }
    void TearDown() override { engine->releaseAll(); }

    WorkflowsViewModel &make() {
        WorkflowsViewModel::Callbacks callbacks;
        callbacks.runStarted = [this](const QString &id, const QString &title) { started << id + " " + title; };
        callbacks.openLiveRun = [this](const QString &id) { liveRuns << id; };
        callbacks.openRunInspect = [this](const QString &id, const QString &) { inspected << id; };
        model = std::make_unique<WorkflowsViewModel>(&client, std::move(callbacks), initial,
                                                     [] { return std::int64_t(1'000'000); });
        return *model;
    }
    // Selects `id` and waits for every detail load to end.
    void select(const QString &id) {
        model->requestSelect(id);
        ASSERT_TRUE(QTest::qWaitFor([&] { return model->detailLoadsRunning() == 0; }, 5000));
    }
    std::string selectedId() const { return model->selectedWorkflow() ? model->selectedWorkflow()->id : "<none>"; }
};

} // namespace

TEST_F(Screen, ListLoadWithLastRunBadgesAndInitialSelectionOnce) {
    initial = "hello";
    engine->answer("readWorkflowSource", json("export default 1;").dump());
    auto &vm = make();
    QAbstractItemModelTester tester(vm.rowsModel());
    EXPECT_TRUE(vm.isLoading());
    EXPECT_EQ(vm.emptyMessage(), QString()); // blank while the first load runs
    engine->answer("getWorkflowDAG", plainGraph);
    QCoro::waitFor(vm.loadWorkflows());
    EXPECT_FALSE(vm.isLoading());
    EXPECT_EQ(selectedId(), "hello");
    EXPECT_TRUE(vm.didApplyInitialSelection());
    EXPECT_EQ(vm.tab(), WorkflowDetailTab::source);
    EXPECT_EQ(vm.lastRunStatusByWorkflowID().at("deploy"), RunStatus::failed); // the newer of two
    EXPECT_EQ(vm.lastRunStatusByWorkflowID().at("hello"), RunStatus::running); // by file name
    const auto role = [&](int row, WorkflowListRow::Role r) {
        return vm.rowsModel()->data(vm.rowsModel()->index(row, 0), r);
    };
    EXPECT_EQ(role(0, WorkflowListRow::WorkflowIdRole), "deploy");
    EXPECT_EQ(role(0, WorkflowListRow::StatusTextRole), "ACTIVE");
    EXPECT_EQ(role(0, WorkflowListRow::LastRunTextRole), "LAST FAILED");
    EXPECT_EQ(role(0, WorkflowListRow::LastRunColorRole), "danger");
    EXPECT_EQ(vm.header()["lastRunText"], "last: RUNNING");

    // The user moves on; a reload keeps their choice.
    select(QStringLiteral("deploy"));
    QCoro::waitFor(vm.loadWorkflows());
    EXPECT_EQ(selectedId(), "deploy");

    // A reload that no longer lists it clears the launch side, keeps the text.
    vm.setTab(QStringLiteral("Runs"));
    engine->answer("listWorkflows", workflowsReply({workflowJson("hello", "hello.tsx", "hot")}));
    QCoro::waitFor(vm.loadWorkflows());
    EXPECT_FALSE(vm.hasSelection());
    EXPECT_FALSE(vm.launch()->workflowDAG().has_value());
    EXPECT_FALSE(vm.launch()->launchFields().has_value());
    EXPECT_EQ(vm.source()->workflowSource(), "export default 1;");
    EXPECT_EQ(vm.tab(), WorkflowDetailTab::runs);

    // An empty list: no runs request, no badges, the empty text.
    const int runsAsked = engine->count("listRuns");
    engine->answer("listWorkflows", workflowsReply({}));
    QCoro::waitFor(vm.loadWorkflows());
    EXPECT_EQ(engine->count("listRuns"), runsAsked);
    EXPECT_TRUE(vm.lastRunStatusByWorkflowID().empty());
    EXPECT_EQ(vm.emptyMessage(), "No workflows found");
}

TEST_F(Screen, InitialIdIsExactAndAppliesWhenItAppears) {
    initial = "Hello";
    auto &vm = make();
    QCoro::waitFor(vm.loadWorkflows());
    EXPECT_FALSE(vm.hasSelection());
    EXPECT_FALSE(vm.didApplyInitialSelection());
    engine->answer("listWorkflows", workflowsReply({workflowJson("Hello", "h.tsx")}));
    engine->answer("getWorkflowDAG", plainGraph);
    QCoro::waitFor(vm.loadWorkflows());
    EXPECT_EQ(selectedId(), "Hello");
}

TEST_F(Screen, FailedLoadsAndOverlappingLoads) {
    auto &vm = make();
    QCoro::waitFor(vm.loadWorkflows());
    ASSERT_EQ(vm.workflows().size(), 2u);

    engine->fail("listWorkflows", "engine down");
    QCoro::waitFor(vm.loadWorkflows());
    EXPECT_EQ(vm.error(), "engine down");
    EXPECT_EQ(vm.workflows().size(), 2u); // kept for when the error clears
    EXPECT_FALSE(vm.isLoading());

    // A failing runs request keeps the badges.
    engine->answer("listWorkflows", workflowsReply({workflowJson("deploy", ".quenlark/workflows/deploy.tsx")}));
    engine->fail("listRuns", "no runs");
    QCoro::waitFor(vm.loadWorkflows());
    EXPECT_FALSE(vm.hasError());
    EXPECT_EQ(vm.lastRunStatusByWorkflowID().at("deploy"), RunStatus::failed);

    // Only the newest load applies its list, failure or loading flag.
    engine->script("listWorkflows", {workflowsReply({workflowJson("old", "o.tsx")}), true, 1});
    engine->script("listWorkflows", {"later failure", false, 2});
    auto first = vm.loadWorkflows();
    ASSERT_TRUE(QTest::qWaitFor([&] { return engine->count("listWorkflows") == 4; }, 5000));
    auto second = vm.loadWorkflows();
    ASSERT_TRUE(QTest::qWaitFor([&] { return engine->count("listWorkflows") == 5; }, 5000));
    engine->release(2);
    QCoro::waitFor(std::move(second));
    EXPECT_EQ(vm.error(), "later failure");
    engine->release(1);
    QCoro::waitFor(std::move(first));
    EXPECT_EQ(vm.error(), "later failure");
    EXPECT_EQ(vm.workflows().front().id, "deploy");
    EXPECT_FALSE(vm.isLoading());
}

TEST_F(Screen, SelectionResetsAndLateAnswersOfAnEarlierOneAreDropped) {
    auto &vm = make();
    QCoro::waitFor(vm.loadWorkflows());
    engine->answer("getWorkflowDAG", deployGraph);
    select(QStringLiteral("deploy"));
    ASSERT_EQ(vm.launch()->launchFields()->size(), 3u);
    EXPECT_EQ(vm.launch()->inputs(), (LaunchInputs{{"replicas", "2"}}));
    EXPECT_EQ(vm.launch()->validationErrors(), (LaunchErrors{{"env", "Environment is required."}}));
    EXPECT_FALSE(vm.launch()->runEnabled());
    EXPECT_EQ(vm.runs()->runs().size(), 2u);
    EXPECT_EQ(vm.runs()->runs().front().runId, "r2");
    vm.setTab(QStringLiteral("Runs"));

    // The graph of deploy arrives after hello was selected: hello's form stays.
    engine->script("getWorkflowDAG", {deployGraph, true, 7});
    engine->script("getWorkflowDAG", {plainGraph});
    const int graphsAsked = engine->count("getWorkflowDAG");
    vm.requestSelect(QStringLiteral("deploy"));
    EXPECT_EQ(vm.tab(), WorkflowDetailTab::source);
    EXPECT_TRUE(vm.launch()->isLoadingDAG());
    EXPECT_TRUE(vm.launch()->inputs().empty());
    EXPECT_TRUE(vm.runs()->runs().empty());
    // Requests reach the engine from the gateway's pool: deploy's must take
    // the held answer before hello's asks.
    ASSERT_TRUE(QTest::qWaitFor([&] { return engine->count("getWorkflowDAG") > graphsAsked; }, 5000));
    vm.requestSelect(QStringLiteral("hello"));
    ASSERT_TRUE(QTest::qWaitFor([&] { return vm.detailLoadsRunning() == 1; }, 5000)); // deploy's, held
    engine->release(7);
    ASSERT_TRUE(QTest::qWaitFor([&] { return vm.detailLoadsRunning() == 0; }, 5000));
    EXPECT_EQ(selectedId(), "hello");
    EXPECT_TRUE(vm.launch()->launchFields()->empty());
    EXPECT_EQ(vm.launch()->formState(), "none");
    EXPECT_FALSE(vm.launch()->isLoadingDAG());
    // The runs tab matches paths exactly: "hello.tsx" is not hello's path.
    EXPECT_TRUE(vm.runs()->runs().empty());
}

TEST_F(Screen, LaunchWithFieldsSendsTypedInputsAndResetsTheForm) {
    auto &vm = make();
    QCoro::waitFor(vm.loadWorkflows());
    engine->answer("getWorkflowDAG", deployGraph);
    select(QStringLiteral("deploy"));
    vm.launch()->setInput(QStringLiteral("env"), QStringLiteral("staging"));
    vm.launch()->setInput(QStringLiteral("replicas"), QStringLiteral(" 3 "));
    vm.launch()->setBoolean(QStringLiteral("dry"), true);
    EXPECT_TRUE(vm.launch()->runEnabled());
    engine->script("runWorkflow", {R"({"runId":"run-42"})", true, 3});
    auto launch = vm.launch()->requestLaunch();
    ASSERT_TRUE(QTest::qWaitFor([&] { return engine->count("runWorkflow") == 1; }, 5000));
    EXPECT_TRUE(vm.launch()->isLaunching());
    EXPECT_FALSE(vm.launch()->runEnabled());
    EXPECT_FALSE(vm.launch()->showRunConfirmation());
    engine->release(3);
    QCoro::waitFor(std::move(launch));
    EXPECT_EQ(engine->argumentsOf("runWorkflow").front(),
              json::parse(R"({"workflowPath":".quenlark/workflows/deploy.tsx",
                              "inputs":{"env":"staging","replicas":3.0,"dry":true}})"));
    EXPECT_EQ(started, QStringList{"run-42 deploy"});
    EXPECT_EQ(liveRuns, QStringList{"run-42"});
    EXPECT_EQ(vm.lastRunStatusByWorkflowID().at("deploy"), RunStatus::running);
    EXPECT_EQ(vm.launch()->inputs(), (LaunchInputs{{"replicas", "2"}})); // back to the defaults
    EXPECT_FALSE(vm.launch()->isLaunching());

    // The engine refuses: the message under the run row, the status FAILED.
    vm.launch()->setInput(QStringLiteral("env"), QStringLiteral("prod"));
    engine->fail("runWorkflow", "quenlark up produced no run id");
    QCoro::waitFor(vm.launch()->requestLaunch());
    EXPECT_EQ(vm.launch()->runErrorText(), "Run failed: quenlark up produced no run id");
    EXPECT_EQ(vm.lastRunStatusByWorkflowID().at("deploy"), RunStatus::failed);
    EXPECT_EQ(vm.lastRun()["text"], "Last run: FAILED");
    EXPECT_EQ(vm.launch()->inputs().at("env"), "prod"); // kept for another try
    EXPECT_EQ(liveRuns.size(), 1);
}

TEST_F(Screen, LaunchWithoutFieldsAsksFirstAndSendsNoInputs) {
    auto &vm = make();
    QCoro::waitFor(vm.loadWorkflows());
    engine->fail("getWorkflowDAG", "graph failed");
    select(QStringLiteral("hello"));
    EXPECT_EQ(vm.launch()->graphSection()["unavailableText"], "graph failed");
    QCoro::waitFor(vm.launch()->requestLaunch());
    EXPECT_TRUE(vm.launch()->showRunConfirmation());
    EXPECT_EQ(vm.launch()->runConfirmationMessage(),
              "Run \"hello\" anyway? Launch-field analysis failed: graph failed");
    vm.launch()->cancelRun();
    EXPECT_EQ(engine->count("runWorkflow"), 0);

    engine->answer("getWorkflowDAG", plainGraph);
    select(QStringLiteral("hello"));
    QCoro::waitFor(vm.launch()->requestLaunch());
    EXPECT_EQ(vm.launch()->runConfirmationMessage(), "Run \"hello\" with no input form?");
    engine->answer("runWorkflow", R"({"runId":"run-7"})");
    vm.launch()->confirmRun();
    ASSERT_TRUE(QTest::qWaitFor([&] { return !liveRuns.isEmpty(); }, 5000));
    EXPECT_EQ(engine->argumentsOf("runWorkflow").front()["inputs"], json::object());
    EXPECT_FALSE(vm.launch()->showRunConfirmation());
}

TEST_F(Screen, SaveAllWritesTheSourceThenImportsInOrderAndStopsAtAFailure) {
    auto &vm = make();
    QCoro::waitFor(vm.loadWorkflows());
    engine->answer("getWorkflowDAG", plainGraph);
    engine->answer("parseWorkflowImports",
                   R"({"components":[{"name":"A","path":"c/a.tsx"},{"name":"B","path":"c/b.tsx"},
                                     {"name":"Gone","path":"c/gone.tsx"}],
                       "prompts":[{"name":"P","path":"p/p.md"}]})");
    engine->answer("readWorkflowSource", json("workflow").dump());
    engine->answer("readWorkflowSource", json("a").dump());
    engine->answer("readWorkflowSource", json("b").dump());
    engine->fail("readWorkflowSource", "No such file");
    engine->answer("readWorkflowSource", json("p").dump());
    select(QStringLiteral("deploy"));
    ASSERT_TRUE(QTest::qWaitFor([&] { return vm.source()->importedFiles().size() == 3; }, 5000));
    EXPECT_EQ(vm.source()->selectedFileIndex(), 0);
    EXPECT_EQ(vm.source()->importRows().size(), 3);
    EXPECT_EQ(vm.tabs()[1].toMap()["badge"], "3");

    vm.source()->setWorkflowSource(QStringLiteral("workflow 2"));
    vm.source()->selectFile(0);
    vm.source()->setImportSource(QStringLiteral("a 2"));
    vm.source()->selectFile(1);
    vm.source()->setImportSource(QStringLiteral("b 2"));
    EXPECT_EQ(vm.source()->unsavedFileCount(), 3);

    engine->answer("saveWorkflowSource", R"({"ok":true})");
    engine->answer("saveWorkflowSource", R"({"ok":true})");
    engine->fail("saveWorkflowSource", "Permission denied");
    vm.source()->saveAll();
    ASSERT_TRUE(QTest::qWaitFor([&] { return !vm.source()->isSaving(); }, 5000));
    std::vector<std::string> order;
    for (const auto &args : engine->argumentsOf("saveWorkflowSource"))
        order.push_back(args["relativePath"].get<std::string>() + "=" + args["source"].get<std::string>());
    EXPECT_EQ(order,
              (std::vector<std::string>{".quenlark/workflows/deploy.tsx=workflow 2", "c/a.tsx=a 2", "c/b.tsx=b 2"}));
    EXPECT_EQ(vm.source()->saveErrorText(), "Permission denied");
    EXPECT_FALSE(vm.source()->sourceModified());
    EXPECT_FALSE(vm.source()->importedFiles()[0].isModified());
    EXPECT_TRUE(vm.source()->importedFiles()[1].isModified());
    EXPECT_EQ(vm.source()->unsavedFileCount(), 1);

    // Undoing back to the file's text clears the mark.
    vm.source()->setImportSource(QStringLiteral("b"));
    EXPECT_FALSE(vm.source()->hasUnsavedChanges());
}

TEST_F(Screen, SaveAllEndingAfterAnotherSelectionMovesNoBaselineOfIt) {
    auto &vm = make();
    QCoro::waitFor(vm.loadWorkflows());
    engine->answer("getWorkflowDAG", plainGraph);
    engine->answer("readWorkflowSource", json("deploy text").dump());
    select(QStringLiteral("deploy"));
    vm.source()->setWorkflowSource(QStringLiteral("deploy edited"));
    engine->script("saveWorkflowSource", {R"({"ok":true})", true, 4});
    vm.source()->saveAll();
    ASSERT_TRUE(QTest::qWaitFor([&] { return engine->count("saveWorkflowSource") == 1; }, 5000));

    engine->answer("readWorkflowSource", json("hello text").dump());
    vm.requestSelect(QStringLiteral("hello"));
    vm.discardAndSwitch();
    ASSERT_TRUE(QTest::qWaitFor([&] { return vm.detailLoadsRunning() == 0; }, 5000));
    ASSERT_EQ(vm.source()->workflowSource(), "hello text");
    engine->release(4);
    ASSERT_TRUE(QTest::qWaitFor([&] { return !vm.source()->isSaving(); }, 5000));
    // deploy's file got its text; hello's baseline is still the text read
    // from hello's file, so nothing reads as unsaved.
    EXPECT_EQ(engine->argumentsOf("saveWorkflowSource").front()["source"], "deploy edited");
    EXPECT_EQ(selectedId(), "hello");
    EXPECT_FALSE(vm.source()->sourceModified());
    EXPECT_EQ(vm.source()->unsavedFileCount(), 0);
    EXPECT_TRUE(vm.source()->saveErrorText().isEmpty());
}

TEST_F(Screen, UnsavedChangesGuardTheSwitch) {
    auto &vm = make();
    QCoro::waitFor(vm.loadWorkflows());
    engine->answer("getWorkflowDAG", plainGraph);
    engine->answer("readWorkflowSource", json("export default 1;").dump());
    select(QStringLiteral("deploy"));
    vm.source()->setWorkflowSource(QStringLiteral("edited"));
    vm.requestSelect(QStringLiteral("hello"));
    EXPECT_TRUE(vm.showUnsavedAlert());
    EXPECT_EQ(vm.pendingWorkflow()->id, "hello");
    EXPECT_EQ(vm.unsavedAlertMessage(), "You have unsaved changes to 1 file(s). Discard them?");
    vm.cancelPendingSwitch();
    EXPECT_EQ(selectedId(), "deploy");
    EXPECT_EQ(vm.source()->workflowSource(), "edited");
    // Clicking the selected row again asks too.
    vm.requestSelect(QStringLiteral("deploy"));
    EXPECT_TRUE(vm.showUnsavedAlert());
    vm.discardAndSwitch();
    EXPECT_FALSE(vm.showUnsavedAlert());
    EXPECT_EQ(selectedId(), "deploy");
    ASSERT_TRUE(QTest::qWaitFor([&] { return vm.source()->workflowSource() == "export default 1;"; }, 5000));
}

TEST_F(Screen, DoctorShowsFindingsOrTheFailureAndDropsLateAnswers) {
    auto &vm = make();
    QCoro::waitFor(vm.loadWorkflows());
    engine->answer("getWorkflowDAG", plainGraph);
    select(QStringLiteral("deploy"));
    engine->answer("runWorkflowDoctor", R"({"issues":[{"severity":"OK","check":"a","message":"fine"},
                                                       {"severity":"info","check":"b","message":"no gate"}]})");
    QCoro::waitFor(vm.doctor()->run());
    ASSERT_EQ(vm.doctor()->issues().size(), 2u);
    EXPECT_FALSE(vm.doctor()->passed());
    EXPECT_EQ(engine->argumentsOf("runWorkflowDoctor").front()["workflowPath"], ".quenlark/workflows/deploy.tsx");

    engine->fail("runWorkflowDoctor", "workflow not found");
    QCoro::waitFor(vm.doctor()->run());
    EXPECT_TRUE(vm.doctor()->issues().empty());
    EXPECT_EQ(vm.doctor()->errorText(), "workflow not found");
    EXPECT_FALSE(vm.doctor()->isRunning());

    // An answer for deploy arriving after hello was selected is dropped.
    engine->script("runWorkflowDoctor", {R"({"issues":[{"severity":"error","check":"x","message":"late"}]})", true, 5});
    auto late = vm.doctor()->run();
    ASSERT_TRUE(QTest::qWaitFor([&] { return engine->count("runWorkflowDoctor") == 3; }, 5000));
    EXPECT_TRUE(vm.doctor()->isRunning());
    vm.requestSelect(QStringLiteral("hello"));
    EXPECT_FALSE(vm.doctor()->isRunning());
    engine->release(5);
    QCoro::waitFor(std::move(late));
    EXPECT_TRUE(vm.doctor()->issues().empty());
    EXPECT_TRUE(vm.doctor()->errorText().isEmpty());
}

TEST_F(Screen, RunsTabLoadsRaceAndOpenTheInspector) {
    auto &vm = make();
    QCoro::waitFor(vm.loadWorkflows());
    engine->answer("getWorkflowDAG", plainGraph);
    select(QStringLiteral("deploy"));
    ASSERT_EQ(vm.runs()->runs().size(), 2u);
    EXPECT_EQ(vm.runs()->countText(), "2 runs");
    vm.runs()->openRun(QStringLiteral("r1"));
    EXPECT_EQ(inspected, QStringList{"r1"});

    // An older refresh finishing last changes nothing; only the newest ends loading.
    engine->script("listRuns", {runsReply({}), true, 8});
    engine->script("listRuns", {runsReply({runJson("r9", ".quenlark/workflows/deploy.tsx", 900, "running")})});
    const int asked = engine->count("listRuns");
    auto older = vm.runs()->load();
    ASSERT_TRUE(QTest::qWaitFor([&] { return engine->count("listRuns") == asked + 1; }, 5000));
    QCoro::waitFor(vm.runs()->load());
    EXPECT_FALSE(vm.runs()->isLoading());
    engine->release(8);
    QCoro::waitFor(std::move(older));
    ASSERT_EQ(vm.runs()->runs().size(), 1u);
    EXPECT_EQ(vm.runs()->runs().front().runId, "r9");
    EXPECT_EQ(vm.runs()->rows().front().toMap()["shortId"], "r9...");

    engine->fail("listRuns", "gone");
    QCoro::waitFor(vm.runs()->load());
    EXPECT_TRUE(vm.runs()->runs().empty());
}
