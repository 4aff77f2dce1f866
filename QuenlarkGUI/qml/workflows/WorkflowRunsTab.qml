pragma ComponentBehavior: Bound

import QtQuick
import Quenlark.Controls as Shared
import QtQuick.Controls as Controls
import QtQuick.Layouts
import Quenlark.Theme
import Quenlark.Workflows

// The Runs tab: the selected workflow's runs, newest first. Up and Down walk
// them, Return opens one in the run inspector.
Item {
    id: tab
    required property WorkflowsViewModel viewModel

    function focusList() { runList.forceActiveFocus() }

    Column {
        anchors.centerIn: parent
        visible: tab.viewModel.runs.isLoading
        spacing: 8
        Controls.BusyIndicator {
            anchors.horizontalCenter: parent.horizontalCenter
            width: 32
            height: 32
            scale: 0.6
            running: parent.visible
        }
        Text {
            text: "Loading runs..."
            color: Theme.textTertiary
            font.pixelSize: 11
        }
    }

    WorkflowCenteredState {
        anchors.fill: parent
        visible: !tab.viewModel.runs.isLoading && tab.viewModel.runs.rows.length === 0
        symbol: "play.circle"
        message: "No runs yet"
        detail: "Launch this workflow from the Launch tab"
    }

    ColumnLayout {
        anchors.fill: parent
        visible: !tab.viewModel.runs.isLoading && tab.viewModel.runs.rows.length > 0
        spacing: 0
        Item {
            Layout.fillWidth: true
            Layout.preferredHeight: 34
            Text {
                x: 16
                anchors.verticalCenter: parent.verticalCenter
                text: tab.viewModel.runs.countText
                color: Theme.textSecondary
                font.pixelSize: 11
                font.weight: Font.Medium
            }
            Controls.AbstractButton {
                id: refresh
                objectName: "workflows.runs.refresh"
                anchors.right: parent.right
                anchors.rightMargin: 16
                anchors.verticalCenter: parent.verticalCenter
                width: 18
                height: 18
                focusPolicy: Qt.TabFocus
                onClicked: tab.viewModel.runs.refresh()
                Keys.onReturnPressed: tab.viewModel.runs.refresh()
                contentItem: Item { // qmllint disable deferred-property-id
                    SymbolIcon {
                        anchors.centerIn: parent
                        width: 11
                        height: 11
                        name: "arrow.clockwise"
                        color: refresh.hovered || refresh.visualFocus ? Theme.textPrimary : Theme.textSecondary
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
        ListView {
            id: runList
            objectName: "workflows.runList"
            Layout.fillWidth: true
            Layout.fillHeight: true
            clip: true
            focus: true
            activeFocusOnTab: true
            boundsBehavior: Flickable.StopAtBounds
            model: tab.viewModel.runs.rows
            keyNavigationEnabled: true
            highlightFollowsCurrentItem: false
            Controls.ScrollBar.vertical: Controls.ScrollBar { policy: Controls.ScrollBar.AlwaysOn }
            Keys.onReturnPressed: if (currentIndex >= 0) tab.viewModel.runs.openRun(model[currentIndex].runId)
            Keys.onEnterPressed: if (currentIndex >= 0) tab.viewModel.runs.openRun(model[currentIndex].runId)

            delegate: Controls.AbstractButton {
                id: runRow
                required property var modelData
                required property int index
                readonly property bool current: ListView.isCurrentItem && runList.activeFocus
                readonly property color tint: Theme[modelData.color] || Theme.textTertiary
                objectName: "workflows.run." + modelData.runId
                width: ListView.view.width
                implicitHeight: runTexts.implicitHeight + 20 + 1
                hoverEnabled: true
                focusPolicy: Qt.NoFocus
                onClicked: {
                    runList.currentIndex = index
                    tab.viewModel.runs.openRun(modelData.runId)
                }
                background: Item {
                    Shared.SidebarRowBackground {
                        anchors.fill: parent
                        anchors.bottomMargin: 1
                        cornerRadius: 0
                        isSelected: runRow.current
                    }
                    Rectangle {
                        anchors.left: parent.left
                        anchors.right: parent.right
                        anchors.bottom: parent.bottom
                        height: 1
                        color: Theme.border
                    }
                }
                contentItem: Item { // qmllint disable deferred-property-id
                    Rectangle {
                        x: 16
                        anchors.verticalCenter: parent.verticalCenter
                        width: 8
                        height: 8
                        radius: 4
                        color: runRow.tint
                    }
                    Column {
                        id: runTexts
                        x: 16 + 8 + 10
                        anchors.verticalCenter: parent.verticalCenter
                        spacing: 3
                        Row {
                            spacing: 6
                            Text {
                                anchors.verticalCenter: parent.verticalCenter
                                text: runRow.modelData.shortId
                                color: Theme.textPrimary
                                font.pixelSize: 11
                                font.weight: Font.Medium
                                font.family: Theme.monospaceFamily
                                textFormat: Text.PlainText
                            }
                            WorkflowBadge {
                                anchors.verticalCenter: parent.verticalCenter
                                text: runRow.modelData.statusLabel
                                colorName: runRow.modelData.color
                            }
                        }
                        Row {
                            spacing: 8
                            Row {
                                visible: runRow.modelData.timeLabel !== ""
                                spacing: 3
                                SymbolIcon {
                                    anchors.verticalCenter: parent.verticalCenter
                                    width: 10
                                    height: 10
                                    name: "clock"
                                    color: Theme.textTertiary
                                }
                                Text {
                                    text: runRow.modelData.timeLabel
                                    color: Theme.textTertiary
                                    font.pixelSize: 10
                                }
                            }
                            Text {
                                visible: text !== ""
                                text: runRow.modelData.elapsed
                                color: Theme.textTertiary
                                font.pixelSize: 10
                            }
                            Text {
                                visible: text !== ""
                                text: runRow.modelData.tasks
                                color: Theme.textTertiary
                                font.pixelSize: 10
                            }
                        }
                    }
                    SymbolIcon {
                        anchors.right: parent.right
                        anchors.rightMargin: 16
                        anchors.verticalCenter: parent.verticalCenter
                        width: 10
                        height: 10
                        name: "chevron.right"
                        color: Theme.textTertiary
                    }
                }
            }
        }
    }
}
