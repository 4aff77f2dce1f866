import QtQuick
import QtQuick.Controls as T
import Quenlark.Theme

// The one text button, drawn as a tinted chip: symbol and title in the tint,
// on the tint at `fillOpacity` with a border at `borderOpacity`. Disabled
// buttons keep their label and take `disabledOpacity`. Like every control
// here it takes the keyboard by Tab, is pressed by Return, Enter or Space,
// and is spoken by its title (or `accessibleName`).
T.AbstractButton {
    id: chip
    property string symbol
    property string title
    property string accessibleName
    property string tintName: "accent"
    property color tint: Theme[tintName]
    property real fillOpacity: 0.14
    property real borderOpacity: 0.35
    property real disabledOpacity: 0.55
    property int chipHeight: 26
    property int symbolSize: 10
    property int titleSize: 11
    property string helpText

    implicitWidth: label.implicitWidth + 20
    implicitHeight: chipHeight
    opacity: enabled ? 1 : disabledOpacity
    hoverEnabled: true
    focusPolicy: Qt.TabFocus
    Accessible.name: accessibleName !== "" ? accessibleName : title
    T.ToolTip.visible: hovered && helpText !== ""
    T.ToolTip.text: helpText
    T.ToolTip.delay: 600

    background: Rectangle {
        radius: 6
        color: Qt.rgba(chip.tint.r, chip.tint.g, chip.tint.b, chip.fillOpacity + (chip.hovered && chip.enabled ? 0.06 : 0))
        border.width: chip.visualFocus ? 2 : (chip.borderOpacity > 0 ? 1 : 0)
        border.color: chip.visualFocus ? chip.tint : Qt.rgba(chip.tint.r, chip.tint.g, chip.tint.b, chip.borderOpacity)
    }
    contentItem: Item {
        Row {
            id: label
            anchors.centerIn: parent
            spacing: 4
            SymbolIcon {
                anchors.verticalCenter: parent.verticalCenter
                visible: chip.symbol !== ""
                width: chip.symbolSize
                height: chip.symbolSize
                name: chip.symbol
                color: chip.tint
            }
            Text {
                anchors.verticalCenter: parent.verticalCenter
                text: chip.title
                color: chip.tint
                font.pixelSize: chip.titleSize
                font.weight: Font.Medium
            }
        }
    }
    Keys.onReturnPressed: if (enabled) clicked()
    Keys.onEnterPressed: if (enabled) clicked()
}
