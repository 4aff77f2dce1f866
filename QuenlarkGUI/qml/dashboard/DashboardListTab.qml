pragma ComponentBehavior: Bound

import QtQuick
import QtQuick.Controls as Controls
import QtQuick.Layouts
import Quenlark.Theme
import Quenlark.Dashboard
import Quenlark.Controls as Shared

// One list tab of the dashboard (runs, workflows, approvals, landings, issues
// or workspaces): its placeholder, or its rows. The list is at most as tall
// as the screen's page and scrolls itself past that: a project's runs can
// number ten thousand, and a list as tall as its rows makes every row at
// once. Shorter lists sit in the page as tall as their rows.
Column {
    id: tabPage
    required property DashboardViewModel viewModel
    // The screen's scrolling page.
    required property Flickable page
    readonly property string name: tabPage.viewModel.tab
    readonly property var placeholder: tabPage.viewModel.placeholders[name]
    readonly property alias list: rows
    objectName: "dashboard.list." + name
    padding: 20
    spacing: 0

    // Scrolls the page so that `row` (in a list as tall as its rows) shows.
    function reveal(row: Item) {
        const top = row.mapToItem(tabPage.page.contentItem, 0, 0).y
        if (top < tabPage.page.contentY)
            tabPage.page.contentY = top
        else if (top + row.height > tabPage.page.contentY + tabPage.page.height)
            tabPage.page.contentY = top + row.height - tabPage.page.height
    }

    Shared.EmptyState {
        objectName: "dashboard.placeholder"
        width: parent.width - 40
        visible: tabPage.placeholder !== undefined
        message: tabPage.placeholder ? tabPage.placeholder.message : ""
        symbol: tabPage.placeholder ? tabPage.placeholder.symbol : ""
    }
    DashboardList {
        id: rows
        rowKeys: tabPage.viewModel
        width: parent.width - 40
        maxHeight: Math.max(0, tabPage.page.height - 40)
        visible: tabPage.placeholder === undefined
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
