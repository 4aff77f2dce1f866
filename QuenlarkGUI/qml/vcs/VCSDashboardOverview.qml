pragma ComponentBehavior: Bound

import QtQuick
import QtQuick.Controls as Controls
import QtQuick.Layouts
import Quenlark.Theme
import Quenlark.Vcs
import Quenlark.Controls as Shared

// The version-control dashboard's Overview tab: the source-error banner, the
// stat cards, the recent changes, landings and open issues, and the glance
// rows; it scrolls the screen's page to show a list's current row.
Column {
    id: overview
    required property VCSDashboardViewModel viewModel
    // The screen's scrolling page.
    required property Flickable page
    objectName: "vcsDashboard.overview"
    readonly property alias list: recentChanges
    padding: 20
    spacing: 16

    // Scrolls the page so that `row` (in a list as tall as its rows) shows.
    function reveal(row: Item) {
        const top = row.mapToItem(overview.page.contentItem, 0, 0).y
        if (top < overview.page.contentY)
            overview.page.contentY = top
        else if (top + row.height > overview.page.contentY + overview.page.height)
            overview.page.contentY = top + row.height - overview.page.height
    }

    Shared.SourceErrorBanner {
        objectName: "vcsDashboard.banner"
        width: parent.width - 40
        visible: overview.viewModel.sourceErrorSummary !== ""
        message: overview.viewModel.sourceErrorSummary
    }
    Shared.StatCardRow {
        width: parent.width - 40
        cards: overview.viewModel.statCards
    }
    Shared.SectionCard {
        objectName: "vcsDashboard.section.recentChanges"
        width: parent.width - 40
        title: "Recent Changes"
        visible: recentChanges.count > 0
        VCSList {
            id: recentChanges
            objectName: "vcsDashboard.recentChanges"
            rowKeys: overview.viewModel
            width: parent.width
            kind: "change"
            model: overview.viewModel.recentChanges
            onOpenChange: changeId => overview.viewModel.openChange(changeId)
            onCurrentRowMoved: row => overview.reveal(row)
            onRefreshRequested: overview.viewModel.scheduleLoadAll()
        }
    }
    Shared.SectionCard {
        objectName: "vcsDashboard.section.recentLandings"
        width: parent.width - 40
        title: "Recent Landings"
        visible: recentLandings.count > 0
        VCSList {
            id: recentLandings
            rowKeys: overview.viewModel
            width: parent.width
            kind: "landing"
            model: overview.viewModel.recentLandings
            onCurrentRowMoved: row => overview.reveal(row)
            onRefreshRequested: overview.viewModel.scheduleLoadAll()
        }
    }
    Shared.SectionCard {
        objectName: "vcsDashboard.section.openIssues"
        width: parent.width - 40
        title: "Open Issues"
        visible: overview.viewModel.hasIssues
        VCSList {
            rowKeys: overview.viewModel
            width: parent.width
            kind: "issue"
            model: overview.viewModel.openIssues
            onCurrentRowMoved: row => overview.reveal(row)
            onRefreshRequested: overview.viewModel.scheduleLoadAll()
        }
    }
    Shared.SectionCard {
        objectName: "vcsDashboard.section.atAGlance"
        width: parent.width - 40
        title: "VCS At A Glance"
        visible: overview.viewModel.hasPelloryTransport
        Repeater {
            model: overview.viewModel.glanceRows
            Column {
                id: glanceRow
                required property var modelData
                required property int index
                width: parent.width
                Rectangle {
                    width: parent.width
                    height: 1
                    color: Theme.border
                    visible: glanceRow.index > 0
                }
                Shared.MetricRow {
                    width: parent.width
                    icon: glanceRow.modelData.icon
                    title: glanceRow.modelData.title
                    detail: glanceRow.modelData.detail
                }
            }
        }
    }
}
