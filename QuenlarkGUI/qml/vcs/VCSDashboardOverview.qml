pragma ComponentBehavior: Bound

import QtQuick
import Quenlark.Vcs
import Quenlark.Controls as Shared

// The version-control dashboard's Overview tab: the source-error banner, the
// stat cards, the recent changes, landings and open issues, and the glance
// rows; it scrolls the screen's page to show a list's current row.
Shared.DashboardPageTab {
    id: overview
    required property VCSDashboardViewModel viewModel
    objectName: "vcsDashboard.overview"
    list: recentChanges
    spacing: 16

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
        Shared.MetricList {
            width: parent.width
            rows: overview.viewModel.glanceRows
        }
    }
}
