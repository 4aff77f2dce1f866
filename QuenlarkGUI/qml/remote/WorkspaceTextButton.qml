import QtQuick
import QtQuick.Controls as Controls
import Quenlark.Theme

// A snapshot row's labelled button ("Restore", "Workspace"): symbol and text
// at 10 px medium in `tint`, 24 px high, on `fill`, corner radius 4.
Controls.AbstractButton {
    id: button
    property string symbol
    property string label
    property color tint: Theme.accent
    property color fill: Qt.rgba(76 / 255, 141 / 255, 1, 0.12)

    implicitWidth: row.implicitWidth + 16
    implicitHeight: 24
    focusPolicy: Qt.NoFocus
    hoverEnabled: true
    background: Rectangle {
        radius: 4
        color: button.fill
        border.width: button.hovered ? 1 : 0
        border.color: Theme.border
    }
    contentItem: Item {
        Row {
            id: row
            anchors.centerIn: parent
            spacing: 4
            SymbolIcon {
                anchors.verticalCenter: parent.verticalCenter
                width: 10
                height: 10
                name: button.symbol
                color: button.tint
            }
            Text {
                anchors.verticalCenter: parent.verticalCenter
                text: button.label
                color: button.tint
                font.pixelSize: 10
                font.weight: Font.Medium
            }
        }
    }
}
