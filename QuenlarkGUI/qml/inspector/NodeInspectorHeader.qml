import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Quenlark.Theme

// The inspector's header: "<name>", the state badge, the node id with its
// copy button, the iteration and the timing.
Rectangle {
    id: header

    required property var model

    objectName: "inspector.header"
    implicitHeight: column.implicitHeight + 20
    color: Theme.surface1
    Accessible.role: Accessible.Grouping

    Rectangle {
        anchors.left: parent.left
        anchors.right: parent.right
        anchors.bottom: parent.bottom
        height: 1
        color: Theme.border
    }

    ColumnLayout {
        id: column
        x: 12
        y: 10
        width: parent.width - 24
        spacing: 4

        RowLayout {
            spacing: 8
            Layout.fillWidth: true
            Text {
                objectName: "inspector.header.name"
                text: "<" + header.model.nodeName + ">"
                textFormat: Text.PlainText
                elide: Text.ElideRight
                font.family: Theme.monospaceFamily
                font.pixelSize: 14
                font.bold: true
                color: Theme.textPrimary
                Layout.maximumWidth: column.width - badge.width - 8
                ToolTip.visible: nameMouse.containsMouse
                ToolTip.text: header.model.nodeName
                MouseArea {
                    id: nameMouse
                    anchors.fill: parent
                    hoverEnabled: true
                    acceptedButtons: Qt.NoButton
                }
            }
            Rectangle {
                id: badge
                objectName: "inspector.header.state"
                readonly property color tint: Theme[header.model.stateColorName]
                implicitWidth: badgeRow.implicitWidth + 12
                implicitHeight: badgeRow.implicitHeight + 4
                radius: 4
                color: Qt.rgba(tint.r, tint.g, tint.b, 0.12)
                Accessible.role: Accessible.StaticText
                Accessible.name: "State: " + header.model.stateLabel
                RowLayout {
                    id: badgeRow
                    anchors.centerIn: parent
                    spacing: 4
                    SymbolIcon {
                        name: header.model.stateSymbol
                        color: badge.tint
                        Layout.preferredWidth: 10
                        Layout.preferredHeight: 10
                    }
                    Text {
                        text: header.model.stateLabel
                        textFormat: Text.PlainText
                        font.pixelSize: 10
                        font.weight: Font.DemiBold
                        color: badge.tint
                    }
                }
            }
            Item { Layout.fillWidth: true }
        }

        RowLayout {
            spacing: 8
            RowLayout {
                objectName: "inspector.header.copyNodeId"
                spacing: 4
                activeFocusOnTab: true
                Accessible.role: Accessible.Button
                Accessible.name: "Copy node ID " + header.model.nodeIdText
                Accessible.onPressAction: header.model.copyNodeId()
                Keys.onReturnPressed: header.model.copyNodeId()
                Keys.onSpacePressed: header.model.copyNodeId()
                Text {
                    text: header.model.nodeIdText
                    textFormat: Text.PlainText
                    font.family: Theme.monospaceFamily
                    font.pixelSize: 10
                    color: Theme.textTertiary
                }
                SymbolIcon {
                    name: "doc.on.clipboard"
                    color: Theme.textTertiary
                    Layout.preferredWidth: 8
                    Layout.preferredHeight: 8
                }
                TapHandler {
                    onTapped: header.model.copyNodeId()
                }
            }
            Text {
                visible: header.model.iterationText.length > 0
                text: header.model.iterationText
                font.pixelSize: 10
                color: Theme.textTertiary
            }
            Text {
                objectName: "inspector.header.timing"
                visible: header.model.timingText.length > 0
                text: header.model.timingText
                textFormat: Text.PlainText
                font.family: Theme.monospaceFamily
                font.pixelSize: 10
                color: Theme.textTertiary
            }
        }
    }
}
