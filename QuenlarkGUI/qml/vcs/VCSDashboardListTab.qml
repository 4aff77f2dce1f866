pragma ComponentBehavior: Bound

import QtQuick
import QtQuick.Controls as Controls
import QtQuick.Layouts
import Quenlark.Theme
import Quenlark.Vcs
import Quenlark.Controls as Shared

// One list tab of the version-control dashboard (changes, landings, issues,
// tickets or workflows): its placeholder, or its rows, scrolling the
// screen's page to show the current row.
Column {
    id: tabPage
    required property VCSDashboardViewModel viewModel
    // The screen's scrolling page.
    required property Flickable page
    readonly property string name: tabPage.viewModel.tab
    readonly property var placeholder: tabPage.viewModel.placeholders[name]
    readonly property alias list: rows
    objectName: "vcsDashboard.list." + name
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
        objectName: "vcsDashboard.placeholder"
        width: parent.width - 40
        visible: tabPage.placeholder !== undefined
        message: tabPage.placeholder ? tabPage.placeholder.message : ""
        symbol: tabPage.placeholder ? tabPage.placeholder.symbol : ""
    }
    VCSList {
        id: rows
        rowKeys: tabPage.viewModel
        width: parent.width - 40
        visible: tabPage.placeholder === undefined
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
