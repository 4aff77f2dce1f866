// The values the dashboard derives from its lists: counts and their state
// words, indicators, the failed-sources banner, stat values and card ids, the
// row limit and dividers, the summary rows' symbols and colours, and the
// roles of the card list rows.

#include "dashboard/DashboardPresentation.h"

#include "support/CardRowRoles.h"

#include <gtest/gtest.h>

using namespace Quenlark;

namespace {

Landing landing(const char *id, std::optional<std::string> state) {
    Landing l;
    l.id = id;
    l.title = id;
    l.state = std::move(state);
    return l;
}

} // namespace

TEST(DashboardPresentation, CountsReadStateWordsWithoutCase) {
    const std::vector<Landing> landings{landing("a", "open"),       landing("b", "READY"), landing("c", "Merged"),
                                        landing("d", std::nullopt), landing("e", "draft"), landing("f", " open")};
    EXPECT_EQ(openLandingsCount(landings), 2);

    std::vector<QuenlarkIssue> issues(4);
    issues[0].state = "open";
    issues[1].state = "OPEN";
    issues[2].state = "closed";
    EXPECT_EQ(openIssuesCount(issues), 2); // the fourth has no state

    std::vector<Workspace> workspaces(5);
    workspaces[0].status = "running";
    workspaces[1].status = "Active";
    workspaces[2].status = "suspended";
    workspaces[3].status = "stopped";
    EXPECT_EQ(activeWorkspacesCount(workspaces), 2);

    std::vector<RunSummary> runs(4);
    const RunStatus statuses[] = {RunStatus::running, RunStatus::waitingApproval, RunStatus::waitingEvent,
                                  RunStatus::failed};
    const std::int64_t starts[] = {1, 5, 9, 3};
    for (int i = 0; i < 4; ++i) {
        runs[i].runId = "r" + std::to_string(i);
        runs[i].status = statuses[i];
        runs[i].startedAtMs = starts[i];
    }
    const auto active = dashboardActiveRuns(runs);
    ASSERT_EQ(active.size(), 2u);
    EXPECT_EQ(active[0].runId, "r1"); // newest first
    EXPECT_EQ(active[1].runId, "r0");

    std::vector<Approval> approvals(4);
    approvals[0].status = "Waiting_Approval ";
    approvals[1].status = "approved";
    approvals[2].status = "";
    approvals[3].status = "denied";
    for (int i = 0; i < 4; ++i)
        approvals[i].id = "a" + std::to_string(i);
    const auto pending = pendingApprovals(approvals);
    ASSERT_EQ(pending.size(), 2u);
    EXPECT_EQ(pending[0].id, "a0");
    EXPECT_EQ(pending[1].id, "a2");
}

TEST(DashboardPresentation, IndicatorTextsAndColours) {
    struct Case {
        int active, pending;
        bool hosted;
        int landings;
        std::vector<DashboardIndicator> expected;
    };
    const QString runs = QStringLiteral("dashboard.indicator.activeRuns");
    const QString approvals = QStringLiteral("dashboard.indicator.pendingApprovals");
    const QString landingsId = QStringLiteral("dashboard.indicator.openLandings");
    const std::vector<Case> cases{
        {0, 0, true, 0, {}},
        {3,
         1,
         false,
         4,
         {{QStringLiteral("\u25CF 3 active"), "success", runs},
          {QStringLiteral("\u26A0 1 pending approval"), "warning", approvals}}},
        {1,
         2,
         true,
         1,
         {{QStringLiteral("\u25CF 1 active"), "success", runs},
          {QStringLiteral("\u26A0 2 pending approvals"), "warning", approvals},
          {QStringLiteral("\u2B06 1 landing"), "accent", landingsId}}},
        {0,
         5,
         true,
         2,
         {{QStringLiteral("\u26A0 5 pending approvals"), "danger", approvals},
          {QStringLiteral("\u2B06 2 landings"), "accent", landingsId}}},
    };
    for (const auto &c : cases)
        EXPECT_EQ(dashboardIndicators(c.active, c.pending, c.hosted, c.landings), c.expected)
            << c.active << " " << c.pending << " " << c.landings;
}

TEST(DashboardPresentation, BannerNamesFailedSourcesInSourceOrderAndStatsShowADash) {
    EXPECT_EQ(dashboardPartialFailureMessage({}), QString());
    EXPECT_EQ(dashboardPartialFailureMessage({DashboardDataSource::issues, DashboardDataSource::runs}),
              QStringLiteral("Unable to load: Runs, Issues. Affected stats are unavailable."));
    EXPECT_EQ(dashboardPartialFailureMessage({DashboardDataSource::workspaces, DashboardDataSource::approvals,
                                              DashboardDataSource::landings, DashboardDataSource::workflows}),
              QStringLiteral("Unable to load: Workflows, Approvals, Landings, Workspaces. Affected stats are "
                             "unavailable."));

    const DashboardFailedSources failed{DashboardDataSource::approvals};
    EXPECT_EQ(dashboardStatValueText(failed, DashboardDataSource::approvals, 0), QStringLiteral("\u2014"));
    EXPECT_EQ(dashboardStatValueText(failed, DashboardDataSource::runs, 0), QStringLiteral("0"));
    EXPECT_EQ(dashboardStatValueText(failed, DashboardDataSource::runs, 12), QStringLiteral("12"));

    EXPECT_EQ(statCardIdentifier(QStringLiteral("Active Runs")), QStringLiteral("dashboard.stat.ActiveRuns"));
    EXPECT_EQ(statCardIdentifier(QStringLiteral("Open  Issues")), QStringLiteral("dashboard.stat.OpenIssues"));
}

TEST(DashboardPresentation, TabsFollowTheHostedTransport) {
    const auto names = [](bool hosted) {
        QStringList list;
        for (DashboardTab tab : dashboardAvailableTabs(hosted))
            list << dashboardTabRawValue(tab);
        return list.join(u',');
    };
    EXPECT_EQ(names(false), QStringLiteral("Overview,Runs,Workflows,Approvals"));
    EXPECT_EQ(names(true), QStringLiteral("Overview,Runs,Workflows,Approvals,Landings,Issues,Workspaces"));
    EXPECT_EQ(dashboardTabFromRawValue(QStringLiteral("Issues")), DashboardTab::issues);
    EXPECT_EQ(dashboardTabFromRawValue(QStringLiteral("issues")), std::nullopt);
}

TEST(DashboardPresentation, RowLimitAndDividers) {
    std::vector<int> rows(25);
    for (int i = 0; i < 25; ++i)
        rows[i] = i;
    const auto shown = firstRows(rows, dashboardHostedRowLimit);
    ASSERT_EQ(shown.size(), 20u);
    EXPECT_EQ(shown.back(), 19);
    EXPECT_EQ(firstRows(std::vector<int>{1, 2}, 20).size(), 2u);

    struct Case {
        std::vector<std::string> ids;
        std::vector<bool> dividers;
    };
    const std::vector<Case> cases{
        {{}, {}},
        {{"a"}, {false}},
        {{"a", "b", "c"}, {true, true, false}},
        // A row that repeats the last row's id has no divider either.
        {{"x", "a", "b", "x"}, {false, true, true, false}},
    };
    for (const auto &c : cases)
        EXPECT_EQ(dashboardDividers(c.ids), c.dividers) << c.ids.size();
}

TEST(DashboardPresentation, RowSymbolsAndColours) {
    struct Case {
        std::optional<std::string> state;
        const char *landingSymbol, *landingColor, *issueSymbol, *issueColor, *workspaceColor;
    };
    const std::vector<Case> cases{
        {"open", "arrow.up", "accent", "circle", "success", "textTertiary"},
        {"Ready", "arrow.up", "accent", "checkmark.circle.fill", "textTertiary", "textTertiary"},
        {"draft", "circle.dashed", "warning", "checkmark.circle.fill", "textTertiary", "textTertiary"},
        {"MERGED", "checkmark", "success", "checkmark.circle.fill", "textTertiary", "textTertiary"},
        {"landed", "checkmark", "success", "checkmark.circle.fill", "textTertiary", "textTertiary"},
        {"closed", "circle", "textTertiary", "checkmark.circle.fill", "textTertiary", "textTertiary"},
        {std::nullopt, "circle", "textTertiary", "checkmark.circle.fill", "textTertiary", "textTertiary"},
        {"Running", "circle", "textTertiary", "checkmark.circle.fill", "textTertiary", "success"},
        {"active", "circle", "textTertiary", "checkmark.circle.fill", "textTertiary", "success"},
        {"Suspended", "circle", "textTertiary", "checkmark.circle.fill", "textTertiary", "warning"},
    };
    for (const auto &c : cases) {
        const std::string name = c.state.value_or("(none)");
        EXPECT_EQ(landingStateSymbol(c.state), QString::fromLatin1(c.landingSymbol)) << name;
        EXPECT_EQ(landingStateColorName(c.state), QString::fromLatin1(c.landingColor)) << name;
        EXPECT_EQ(issueStateSymbol(c.state), QString::fromLatin1(c.issueSymbol)) << name;
        EXPECT_EQ(issueStateColorName(c.state), QString::fromLatin1(c.issueColor)) << name;
        EXPECT_EQ(workspaceStatusColorName(c.state), QString::fromLatin1(c.workspaceColor)) << name;
    }
    EXPECT_EQ(workflowStatusColorName(WorkflowStatus::active), QStringLiteral("success"));
    EXPECT_EQ(workflowStatusColorName(WorkflowStatus::hot), QStringLiteral("warning"));
    EXPECT_EQ(workflowStatusColorName(WorkflowStatus::archived), QStringLiteral("textTertiary"));
}

TEST(DashboardPresentation, RowFieldsShowOnlyWhatIsThere) {
    Landing merged = landing("landing-7", "MERGED");
    merged.number = 7;
    const auto l = landingRowFields(merged);
    EXPECT_EQ(l.number, QStringLiteral("#7"));
    EXPECT_EQ(l.stateLabel, QStringLiteral("MERGED"));
    EXPECT_EQ(landingRowFields(landing("x", std::nullopt)).stateLabel, QString());

    QuenlarkIssue issue;
    issue.id = "i";
    issue.commentCount = 0;
    EXPECT_EQ(issueRowFields(issue).comments, QString());
    issue.commentCount = 1;
    EXPECT_EQ(issueRowFields(issue).comments, QStringLiteral("1 comments"));

    Approval gate;
    gate.id = "a";
    gate.runId = "run-0001-abcdef";
    gate.nodeId = "review-gate";
    gate.status = "approved";
    gate.requestedAt = 1'000'000;
    const auto a = approvalRowFields(gate, 1'000'000 + 3'725'000);
    EXPECT_EQ(a.title, QStringLiteral("review-gate"));     // no gate: the node
    EXPECT_EQ(a.runId, QStringLiteral("run-0001-abcdef")); // shown whole
    EXPECT_EQ(a.waitTime, QStringLiteral("1h 2m"));
    EXPECT_EQ(a.icon, QStringLiteral("checkmark.circle.fill"));
    EXPECT_EQ(approvalRowFields(gate, 0).waitTime, QStringLiteral("0s"));

    Workflow workflow;
    workflow.id = "w";
    workflow.name = "review";
    EXPECT_EQ(workflowRowFields(workflow).badge, QString());
    workflow.status = WorkflowStatus::hot;
    EXPECT_EQ(workflowRowFields(workflow).badge, QStringLiteral("HOT"));
    EXPECT_EQ(workflowRowFields(workflow).badgeColor, QStringLiteral("warning"));
}

// Each kind of card row the dashboard shows has the roles its QML row
// declares, each once and with a value (the landing's state is stateLabel:
// "state" is every item's own property).
TEST(DashboardPresentation, CardRowsHaveTheRolesTheirRowsDeclare) {
    using testsupport::CardRowRoles;
    Approval gate;
    gate.id = "a";
    gate.nodeId = "review-gate";
    struct Kind {
        const char *name;
        QStringList expected;
        QStringList names;
        bool distinct;
        QStringList missing;
    };
    const auto kind = [](const char *name, QStringList expected, auto fields) {
        using Roles = CardRowRoles<decltype(fields)>;
        return Kind{name, std::move(expected), Roles::names(), Roles::distinct(), Roles::missing(fields)};
    };
    const Kind kinds[] = {
        kind("landing", {"colorName", "divider", "icon", "number", "rowId", "stateLabel", "title"},
             landingRowFields({})),
        kind("issue", {"colorName", "comments", "divider", "icon", "number", "rowId", "title"}, issueRowFields({})),
        kind("approval", {"divider", "icon", "iconColor", "rowId", "runId", "title", "waitTime"},
             approvalRowFields(gate, 0)),
        kind("workflow", {"badge", "badgeColor", "divider", "name", "path", "rowId"}, workflowRowFields({})),
        kind("workspace", {"colorName", "createdAt", "divider", "name", "rowId", "status"}, workspaceRowFields({})),
    };
    for (const auto &k : kinds) {
        SCOPED_TRACE(k.name);
        EXPECT_EQ(k.names, k.expected);
        EXPECT_TRUE(k.distinct);
        EXPECT_EQ(k.missing, QStringList());
    }
    using LandingRow = DashboardListRow<LandingRowFields>;
    const LandingRow row{"landing-7", landingRowFields({}), true};
    EXPECT_EQ(LandingRow::roleData(row, CardListRowIdRole).toString(), QStringLiteral("landing-7"));
    EXPECT_TRUE(LandingRow::roleData(row, CardListDividerRole).toBool());
}
