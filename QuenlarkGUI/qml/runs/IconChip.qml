import QtQuick
import QtQuick.Controls
import Quenlark.Theme

// A square icon button: the symbol in its tint on the tint at 14 %.
AbstractButton {
    id: chip
    property string symbol
    property string tintName: "accent"
    property color tint: Theme[tintName]
    property int side: 22
    property int symbolSize: 10
    property int cornerRadius: 6
    property string helpText
    property color fill: Qt.rgba(tint.r, tint.g, tint.b, 0.14)
    property color borderColor: "transparent"

    implicitWidth: side
    implicitHeight: side
    hoverEnabled: true
    focusPolicy: Qt.TabFocus
    ToolTip.visible: hovered && helpText !== ""
    ToolTip.text: helpText
    ToolTip.delay: 600

    background: Rectangle {
        radius: chip.cornerRadius
        color: chip.hovered && chip.enabled ? Qt.lighter(chip.fill, 1.6) : chip.fill
        border.width: chip.borderColor === "transparent" ? 0 : 1
        border.color: chip.borderColor
    }
    contentItem: Item {
        SymbolIcon {
            anchors.centerIn: parent
            width: chip.symbolSize
            height: chip.symbolSize
            name: chip.symbol
            color: chip.tint
        }
    }
}
