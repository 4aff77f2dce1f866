pragma ComponentBehavior: Bound

import QtQuick
import QtQuick.Controls as Controls
import QtQuick.Layouts
import Quenlark.Theme
import Quenlark.Vcs
import Quenlark.Controls as Shared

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
        tabContent.source = ""
        tabContent.setSource(vm.tab === "Overview" ? "VCSDashboardOverview.qml" : "VCSDashboardListTab.qml",
                             { viewModel: root.vm, page: page })
    }
    function focusTabContent() {
        const overview = tabContent.item as VCSDashboardOverview
        const tab = tabContent.item as VCSDashboardListTab
        if (overview)
            overview.list.forceActiveFocus()
        else if (tab)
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
                    Shared.TabBarButton {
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
}
