import QtQuick
import QtQuick.Controls
import Quenlark.Theme

// A 6-point dot and a text in one colour, with an optional tooltip.
Row {
    id: dot
    property color tint: Theme.danger
    property string text
    property string toolTipText
    spacing: 4
    Rectangle {
        anchors.verticalCenter: parent.verticalCenter
        width: 6
        height: 6
        radius: 3
        color: dot.tint
    }
    Text {
        text: dot.text
        color: dot.tint
        font.pixelSize: 11
        HoverHandler { id: hover }
        ToolTip.visible: hover.hovered && dot.toolTipText !== ""
        ToolTip.text: dot.toolTipText
    }
}
