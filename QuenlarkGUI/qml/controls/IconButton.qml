import QtQuick
import QtQuick.Controls as T
import Quenlark.Theme

// A square icon button: the symbol in its tint on the tint at 14 %, lighter
// while hovered (`compact`: a list row's 24-point square, corner 4, the tint
// at 12 % and 22 % while hovered; `flat`: a toolbar's bare symbol in the
// primary text colour, the row hover while hovered, the pill fill while
// pressed); spoken by `accessibleName` (else its help text). A screen
// that wants another surface gives `fill`, `hoverFill` and `pressedFill`
// (transparent for a bare toolbar button), a `borderColor`, and the symbol's
// colour while disabled (`disabledTint`). A button wider than it is high sets
// its implicitWidth.
T.AbstractButton {
    id: chip
    property string symbol
    property string tintName: "accent"
    property color tint: flat ? Theme.textPrimary : Theme[tintName]
    property bool compact: false
    property bool flat: false
    property int side: compact ? 24 : 22
    property int symbolSize: 10
    property int cornerRadius: compact ? 4 : 6
    property string helpText
    property string accessibleName
    property color fill: flat ? "transparent" : Qt.rgba(tint.r, tint.g, tint.b, compact ? 0.12 : 0.14)
    property color hoverFill: flat ? Theme.rowHover : compact ? Qt.rgba(tint.r, tint.g, tint.b, 0.22) : Qt.lighter(fill, 1.6)
    property color pressedFill: flat ? Theme.pillFill : hoverFill
    property color borderColor: "transparent"
    property color disabledTint: tint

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
        color: chip.pressed ? chip.pressedFill : (chip.hovered && chip.enabled ? chip.hoverFill : chip.fill)
        border.width: chip.visualFocus ? 2 : (chip.borderColor.a > 0 ? 1 : 0)
        border.color: chip.visualFocus ? chip.tint : chip.borderColor
    }
    contentItem: Item {
        SymbolIcon {
            anchors.centerIn: parent
            width: chip.symbolSize
            height: chip.symbolSize
            name: chip.symbol
            color: chip.enabled ? chip.tint : chip.disabledTint
        }
    }
}
