import QtQuick
import QtQuick.Controls as Controls
import Quenlark.Theme

// A symbol-only row button: the symbol at 10 px in `tint`, centred in a
// 24 x 24 square of the same colour at 12 %, corner radius 4.
Controls.AbstractButton {
    id: button
    property string symbol
    property color tint: Theme.accent

    implicitWidth: 24
    implicitHeight: 24
    focusPolicy: Qt.NoFocus
    hoverEnabled: true
    background: Rectangle {
        radius: 4
        color: Qt.rgba(button.tint.r, button.tint.g, button.tint.b, button.hovered ? 0.22 : 0.12)
    }
    contentItem: Item {
        SymbolIcon {
            anchors.centerIn: parent
            width: 10
            height: 10
            name: button.symbol
            color: button.tint
        }
    }
}
