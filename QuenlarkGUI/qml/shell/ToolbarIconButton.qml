import QtQuick
import Quenlark.Shell
import Quenlark.Theme
import QtQuick.Controls

// A borderless toolbar button showing one symbol, with a hover fill and a
// tooltip.
AbstractButton {
    id: button
    property string symbol
    property string toolTipText
    implicitWidth: 30
    implicitHeight: 28
    hoverEnabled: true
    focusPolicy: Qt.NoFocus

    ToolTip.visible: hovered && toolTipText !== ""
    ToolTip.text: toolTipText
    ToolTip.delay: 600

    background: Rectangle {
        radius: 6
        color: button.pressed ? Theme.pillFill : (button.hovered && button.enabled ? Theme.rowHover : "transparent")
    }
    contentItem: Item {
        SymbolIcon {
            anchors.centerIn: parent
            width: 16
            height: 16
            name: button.symbol
            color: button.enabled ? Theme.textPrimary : Theme.diffLineNumber
        }
    }
}
