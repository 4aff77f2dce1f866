pragma ComponentBehavior: Bound

import QtQuick
import QtQuick.Controls as Controls
import QtQuick.Layouts
import Quenlark.Theme
import Quenlark.Dashboard
import Quenlark.Controls as Shared

// The dashboard: header with the repository, indicators and refresh; the tab
// bar; and the overview (banner, stat cards, sections) or one list tab.
// Everything shown comes from the view model; this file only lays it out.
Rectangle {
    id: root
    objectName: "dashboard.root"
    color: Theme.surface1

    required property DashboardViewModel viewModel
    readonly property bool isLoading: viewModel.isLoading

    Component.onCompleted: {
        showTab()
        viewModel.appear()
    }
    Component.onDestruction: viewModel.disappear()

    // The content is keyed by the tab: a new tab builds it anew, with a fade.
    function showTab() {
        tabContent.source = ""
        if (viewModel.tab === "Overview")
            tabContent.setSource("DashboardOverview.qml", { viewModel: root.viewModel })
        else
            tabContent.setSource("DashboardListTab.qml", { viewModel: root.viewModel, page: page })
    }
    function focusTabContent() {
        const tab = tabContent.item as DashboardListTab
        if (tab)
            tab.list.forceActiveFocus()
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
                Column {
                    spacing: 2
                    Row {
                        spacing: 8
                        Text {
                            anchors.verticalCenter: parent.verticalCenter
                            text: "Dashboard"
                            color: Theme.textPrimary
                            font.pixelSize: 15
                            font.bold: true
                        }
                        Text {
                            objectName: "dashboard.repoName"
                            anchors.verticalCenter: parent.verticalCenter
                            visible: root.viewModel.repoName !== ""
                            text: root.viewModel.repoName
                            color: Theme.textTertiary
                            font.pixelSize: 11
                            font.weight: Font.Medium
                            textFormat: Text.PlainText
                        }
                    }
                    Text {
                        visible: !root.viewModel.hasQuenlarkProject
                        text: "Quenlark is not initialized in this repository"
                        color: Theme.warning
                        font.pixelSize: 10
                    }
                }
                Item { Layout.fillWidth: true }
                Row {
                    spacing: 8
                    Repeater {
                        model: root.viewModel.indicators
                        Shared.HeaderIndicator {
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
                    visible: root.viewModel.isLoading
                    running: visible
                }
                Controls.AbstractButton {
                    id: refresh
                    objectName: "dashboard.refresh"
                    Layout.preferredWidth: 20
                    Layout.preferredHeight: 20
                    focusPolicy: Qt.TabFocus
                    onClicked: root.viewModel.scheduleLoadAll()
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
                anchors.left: parent.left
                anchors.right: parent.right
                anchors.bottom: parent.bottom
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
                spacing: 0
                Repeater {
                    model: root.viewModel.availableTabs
                    Shared.TabBarButton {
                        required property string modelData
                        objectName: "dashboard.tab." + modelData
                        label: modelData
                        isActive: root.viewModel.tab === modelData
                        onClicked: {
                            root.viewModel.selectTab(modelData)
                            root.focusTabContent()
                        }
                    }
                }
            }
            Rectangle {
                anchors.left: parent.left
                anchors.right: parent.right
                anchors.bottom: parent.bottom
                height: 1
                color: Theme.border
            }
        }

        // Body: the error, or the selected tab in a scrolling page.
        DashboardErrorView {
            Layout.fillWidth: true
            Layout.fillHeight: true
            visible: root.viewModel.hasError
            error: root.viewModel.error
            onRetry: root.viewModel.scheduleLoadAll()
        }
        Flickable {
            id: page
            objectName: "dashboard.page"
            Layout.fillWidth: true
            Layout.fillHeight: true
            visible: !root.viewModel.hasError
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
        target: root.viewModel
        function onTabChanged() { root.showTab() }
    }
}
