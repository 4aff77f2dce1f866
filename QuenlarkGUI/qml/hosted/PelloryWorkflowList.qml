pragma ComponentBehavior: Bound

import QtQuick
import Quenlark.Controls as Shared
import QtQuick.Controls as Controls
import QtQuick.Layouts
import Quenlark.Theme
import Quenlark.Hosted

// The hosted workflows list: one row per workflow (heading, path, times and
// whether it is active), the empty state on top. Up, Down, Page Up, Page
// Down, Home and End move the selection as every list does, Return opens
// the current workflow, F5 loads the list again.
ListView {
    id: workflowList
    required property PelloryWorkflowsViewModel viewModel
    clip: true
    boundsBehavior: Flickable.StopAtBounds
    activeFocusOnTab: true
    keyNavigationEnabled: false
    model: workflowList.viewModel.workflows
    currentIndex: workflowList.viewModel.selectedIndex
    Controls.ScrollBar.vertical: Controls.ScrollBar { policy: Controls.ScrollBar.AlwaysOn }

    function selectAt(index) {
        if (index < 0 || index >= count)
            return
        workflowList.viewModel.selectWorkflowAt(index)
        positionViewAtIndex(index, ListView.Contain)
    }
    Keys.onReturnPressed: selectAt(currentIndex)
    Keys.onEnterPressed: selectAt(currentIndex)
    // F5 is the list's refresh action; the moves are every list's.
    Keys.onPressed: event => {
        if (event.key === Qt.Key_F5) {
            workflowList.viewModel.refresh()
            event.accepted = true
        } else if (workflowList.viewModel.moveSelection(event.key, event.modifiers)) {
            positionViewAtIndex(workflowList.viewModel.selectedIndex, ListView.Contain)
            event.accepted = true
        }
    }

    // Parented to the list: a component made in script is otherwise the
    // garbage collector's to take while the list still makes items of it.
    header: Qt.createComponent("PelloryWorkflowListHeader.qml", Component.PreferSynchronous, workflowList)

    delegate: Controls.AbstractButton {
        id: row
        required property int index
        required property string heading
        required property string path
        required property string times
        required property bool isActive
        required property string rowId
        readonly property bool selected: rowId === workflowList.viewModel.selectedWorkflowID

        objectName: "pelloryWorkflows.row." + rowId
        width: ListView.view.width
        implicitHeight: rowContent.implicitHeight + 21
        hoverEnabled: true
        focusPolicy: Qt.NoFocus
        onClicked: {
            workflowList.forceActiveFocus()
            workflowList.viewModel.selectWorkflow(rowId)
        }
        background: Shared.SidebarRowBackground {
            cornerRadius: 0
            isSelected: row.selected
            Rectangle { anchors.bottom: parent.bottom; width: parent.width; height: 1; color: Theme.border }
            Rectangle {
                visible: row.selected && workflowList.activeFocus
                anchors.fill: parent
                color: "transparent"
                border.width: 1
                border.color: Qt.rgba(76 / 255, 141 / 255, 1, 0.5)
            }
        }
        contentItem: Item { // qmllint disable deferred-property-id
            implicitHeight: rowContent.implicitHeight
            Item {
                id: marker
                x: 16
                y: 2
                width: 14
                height: 12
                SymbolIcon {
                    anchors.centerIn: parent
                    width: row.selected ? 10 : 6
                    height: width
                    name: row.selected ? "arrowtriangle.right.fill" : "circle.fill"
                    color: row.selected ? Theme.accent : Theme.textTertiary
                }
            }
            Column {
                id: rowContent
                x: marker.x + marker.width + 10
                y: 10
                width: parent.width - x - status.width - 26
                spacing: 3
                Text {
                    width: parent.width
                    text: row.heading
                    color: Theme.textPrimary
                    font.pixelSize: 12
                    font.weight: Font.Medium
                    elide: Text.ElideRight
                    maximumLineCount: 1
                    textFormat: Text.PlainText
                }
                Text {
                    width: parent.width
                    text: row.path
                    color: Theme.textTertiary
                    font.family: Theme.monospaceFamily
                    font.pixelSize: 10
                    elide: Text.ElideMiddle
                    maximumLineCount: 1
                    textFormat: Text.PlainText
                }
                Text {
                    width: parent.width
                    text: row.times
                    color: Theme.textTertiary
                    font.pixelSize: 10
                    elide: Text.ElideRight
                    maximumLineCount: 1
                    textFormat: Text.PlainText
                }
            }
            Rectangle {
                id: status
                readonly property color tint: row.isActive ? Theme.success : Theme.textTertiary
                anchors.right: parent.right
                anchors.rightMargin: 16
                y: 10
                width: statusText.implicitWidth + 12
                height: statusText.implicitHeight + 4
                radius: 4
                color: Qt.rgba(tint.r, tint.g, tint.b, 0.15)
                Text {
                    id: statusText
                    anchors.centerIn: parent
                    text: row.isActive ? "ACTIVE" : "INACTIVE"
                    color: status.tint
                    font.pixelSize: 9
                    font.bold: true
                }
            }
        }
    }
}
