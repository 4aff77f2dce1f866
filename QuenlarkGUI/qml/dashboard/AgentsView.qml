import QtQuick
import QtQuick.Controls as Controls
import QtQuick.Layouts
import Quenlark.Theme
import Quenlark.Dashboard

// The agents screen: the agent tools found on this machine and those not
// detected, one card each. Everything shown comes from the view model; this
// file only lays it out.
Rectangle {
    id: root
    objectName: "agents.root"
    color: Theme.surface1

    required property AgentsViewModel viewModel
    readonly property string state_: viewModel.contentState

    Component.onCompleted: {
        viewModel.scheduleLoad()
        page.forceActiveFocus()
    }

    ColumnLayout {
        anchors.fill: parent
        spacing: 0

        // Header.
        Item {
            Layout.fillWidth: true
            Layout.preferredHeight: 48
            RowLayout {
                anchors.fill: parent
                anchors.leftMargin: 20
                anchors.rightMargin: 20
                spacing: 8
                Text {
                    text: "Agents"
                    color: Theme.textPrimary
                    font.pixelSize: 15
                    font.bold: true
                }
                Item { Layout.fillWidth: true }
                Item {
                    Layout.preferredWidth: 16
                    Layout.preferredHeight: 16
                    visible: root.viewModel.isLoading
                    Controls.BusyIndicator {
                        anchors.centerIn: parent
                        width: 32
                        height: 32
                        scale: 0.5
                        running: parent.visible
                    }
                }
                Controls.AbstractButton {
                    id: refresh
                    objectName: "agents.refresh"
                    Layout.preferredWidth: 20
                    Layout.preferredHeight: 20
                    focusPolicy: Qt.TabFocus
                    onClicked: root.viewModel.scheduleLoad()
                    Keys.onReturnPressed: root.viewModel.scheduleLoad()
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

        Item {
            Layout.fillWidth: true
            Layout.fillHeight: true

            // Loading.
            Column {
                objectName: "agents.loading"
                anchors.centerIn: parent
                visible: root.state_ === "loading"
                spacing: 10
                Controls.BusyIndicator {
                    anchors.horizontalCenter: parent.horizontalCenter
                    running: parent.visible
                }
                Text {
                    anchors.horizontalCenter: parent.horizontalCenter
                    text: "Loading agents..."
                    color: Theme.textTertiary
                    font.pixelSize: 12
                }
            }

            DashboardErrorView {
                anchors.fill: parent
                visible: root.state_ === "error"
                error: root.viewModel.error
                retryObjectName: "agents.retry"
                onRetry: root.viewModel.scheduleLoad()
            }

            // Empty.
            Column {
                objectName: "agents.empty"
                anchors.centerIn: parent
                visible: root.state_ === "empty"
                spacing: 8
                SymbolIcon {
                    anchors.horizontalCenter: parent.horizontalCenter
                    width: 24
                    height: 24
                    name: "person.2"
                    color: Theme.textTertiary
                }
                Text {
                    anchors.horizontalCenter: parent.horizontalCenter
                    text: "No agents found."
                    color: Theme.textTertiary
                    font.pixelSize: 12
                }
            }

            // The two sections; the keys scroll them.
            Flickable {
                id: page
                objectName: "agents.list"
                anchors.fill: parent
                visible: root.state_ === "list"
                clip: true
                contentWidth: width
                contentHeight: sections.implicitHeight + 40
                boundsBehavior: Flickable.StopAtBounds
                activeFocusOnTab: true
                Controls.ScrollBar.vertical: Controls.ScrollBar { policy: Controls.ScrollBar.AsNeeded }
                function scrollBy(delta) {
                    contentY = Math.max(0, Math.min(contentHeight - height, contentY + delta))
                }
                Keys.onUpPressed: scrollBy(-60)
                Keys.onDownPressed: scrollBy(60)
                Keys.onPressed: event => {
                    if (event.key === Qt.Key_PageDown) { scrollBy(height - 40); event.accepted = true }
                    else if (event.key === Qt.Key_PageUp) { scrollBy(-(height - 40)); event.accepted = true }
                }

                Column {
                    id: sections
                    x: 20
                    y: 20
                    width: page.width - 40
                    spacing: 18
                    AgentSection {
                        width: parent.width
                        visible: root.viewModel.available.count > 0
                        titleObjectName: "agents.section.available"
                        title: root.viewModel.availableTitle
                        agents: root.viewModel.available
                    }
                    AgentSection {
                        width: parent.width
                        visible: root.viewModel.notDetected.count > 0
                        titleObjectName: "agents.section.notDetected"
                        title: root.viewModel.notDetectedTitle
                        agents: root.viewModel.notDetected
                        dimmed: true
                    }
                }
            }
        }
    }
}
