import QtQuick
import QtQuick.Controls as Controls
import QtQuick.Layouts
import Quenlark.Theme
import Quenlark.Vcs
import Quenlark.Controls

// The version-control dashboard: header with the repository, indicators and
// refresh; the tab bar; and the overview (banner, stat cards, sections) or
// one list tab. Everything shown comes from the view model.
Rectangle {
    id: root
    objectName: "vcsDashboard.root"
    color: Theme.surface1

    required property VCSDashboardViewModel viewModel
    readonly property VCSDashboardViewModel vm: viewModel
    property string shownTab: ""

    Component.onCompleted: {
        showTab()
        vm.scheduleLoadAll()
    }

    function showTab() {
        if (shownTab === vm.tab)
            return
        shownTab = vm.tab
        tabContent.sourceComponent = null
        tabContent.sourceComponent = vm.tab === "Overview" ? overview : listTab
    }
    function focusTabContent() {
        if (tabContent.item && tabContent.item.list)
            tabContent.item.list.forceActiveFocus()
    }
    function reveal(row) {
        const top = row.mapToItem(page.contentItem, 0, 0).y
        if (top < page.contentY)
            page.contentY = top
        else if (top + row.height > page.contentY + page.height)
            page.contentY = top + row.height - page.height
    }

    ColumnLayout {
        anchors.fill: parent
        spacing: 0

        // Header bar.
        Item {
            Layout.fillWidth: true
            Layout.preferredHeight: 48
            RowLayout {
                anchors.fill: parent
                anchors.leftMargin: 20
                anchors.rightMargin: 20
                spacing: 12
                Row {
                    spacing: 8
                    Text {
                        anchors.verticalCenter: parent.verticalCenter
                        text: "VCS Dashboard"
                        color: Theme.textPrimary
                        font.pixelSize: 15
                        font.bold: true
                    }
                    Text {
                        objectName: "vcsDashboard.repoName"
                        anchors.verticalCenter: parent.verticalCenter
                        visible: root.vm.repoName !== ""
                        text: root.vm.repoName
                        color: Theme.textTertiary
                        font.pixelSize: 11
                        font.weight: Font.Medium
                        textFormat: Text.PlainText
                    }
                }
                Item { Layout.fillWidth: true }
                Row {
                    spacing: 8
                    Repeater {
                        model: root.vm.indicators
                        HeaderIndicator {
                            required property var modelData
                            objectName: modelData.objectName
                            text: modelData.text
                            color: Theme[modelData.colorName]
                        }
                    }
                }
                Controls.BusyIndicator {
                    Layout.preferredWidth: 16
                    Layout.preferredHeight: 16
                    visible: root.vm.isLoading
                    running: visible
                }
                Controls.AbstractButton {
                    id: refresh
                    objectName: "vcsDashboard.refresh"
                    Layout.preferredWidth: 20
                    Layout.preferredHeight: 20
                    focusPolicy: Qt.TabFocus
                    onClicked: root.vm.scheduleLoadAll()
                    contentItem: Item {
                        SymbolIcon {
                            anchors.centerIn: parent
                            width: 12
                            height: 12
                            name: "arrow.clockwise"
                            color: refresh.hovered || refresh.visualFocus ? Theme.textPrimary : Theme.textSecondary
                        }
                    }
                }
            }
            Rectangle {
                anchors.bottom: parent.bottom
                width: parent.width
                height: 1
                color: Theme.border
            }
        }

        // Tab bar.
        Item {
            Layout.fillWidth: true
            Layout.preferredHeight: tabRow.implicitHeight + 1
            Row {
                id: tabRow
                Repeater {
                    model: root.vm.visibleTabs
                    TabBarButton {
                        required property string modelData
                        objectName: "vcsDashboard.tab." + modelData
                        label: modelData
                        isActive: root.vm.tab === modelData
                        onClicked: {
                            root.vm.selectTab(modelData)
                            root.focusTabContent()
                        }
                    }
                }
            }
            Rectangle {
                anchors.bottom: parent.bottom
                width: parent.width
                height: 1
                color: Theme.border
            }
        }

        Flickable {
            id: page
            objectName: "vcsDashboard.page"
            Layout.fillWidth: true
            Layout.fillHeight: true
            clip: true
            contentWidth: width
            contentHeight: tabContent.implicitHeight
            boundsBehavior: Flickable.StopAtBounds
            Controls.ScrollBar.vertical: Controls.ScrollBar { policy: Controls.ScrollBar.AsNeeded }

            Loader {
                id: tabContent
                width: page.width
                onLoaded: {
                    page.contentY = 0
                    fade.restart()
                }
                NumberAnimation {
                    id: fade
                    target: tabContent.item
                    property: "opacity"
                    from: 0
                    to: 1
                    duration: 200
                    easing.type: Easing.InOutQuad
                }
            }
        }
    }

    Connections {
        target: root.vm
        function onStateChanged() { root.showTab() }
    }

    Component {
        id: overview
        Column {
            objectName: "vcsDashboard.overview"
            readonly property alias list: recentChanges
            padding: 20
            spacing: 16

            SourceErrorBanner {
                objectName: "vcsDashboard.banner"
                width: parent.width - 40
                visible: root.vm.sourceErrorSummary !== ""
                message: root.vm.sourceErrorSummary
            }
            StatCardRow {
                width: parent.width - 40
                cards: root.vm.statCards
            }
            SectionCard {
                objectName: "vcsDashboard.section.recentChanges"
                width: parent.width - 40
                title: "Recent Changes"
                visible: root.vm.recentChanges.count > 0
                VCSList {
                    id: recentChanges
                    objectName: "vcsDashboard.recentChanges"
                    rowKeys: root.vm
                    width: parent.width
                    kind: "change"
                    model: root.vm.recentChanges
                    onOpenChange: changeId => root.vm.openChange(changeId)
                    onCurrentRowMoved: row => root.reveal(row)
                    onRefreshRequested: root.vm.scheduleLoadAll()
                }
            }
            SectionCard {
                objectName: "vcsDashboard.section.recentLandings"
                width: parent.width - 40
                title: "Recent Landings"
                visible: root.vm.recentLandings.count > 0
                VCSList {
                    rowKeys: root.vm
                    width: parent.width
                    kind: "landing"
                    model: root.vm.recentLandings
                    onCurrentRowMoved: row => root.reveal(row)
                    onRefreshRequested: root.vm.scheduleLoadAll()
                }
            }
            SectionCard {
                objectName: "vcsDashboard.section.openIssues"
                width: parent.width - 40
                title: "Open Issues"
                visible: root.vm.issues.count > 0
                VCSList {
                    rowKeys: root.vm
                    width: parent.width
                    kind: "issue"
                    model: root.vm.openIssues
                    onCurrentRowMoved: row => root.reveal(row)
                    onRefreshRequested: root.vm.scheduleLoadAll()
                }
            }
            SectionCard {
                objectName: "vcsDashboard.section.atAGlance"
                width: parent.width - 40
                title: "VCS At A Glance"
                visible: root.vm.hasPelloryTransport
                Repeater {
                    model: root.vm.glanceRows
                    Column {
                        required property var modelData
                        required property int index
                        width: parent.width
                        Rectangle {
                            width: parent.width
                            height: 1
                            color: Theme.border
                            visible: index > 0
                        }
                        MetricRow {
                            width: parent.width
                            icon: modelData.icon
                            title: modelData.title
                            detail: modelData.detail
                        }
                    }
                }
            }
        }
    }

    Component {
        id: listTab
        Column {
            id: tabPage
            readonly property string name: root.vm.tab
            readonly property var placeholder: root.vm.placeholders[name]
            readonly property alias list: rows
            objectName: "vcsDashboard.list." + name
            padding: 20
            spacing: 0

            EmptyState {
                objectName: "vcsDashboard.placeholder"
                width: parent.width - 40
                visible: tabPage.placeholder !== undefined
                message: tabPage.placeholder ? tabPage.placeholder.message : ""
                symbol: tabPage.placeholder ? tabPage.placeholder.symbol : ""
            }
            VCSList {
                id: rows
                rowKeys: root.vm
                width: parent.width - 40
                visible: tabPage.placeholder === undefined
                kind: tabPage.name === "Changes" ? "change"
                    : tabPage.name === "Landings" ? "landing"
                    : tabPage.name === "Issues" ? "issue"
                    : tabPage.name === "Tickets" ? "ticket" : "workflow"
                model: tabPage.name === "Changes" ? root.vm.changes
                     : tabPage.name === "Landings" ? root.vm.landings
                     : tabPage.name === "Issues" ? root.vm.issues
                     : tabPage.name === "Tickets" ? root.vm.tickets : root.vm.workflows
                onOpenChange: changeId => root.vm.openChange(changeId)
                onCurrentRowMoved: row => root.reveal(row)
                onRefreshRequested: root.vm.scheduleLoadAll()
            }
        }
    }
}
