import QtQuick
import QtQuick.Controls
import Quenlark.Theme

// A button drawn as a tinted chip: symbol and title in the tint, on the tint
// at `fillOpacity` with a border at `borderOpacity`. Disabled chips keep their
// label and take `disabledOpacity`.
AbstractButton {
    id: chip
    property string symbol
    property string title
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
    ToolTip.visible: hovered && helpText !== ""
    ToolTip.text: helpText
    ToolTip.delay: 600

    background: Rectangle {
        radius: 6
        color: Qt.rgba(chip.tint.r, chip.tint.g, chip.tint.b, chip.fillOpacity + (chip.hovered && chip.enabled ? 0.06 : 0))
        border.width: chip.borderOpacity > 0 ? 1 : 0
        border.color: Qt.rgba(chip.tint.r, chip.tint.g, chip.tint.b, chip.borderOpacity)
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
}
