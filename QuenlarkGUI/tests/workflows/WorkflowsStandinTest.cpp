// The workflows screen end to end through the real gateway and the
// `quenlark` stand-in on a copy of the demo project: the list with last-run
// badges, the graph and typed form of a workflow declaring every kind of
// input, the doctor, a launch whose command line carries the inputs JSON and
// whose run then shows in the Runs tab, and a workflow and one of its
// imports edited and saved together.

#include "workflows/WorkflowDoctorSection.h"
#include "workflows/WorkflowLaunchSection.h"
#include "workflows/WorkflowRunsSection.h"
#include "workflows/WorkflowSourceSection.h"
#include "workflows/WorkflowsViewModel.h"

#include "gateway/QuenlarkClient.h"
#include "gateway/RuntimeDispatcher.h"

#include "GatewayTestSupport.h"

#include <QTest>

#include <qcoro/qcorotask.h>

#include <gtest/gtest.h>

#include <algorithm>

using namespace Quenlark;
using gatewaytest::readFile;
using gatewaytest::StandinTools;
using gatewaytest::TempDir;
using nlohmann::json;

TEST(WorkflowsStandin, ListGraphDoctorLaunchRunsAndSaveAll) {
    StandinTools tools;
    TempDir workspace;
    std::filesystem::copy(QUENLARK_DEMO_DIR, workspace.path(), std::filesystem::copy_options::recursive);
    QuenlarkClient client(workspace.path(), std::make_shared<RuntimeDispatcher>(QUENLARK_STANDIN_QUENLARK));
    QStringList started, live;
    WorkflowsViewModel::Callbacks callbacks;
    callbacks.runStarted = [&](const QString &id, const QString &title) { started << id + " " + title; };
    callbacks.openLiveRun = [&](const QString &id) { live << id; };
    WorkflowsViewModel model(&client, std::move(callbacks), std::string("deploy"));
    const auto settle = [&] { return QTest::qWaitFor([&] { return model.detailLoadsRunning() == 0; }, 30000); };

    QCoro::waitFor(model.loadWorkflows());
    ASSERT_FALSE(model.hasError()) << model.errorText().toStdString();
    std::vector<std::string> ids;
    for (const auto &w : model.workflows())
        ids.push_back(w.id);
    std::sort(ids.begin(), ids.end()); // listed in the folder's own order
    EXPECT_EQ(ids,
              (std::vector<std::string>{"changelog", "deploy", "hello", "release-notes", "review", "status-board"}));
    EXPECT_TRUE(model.lastRunStatusByWorkflowID().contains("review"));
    ASSERT_EQ(model.selectedWorkflow()->id, "deploy");
    ASSERT_TRUE(settle());

    // Graph and typed form.
    ASSERT_FALSE(model.launch()->dagLoadError().has_value()) << *model.launch()->dagLoadError();
    ASSERT_TRUE(model.launch()->launchFields().has_value());
    std::vector<std::string> kinds;
    for (const auto &field : *model.launch()->launchFields())
        kinds.push_back(launchFieldKindBadge(launchFieldKind(field.type)));
    EXPECT_EQ(kinds, (std::vector<std::string>{"string", "number", "boolean", "array", "object", "json"}));
    EXPECT_EQ(model.launch()->validationErrors(), (LaunchErrors{{"environment", "Environment is required."}}));
    const QVariantMap graph = model.launch()->graphSection();
    EXPECT_EQ(graph["nodeCount"].toString(), "4 nodes");
    EXPECT_EQ(graph["edgeCount"].toString(), "4 edges");
    EXPECT_EQ(graph["nodes"].toList().front().toMap()["edges"].toString(), "-> unit-tests, lint");

    // Doctor.
    QCoro::waitFor(model.doctor()->run());
    std::vector<std::string> checks;
    for (const auto &issue : model.doctor()->issues())
        checks.push_back(issue.severity + " " + issue.check);
    EXPECT_EQ(checks, (std::vector<std::string>{"warning input-defaults", "info approval-gates"}));

    // Launch with typed inputs.
    model.launch()->setInput(QStringLiteral("environment"), QStringLiteral("staging"));
    model.launch()->setInput(QStringLiteral("labels"), QStringLiteral(R"({"team": "core"})"));
    model.launch()->setBoolean(QStringLiteral("dryRun"), false);
    tools.clearLog();
    QCoro::waitFor(model.launch()->requestLaunch());
    ASSERT_EQ(live.size(), 1) << model.launch()->runErrorText().toStdString();
    EXPECT_EQ(started, QStringList{live.front() + " deploy"});
    json up;
    for (const auto &line : tools.invocations())
        if (!line["argv"].empty() && line["argv"][0] == "up")
            up = line["argv"];
    ASSERT_FALSE(up.is_null());
    const auto input = std::find(up.begin(), up.end(), "--input");
    ASSERT_NE(input, up.end());
    EXPECT_EQ(json::parse((input + 1)->get<std::string>()),
              json::parse(R"({"environment":"staging","replicas":2.0,"dryRun":false,"services":["api","worker"],
                              "limits":{"cpu":2.0},"labels":{"team":"core"}})"));
    EXPECT_EQ(model.lastRunStatusByWorkflowID().at("deploy"), RunStatus::running);

    // The run in the Runs tab.
    QCoro::waitFor(model.runs()->load());
    ASSERT_FALSE(model.runs()->runs().empty());
    EXPECT_EQ(QString::fromStdString(model.runs()->runs().front().runId), live.front());

    // A workflow and one import edited and saved together.
    model.requestSelect(QStringLiteral("release-notes"));
    ASSERT_TRUE(settle());
    ASSERT_EQ(model.source()->importedFiles().size(), 2u);
    EXPECT_EQ(model.source()->importedFiles()[0].id, ".quenlark/components/Summary.tsx");
    EXPECT_EQ(model.source()->importedFiles()[1].id, ".quenlark/prompts/summarize.mdx");
    const std::string source = model.source()->workflowSource() + "// reviewed\n";
    model.source()->setWorkflowSource(QString::fromStdString(source));
    model.source()->selectFile(1);
    const std::string prompt = model.source()->importedFiles()[1].source + "Keep it short.\n";
    model.source()->setImportSource(QString::fromStdString(prompt));
    EXPECT_EQ(model.source()->unsavedFileCount(), 2);
    model.source()->saveAll();
    ASSERT_TRUE(QTest::qWaitFor([&] { return !model.source()->isSaving(); }, 30000));
    EXPECT_TRUE(model.source()->saveErrorText().isEmpty()) << model.source()->saveErrorText().toStdString();
    EXPECT_EQ(readFile(workspace / ".quenlark/workflows/release-notes.tsx"), source);
    EXPECT_EQ(readFile(workspace / ".quenlark/prompts/summarize.mdx"), prompt);
    EXPECT_EQ(model.source()->unsavedFileCount(), 0);

    // The review workflow's "../" imports lie outside the workspace: left out.
    model.requestSelect(QStringLiteral("review"));
    ASSERT_TRUE(settle());
    EXPECT_TRUE(model.source()->importedFiles().empty());
}
