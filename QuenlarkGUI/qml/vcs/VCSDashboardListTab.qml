pragma ComponentBehavior: Bound

import QtQuick
import Quenlark.Vcs
import Quenlark.Controls as Shared

// One list tab of the version-control dashboard (changes, landings, issues,
// tickets or workflows): its placeholder, or its rows, scrolling the
// screen's page to show the current row.
Shared.DashboardPageListTab {
    id: tabPage
    required property VCSDashboardViewModel viewModel
    readonly property string name: tabPage.viewModel.tab
    objectName: "vcsDashboard.list." + name
    placeholder: tabPage.viewModel.placeholders[name]
    placeholderObjectName: "vcsDashboard.placeholder"
    list: rows

    VCSList {
        id: rows
        rowKeys: tabPage.viewModel
        width: parent.width - 40
        visible: tabPage.showsRows
        kind: tabPage.name === "Changes" ? "change"
            : tabPage.name === "Landings" ? "landing"
            : tabPage.name === "Issues" ? "issue"
            : tabPage.name === "Tickets" ? "ticket" : "workflow"
        model: tabPage.name === "Changes" ? tabPage.viewModel.changes
             : tabPage.name === "Landings" ? tabPage.viewModel.landings
             : tabPage.name === "Issues" ? tabPage.viewModel.issues
             : tabPage.name === "Tickets" ? tabPage.viewModel.tickets : tabPage.viewModel.workflows
        onOpenChange: changeId => tabPage.viewModel.openChange(changeId)
        onCurrentRowMoved: row => tabPage.reveal(row)
        onRefreshRequested: tabPage.viewModel.scheduleLoadAll()
    }
}
