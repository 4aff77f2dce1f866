// The dashboard through the real command runner and the `quenlark` and
// `pellory` stand-ins on a copy of the demo project: with the engine runtime
// every source loads; on the plain local road the approvals source fails with
// the not-available error and its card shows a dash, never 0.

#include "dashboard/DashboardViewModel.h"
#include "gateway/QuenlarkClient.h"
#include "gateway/RuntimeDispatcher.h"

#include "GatewayTestSupport.h"

#include <qcoro/qcorotask.h>

#include <gtest/gtest.h>

using namespace Quenlark;
using gatewaytest::StandinTools;
using gatewaytest::TempDir;

namespace {

std::vector<std::string> states(const std::vector<Landing> &landings) {
    std::vector<std::string> out;
    for (const auto &landing : landings)
        out.push_back(landing.state.value_or(""));
    return out;
}

} // namespace

TEST(DashboardStandin, TheDemoFillsEverySection) {
    StandinTools tools;
    TempDir workspace;
    std::filesystem::copy(QUENLARK_DEMO_DIR, workspace.path(), std::filesystem::copy_options::recursive);
    QuenlarkClient client(workspace.path(), std::make_shared<RuntimeDispatcher>(QUENLARK_STANDIN_QUENLARK));
    std::vector<RunSummary> populated;
    DashboardViewModel model(
        &client, [&](const std::vector<RunSummary> &runs) { populated = runs; }, nullptr, nullptr);
    QCoro::waitFor(model.loadAll());

    EXPECT_TRUE(model.sourceErrors().empty());
    EXPECT_TRUE(model.hasQuenlarkProject());
    EXPECT_GE(model.runs().size(), 5u);
    EXPECT_EQ(populated.size(), model.runs().size());
    EXPECT_FALSE(dashboardActiveRuns(model.runs()).empty());
    EXPECT_GE(model.workflows().size(), 2u);
    EXPECT_FALSE(pendingApprovals(model.approvals()).empty());
    EXPECT_EQ(model.repoName(), QStringLiteral("quenlark/demo"));
    EXPECT_EQ(states(model.landings()),
              (std::vector<std::string>{"open", "merged", "Ready ", "draft", "landed", "closed", "queued", "open"}));
    EXPECT_EQ(model.issues().size(), 3u);
    EXPECT_EQ(openIssuesCount(model.issues()), 3);
    ASSERT_EQ(model.workspaces().size(), 5u);
    EXPECT_EQ(model.workspaces()[1].status, "suspended");
    EXPECT_EQ(activeWorkspacesCount(model.workspaces()), 2);
    EXPECT_EQ(model.indicators().size(), 3);
}

TEST(DashboardStandin, OnThePlainLocalRoadApprovalsAreUnavailable) {
    StandinTools tools;
    TempDir workspace;
    std::filesystem::copy(QUENLARK_DEMO_DIR, workspace.path(), std::filesystem::copy_options::recursive);
    QuenlarkClient client(workspace.path());
    DashboardViewModel model(&client, nullptr, nullptr, nullptr);
    QCoro::waitFor(model.loadAll());

    EXPECT_EQ(model.failedSources(), DashboardFailedSources{DashboardDataSource::approvals});
    EXPECT_FALSE(model.hasError());
    EXPECT_EQ(model.partialFailureMessage(),
              QStringLiteral("Unable to load: Approvals. Affected stats are unavailable."));
    const auto pending = model.primaryStatCards()[1].toMap();
    EXPECT_EQ(pending["title"].toString(), QStringLiteral("Pending Approvals"));
    EXPECT_EQ(pending["value"].toString(), QStringLiteral("\u2014"));
    EXPECT_FALSE(model.runs().empty());
    EXPECT_EQ(model.landings().size(), 8u);
}
