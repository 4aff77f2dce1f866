import QtQuick
import Quenlark.Controls as Shared
import QtQuick.Controls as Controls
import Quenlark.Runkit
import Quenlark.Theme

// One row of the approvals list: a pending gate (an open circle, or a busy
// mark while its decision runs; the wait time and a SYNTHETIC badge) or a
// decision (a check or a cross and the action), from the roles of the view
// model's row (kind "pending" or "decision").
Controls.AbstractButton {
    id: item
    required property string rowObjectName
    required property string kind
    required property string label
    required property string runId
    required property string waitTime
    required property string waitColor
    required property bool synthetic
    required property bool busy
    required property bool selected
    required property string symbol
    required property string colorName
    required property string actionText
    property bool listFocused: false
    readonly property bool pending: kind === "pending"

    objectName: rowObjectName
    hoverEnabled: true
    focusPolicy: Qt.NoFocus
    implicitHeight: content.implicitHeight + 20 + 1

    background: Item {
        Shared.SidebarRowBackground {
            anchors.fill: parent
            anchors.bottomMargin: 1
            cornerRadius: 0
            isSelected: item.selected
        }
        // Keyboard focus on the list shows at the selected row's edge.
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
        Item {
            id: content
            x: 16
            y: 10
            width: parent.width - 32
            implicitHeight: Math.max(texts.implicitHeight, trailing.implicitHeight, 14)

            Item {
                id: mark
                anchors.verticalCenter: parent.verticalCenter
                width: 14
                height: 14
                Controls.BusyIndicator {
                    anchors.centerIn: parent
                    width: 28
                    height: 28
                    scale: 0.5
                    visible: item.pending && item.busy
                    running: visible
                }
                Rectangle {
                    anchors.fill: parent
                    anchors.margins: 0.75
                    visible: item.pending && !item.busy
                    radius: width / 2
                    color: "transparent"
                    border.width: 1.5
                    border.color: Theme.warning
                }
                SymbolIcon {
                    anchors.fill: parent
                    visible: !item.pending
                    name: item.symbol || "xmark.circle.fill"
                    color: Theme[item.colorName || "danger"]
                }
            }

            Column {
                id: texts
                anchors.verticalCenter: parent.verticalCenter
                x: mark.width + 10
                width: parent.width - x - trailing.width - 10
                spacing: 2
                Text {
                    width: parent.width
                    text: item.label
                    color: Theme.textPrimary
                    font.pixelSize: 12
                    font.weight: Font.Medium
                    elide: Text.ElideRight
                    maximumLineCount: 1
                    textFormat: Text.PlainText
                }
                RunIdText {
                    width: parent.width
                    prefix: "Run: "
                    runId: item.runId
                }
            }

            Column {
                id: trailing
                anchors.right: parent.right
                anchors.verticalCenter: parent.verticalCenter
                spacing: 3
                Text {
                    anchors.right: parent.right
                    visible: item.pending
                    text: item.waitTime
                    color: Theme[item.waitColor || "textTertiary"]
                    font.pixelSize: 10
                    font.family: Theme.monospaceFamily
                }
                Text {
                    anchors.right: parent.right
                    visible: item.pending && item.synthetic
                    text: "SYNTHETIC"
                    color: Theme.warning
                    font.pixelSize: 8
                    font.bold: true
                }
                Text {
                    anchors.right: parent.right
                    visible: !item.pending
                    text: item.actionText
                    color: Theme[item.colorName || "danger"]
                    font.pixelSize: 9
                    font.bold: true
                    textFormat: Text.PlainText
                }
            }
        }
    }
}
