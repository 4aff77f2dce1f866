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
    readonly property VCSDashboardViewModel vm: viewModel
    property string shownTab: ""

    title: "VCS Dashboard"
    repoName: vm.repoName
    repoNameObjectName: "vcsDashboard.repoName"
    indicators: vm.indicators
    isLoading: vm.isLoading
    refreshObjectName: "vcsDashboard.refresh"
    tabs: vm.visibleTabs
    tab: vm.tab
    tabObjectNamePrefix: "vcsDashboard.tab."
    pageObjectName: "vcsDashboard.page"
    overviewSource: Qt.resolvedUrl("VCSDashboardOverview.qml")
    listSource: Qt.resolvedUrl("VCSDashboardListTab.qml")
    contentProperties: ({ viewModel: root.vm })

    onRefreshRequested: vm.scheduleLoadAll()
    onTabSelected: name => vm.selectTab(name)

    Component.onCompleted: {
        showShownTab()
        vm.scheduleLoadAll()
    }

    // The model tells every change as one; the content is built anew only
    // when the tab changed.
    function showShownTab() {
        if (shownTab === vm.tab)
            return
        shownTab = vm.tab
        showTab(vm.tab)
    }

    Connections {
        target: root.vm
        function onStateChanged() { root.showShownTab() }
    }
}
