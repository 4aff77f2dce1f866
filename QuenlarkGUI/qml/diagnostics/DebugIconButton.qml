import QtQuick
import QtQuick.Controls
import Quenlark.Theme

// A plain button with one symbol and a tooltip.
AbstractButton {
    id: button
    property string symbol
    property string toolTipText
    property bool bordered: false
    implicitWidth: 26
    implicitHeight: 26
    hoverEnabled: true
    ToolTip.visible: hovered && toolTipText !== ""
    ToolTip.text: toolTipText
    ToolTip.delay: 600
    Accessible.name: toolTipText
    background: Rectangle {
        radius: 6
        color: button.pressed ? Theme.pillFill : (button.hovered || button.bordered ? Theme.rowHover : "transparent")
        border.color: button.bordered || button.visualFocus ? Theme.border : "transparent"
    }
    contentItem: Item {
        SymbolIcon {
            anchors.centerIn: parent
            width: 14
            height: 14
            name: button.symbol
            color: Theme.textPrimary
        }
    }
}
