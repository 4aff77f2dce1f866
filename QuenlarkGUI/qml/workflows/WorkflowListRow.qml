import QtQuick
import Quenlark.Controls as Shared
import QtQuick.Controls as Controls
import Quenlark.Theme

// One workflow of the list: branch symbol, name, path, its status badge and
// the status of its newest run, from the list's roles.
Controls.AbstractButton {
    id: item
    required property string workflowId
    required property string name
    required property string path
    required property string statusText
    required property string statusColor
    required property string lastRunText
    required property string lastRunColor
    required property bool selected
    property bool listFocused: false

    objectName: "workflow.row." + workflowId
    hoverEnabled: true
    focusPolicy: Qt.NoFocus
    implicitHeight: Math.max(texts.implicitHeight, badges.implicitHeight) + 20 + 1

    background: Item {
        Shared.SidebarRowBackground {
            anchors.fill: parent
            anchors.bottomMargin: 1
            cornerRadius: 0
            isSelected: item.selected
        }
        Rectangle {
            width: 2
            height: parent.height - 1
            visible: item.selected && item.listFocused
            color: Theme.accent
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
        SymbolIcon {
            id: icon
            x: 16 + 3
            anchors.verticalCenter: parent.verticalCenter
            anchors.verticalCenterOffset: -0.5
            width: 12
            height: 12
            name: "arrow.triangle.branch"
            color: item.selected ? Theme.accent : Theme.textTertiary
        }
        Column {
            id: texts
            x: 16 + 18 + 10
            anchors.verticalCenter: parent.verticalCenter
            anchors.verticalCenterOffset: -0.5
            width: parent.width - x - badges.width - 16 - 10
            spacing: 2
            Text {
                width: parent.width
                text: item.name
                color: Theme.textPrimary
                font.pixelSize: 12
                font.weight: Font.Medium
                elide: Text.ElideRight
                textFormat: Text.PlainText
            }
            Text {
                width: parent.width
                visible: item.path !== ""
                text: item.path
                color: Theme.textTertiary
                font.pixelSize: 10
                font.family: Theme.monospaceFamily
                elide: Text.ElideMiddle
                textFormat: Text.PlainText
            }
        }
        Column {
            id: badges
            anchors.right: parent.right
            anchors.rightMargin: 16
            anchors.verticalCenter: parent.verticalCenter
            anchors.verticalCenterOffset: -0.5
            spacing: 4
            WorkflowBadge {
                anchors.right: parent.right
                visible: item.statusText !== ""
                text: item.statusText
                colorName: item.statusColor
            }
            WorkflowBadge {
                anchors.right: parent.right
                visible: item.lastRunText !== ""
                text: item.lastRunText
                colorName: item.lastRunColor
                fontSize: 8
            }
        }
    }
}
