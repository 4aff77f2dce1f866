pragma ComponentBehavior: Bound

import QtQuick
import Quenlark.Dashboard
import Quenlark.Controls as Shared

// One list tab of the dashboard (runs, workflows, approvals, landings, issues
// or workspaces): its placeholder, or its rows. The list is at most as tall
// as the screen's page and scrolls itself past that: a project's runs can
// number ten thousand, and a list as tall as its rows makes every row at
// once. Shorter lists sit in the page as tall as their rows.
Shared.DashboardPageListTab {
    id: tabPage
    required property DashboardViewModel viewModel
    readonly property string name: tabPage.viewModel.tab
    objectName: "dashboard.list." + name
    placeholder: tabPage.viewModel.placeholders[name]
    placeholderObjectName: "dashboard.placeholder"
    list: rows

    DashboardList {
        id: rows
        rowKeys: tabPage.viewModel
        width: parent.width - 40
        maxHeight: Math.max(0, tabPage.page.height - 40)
        visible: tabPage.showsRows
        kind: tabPage.name === "Runs" ? "run"
            : tabPage.name === "Workflows" ? "workflow"
            : tabPage.name === "Approvals" ? "approval"
            : tabPage.name === "Landings" ? "landing"
            : tabPage.name === "Issues" ? "issue" : "workspace"
        model: tabPage.name === "Runs" ? tabPage.viewModel.runs
             : tabPage.name === "Workflows" ? tabPage.viewModel.workflows
             : tabPage.name === "Approvals" ? tabPage.viewModel.approvals
             : tabPage.name === "Landings" ? tabPage.viewModel.landings
             : tabPage.name === "Issues" ? tabPage.viewModel.issues : tabPage.viewModel.workspaces
        runsOpenable: tabPage.viewModel.runsOpenable
        workflowsOpenable: tabPage.viewModel.workflowsOpenable
        onOpenRun: runId => tabPage.viewModel.openRun(runId)
        onOpenWorkflow: workflowId => tabPage.viewModel.openWorkflow(workflowId)
        onCurrentRowMoved: row => tabPage.reveal(row)
    }
}
