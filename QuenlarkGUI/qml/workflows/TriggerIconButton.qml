import QtQuick
import QtQuick.Controls as Controls
import Quenlark.Theme

// A 24 by 24 symbol button on its colour at 12 % opacity.
Controls.AbstractButton {
    id: button
    property string symbol
    property color tint: Theme.accent
    implicitWidth: 24
    implicitHeight: 24
    focusPolicy: Qt.TabFocus
    Keys.onReturnPressed: clicked()
    background: Rectangle {
        radius: 4
        color: Qt.rgba(button.tint.r, button.tint.g, button.tint.b, button.hovered || button.visualFocus ? 0.22 : 0.12)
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
