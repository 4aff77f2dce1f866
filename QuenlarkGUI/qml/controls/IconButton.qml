import QtQuick
import QtQuick.Controls as T
import Quenlark.Theme

// A square icon button: the symbol in its tint on the tint at 14 %; spoken
// by `accessibleName` (else its help text).
T.AbstractButton {
    id: chip
    property string symbol
    property string tintName: "accent"
    property color tint: Theme[tintName]
    property int side: 22
    property int symbolSize: 10
    property int cornerRadius: 6
    property string helpText
    property string accessibleName
    property color fill: Qt.rgba(tint.r, tint.g, tint.b, 0.14)
    property color borderColor: "transparent"

    implicitWidth: side
    implicitHeight: side
    hoverEnabled: true
    focusPolicy: Qt.TabFocus
    Accessible.name: accessibleName !== "" ? accessibleName : helpText
    T.ToolTip.visible: hovered && helpText !== ""
    T.ToolTip.text: helpText
    T.ToolTip.delay: 600
    Keys.onReturnPressed: if (enabled) clicked()
    Keys.onEnterPressed: if (enabled) clicked()

    background: Rectangle {
        radius: chip.cornerRadius
        color: chip.hovered && chip.enabled ? Qt.lighter(chip.fill, 1.6) : chip.fill
        border.width: chip.visualFocus ? 2 : (chip.borderColor === "transparent" ? 0 : 1)
        border.color: chip.visualFocus ? chip.tint : chip.borderColor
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
