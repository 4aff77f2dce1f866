pragma ComponentBehavior: Bound

import QtQuick
import Quenlark.Dashboard
import Quenlark.Controls as Shared

// The dashboard: the shared dashboard page with the repository, indicators
// and refresh in its header, its tabs, and the overview (banner, stat cards,
// sections) or one list tab; the whole-screen error when every engine source
// failed. Everything shown comes from the view model; this file only lays it
// out.
Shared.DashboardPage {
    id: root
    objectName: "dashboard.root"

    required property DashboardViewModel viewModel

    title: "Dashboard"
    repoName: viewModel.repoName
    repoNameObjectName: "dashboard.repoName"
    notice: viewModel.hasQuenlarkProject ? "" : "Quenlark is not initialized in this repository"
    indicators: viewModel.indicators
    isLoading: viewModel.isLoading
    refreshObjectName: "dashboard.refresh"
    tabs: viewModel.availableTabs
    tab: viewModel.tab
    tabObjectNamePrefix: "dashboard.tab."
    pageObjectName: "dashboard.page"
    overviewSource: Qt.resolvedUrl("DashboardOverview.qml")
    listSource: Qt.resolvedUrl("DashboardListTab.qml")
    contentProperties: ({ viewModel: root.viewModel })
    hasError: viewModel.hasError
    errorView: DashboardErrorView {
        anchors.fill: parent
        error: root.viewModel.error
        onRetry: root.viewModel.scheduleLoadAll()
    }

    onRefreshRequested: viewModel.scheduleLoadAll()
    onTabSelected: name => viewModel.selectTab(name)

    Component.onCompleted: {
        showTab(viewModel.tab)
        viewModel.appear()
    }
    Component.onDestruction: viewModel.disappear()

    // The content is keyed by the tab: a new tab builds it anew, with a fade.
    Connections {
        target: root.viewModel
        function onTabChanged() { root.showTab(root.viewModel.tab) }
    }
}
