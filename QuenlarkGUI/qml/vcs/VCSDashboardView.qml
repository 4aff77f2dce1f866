pragma ComponentBehavior: Bound

import QtQuick
import Quenlark.Vcs
import Quenlark.Controls as Shared

// The version-control dashboard: the shared dashboard page with the
// repository, indicators and refresh in its header, its tabs, and the
// overview (banner, stat cards, sections) or one list tab. Everything shown
// comes from the view model.
Shared.DashboardPage {
    id: root
    objectName: "vcsDashboard.root"

    required property VCSDashboardViewModel viewModel
    property string shownTab: ""

    title: "VCS Dashboard"
    repoName: viewModel.repoName
    repoNameObjectName: "vcsDashboard.repoName"
    indicators: viewModel.indicators
    isLoading: viewModel.isLoading
    refreshObjectName: "vcsDashboard.refresh"
    tabs: viewModel.visibleTabs
    tab: viewModel.tab
    tabObjectNamePrefix: "vcsDashboard.tab."
    pageObjectName: "vcsDashboard.page"
    overviewSource: Qt.resolvedUrl("VCSDashboardOverview.qml")
    listSource: Qt.resolvedUrl("VCSDashboardListTab.qml")
    contentProperties: ({ viewModel: root.viewModel })

    onRefreshRequested: viewModel.scheduleLoadAll()
    onTabSelected: name => viewModel.selectTab(name)

    Component.onCompleted: {
        showShownTab()
        viewModel.scheduleLoadAll()
    }

    // The model tells every change as one; the content is built anew only
    // when the tab changed.
    function showShownTab() {
        if (shownTab === viewModel.tab)
            return
        shownTab = viewModel.tab
        showTab(viewModel.tab)
    }

    Connections {
        target: root.viewModel
        function onStateChanged() { root.showShownTab() }
    }
}
