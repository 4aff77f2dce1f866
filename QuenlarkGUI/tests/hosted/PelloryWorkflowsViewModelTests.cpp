// The hosted repository's workflows screen over the `pellory` stand-in: the
// list and its rows, the selection across loads, the repository line and the
// default ref, and triggers with and without a run id or a ref.

#include "hosted/PelloryWorkflowsViewModel.h"

#include "VcsTestSupport.h"

#include <QTest>

#include <gtest/gtest.h>

using namespace Quenlark;
using vcstest::DemoProject;

namespace {

Date fixedNow() { return *parseISO8601Date("2026-01-05T10:00:00Z"); }

} // namespace

TEST(PelloryWorkflowsViewModel, ListsRowsAndTheRepository) {
    DemoProject demo;
    PelloryWorkflowsViewModel model(&demo.client, fixedNow);
    EXPECT_TRUE(model.isLoading());
    EXPECT_FALSE(model.showEmptyState());
    QCoro::waitFor(model.loadWorkflows());
    EXPECT_FALSE(model.isLoading());
    ASSERT_EQ(model.workflows().size(), 4u);
    EXPECT_EQ(model.selectedWorkflowID(), 1);
    EXPECT_EQ(model.repoLabelText(), QStringLiteral("quenlark/demo"));
    EXPECT_EQ(demo.countOf("workflow list --json"), 1);
    EXPECT_EQ(demo.countOf("repo view --json"), 1);

    const auto rows = [&](std::size_t i) { return pelloryWorkflowListRow(model.workflows()[i], fixedNow()); };
    EXPECT_EQ(rows(0).heading, QStringLiteral("#1 CI"));
    EXPECT_EQ(rows(0).times, QStringLiteral("updated - | created 2mo ago"));
    EXPECT_EQ(rows(1).times, QStringLiteral("updated 12h ago | created 2w ago"));
    EXPECT_EQ(rows(2).times, QStringLiteral("updated last week | created 2mo ago"));
    EXPECT_FALSE(rows(2).isActive);
    EXPECT_EQ(rows(3).times, QStringLiteral("updated - | created yesterday"));

    model.selectWorkflow(3);
    const auto info = model.selectedWorkflowFields()["infoRows"].toList();
    ASSERT_EQ(info.size(), 5);
    EXPECT_EQ(info[1].toMap()["value"].toString(), QStringLiteral("inactive"));
    EXPECT_EQ(info[4].toMap()["value"].toString(), QStringLiteral("last week"));

    // An empty list: no selection, the empty state.
    demo.editState([](nlohmann::json &state) { state["workflows"] = nlohmann::json::array(); });
    QCoro::waitFor(model.loadWorkflows());
    EXPECT_EQ(model.selectedWorkflowID(), std::nullopt);
    EXPECT_TRUE(model.showEmptyState());
}

TEST(PelloryWorkflowsViewModel, SelectionAcrossLoads) {
    DemoProject demo;
    PelloryWorkflowsViewModel model(&demo.client, fixedNow);
    QCoro::waitFor(model.loadWorkflows());
    model.selectWorkflow(2);
    model.openRunPrompt();
    // Still listed: kept, with the prompt open.
    QCoro::waitFor(model.loadWorkflows());
    EXPECT_EQ(model.selectedWorkflowID(), 2);
    EXPECT_TRUE(model.showRunPrompt());

    // A row chosen while a load runs keeps its selection when still listed.
    demo.setFaults("workflow list=1000", "");
    auto load = model.loadWorkflows();
    model.selectWorkflow(4);
    QCoro::waitFor(std::move(load));
    EXPECT_EQ(model.selectedWorkflowID(), 4);

    // Gone: the first is selected and the prompt closes.
    demo.setFaults("", "");
    model.openRunPrompt();
    demo.editState([](nlohmann::json &state) { state["workflows"].erase(3); });
    QCoro::waitFor(model.loadWorkflows());
    EXPECT_EQ(model.selectedWorkflowID(), 1);
    EXPECT_FALSE(model.showRunPrompt());

    // A failed list: no rows, no selection, the repository still read.
    demo.setFaults("", "workflow list");
    QCoro::waitFor(model.loadWorkflows());
    EXPECT_EQ(model.loadErrorText(), QStringLiteral("pellory: workflow list failed on purpose"));
    EXPECT_TRUE(model.workflows().empty());
    EXPECT_EQ(model.selectedWorkflowID(), std::nullopt);
    EXPECT_EQ(model.repoLabelText(), QStringLiteral("quenlark/demo"));
    EXPECT_FALSE(model.isLoading());
}

TEST(PelloryWorkflowsViewModel, TriggersOnTheRefOrMain) {
    DemoProject demo;
    demo.editState([](nlohmann::json &state) { state["repo"]["default_bookmark"] = " trunk \n"; });
    PelloryWorkflowsViewModel model(&demo.client, fixedNow);
    QCoro::waitFor(model.loadWorkflows());
    model.openRunPrompt();
    EXPECT_EQ(model.refInput(), QStringLiteral("trunk"));
    // A blank ref runs on main.
    model.setRefInput(QStringLiteral("   "));
    QCoro::waitFor(model.triggerSelectedWorkflow());
    EXPECT_EQ(demo.countOf("workflow run 1 --ref main --json"), 1);
    EXPECT_EQ(model.actionMessageText(), QStringLiteral("Triggered CI on main (run #1)"));
    EXPECT_FALSE(model.showRunPrompt());
    EXPECT_EQ(model.refInput(), QString());
    EXPECT_FALSE(model.isTriggering());

    // The confirmation stays when another workflow is selected; a run
    // answered without an id adds no run number.
    model.selectWorkflow(3);
    EXPECT_EQ(model.actionMessageText(), QStringLiteral("Triggered CI on main (run #1)"));
    model.openRunPrompt();
    EXPECT_EQ(model.actionMessageText(), QString());
    model.setRefInput(QStringLiteral(" release-0.2 "));
    QCoro::waitFor(model.triggerSelectedWorkflow());
    EXPECT_EQ(demo.countOf("workflow run 3 --ref release-0.2 --json"), 1);
    EXPECT_EQ(model.actionMessageText(), QStringLiteral("Triggered Release notes on release-0.2"));

    // A failure keeps the prompt and the typed ref.
    demo.setFaults("", "workflow run");
    model.openRunPrompt();
    model.setRefInput(QStringLiteral("feature/x"));
    QCoro::waitFor(model.triggerSelectedWorkflow());
    EXPECT_EQ(model.promptErrorText(), QStringLiteral("pellory: workflow run failed on purpose"));
    EXPECT_TRUE(model.showRunPrompt());
    EXPECT_EQ(model.refInput(), QStringLiteral("feature/x"));
    model.closeRunPrompt();
    EXPECT_EQ(model.refInput(), QString());

    // Nothing selected: nothing is sent.
    demo.setFaults("", "");
    demo.editState([](nlohmann::json &state) { state["workflows"] = nlohmann::json::array(); });
    QCoro::waitFor(model.loadWorkflows());
    QCoro::waitFor(model.triggerSelectedWorkflow());
    EXPECT_EQ(model.promptErrorText(), QStringLiteral("No workflow selected."));
}

// Ids beyond 32 bits (and beyond a double's exact range) are selected by the
// text the rows carry and reach the run command unchanged.
TEST(PelloryWorkflowsViewModel, WideIdsAreSelectedAndRunAsText) {
    const std::vector<std::int64_t> ids = {2147483647, 2147483648, 4294967301, 9007199254740993};
    for (const std::int64_t id : ids) {
        SCOPED_TRACE(id);
        DemoProject demo;
        demo.editState([id](nlohmann::json &state) { state["workflows"][1]["id"] = id; });
        PelloryWorkflowsViewModel model(&demo.client, fixedNow);
        QCoro::waitFor(model.loadWorkflows());
        ASSERT_EQ(model.workflows()[1].id, id);
        const QString rowId = model.workflowsModel()
                                  ->data(model.workflowsModel()->index(1, 0), PelloryWorkflowListRow::RowIdRole)
                                  .toString();
        EXPECT_EQ(rowId, QString::number(id));
        model.selectWorkflow(rowId);
        EXPECT_EQ(model.selectedWorkflowID(), id);
        EXPECT_EQ(model.selectedWorkflowIDText(), rowId);
        EXPECT_EQ(model.selectedIndex(), 1);
        model.openRunPrompt();
        QCoro::waitFor(model.triggerSelectedWorkflow());
        EXPECT_EQ(demo.countOf("workflow run " + std::to_string(id) + " --ref main --json"), 1);
    }
    // Text that is no id leaves the selection alone.
    DemoProject demo;
    PelloryWorkflowsViewModel model(&demo.client, fixedNow);
    QCoro::waitFor(model.loadWorkflows());
    model.selectWorkflow(QStringLiteral("2; rm"));
    EXPECT_EQ(model.selectedWorkflowID(), 1);
}
