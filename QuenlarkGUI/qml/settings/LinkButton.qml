import QtQuick
import QtQuick.Controls
import Quenlark.Theme

// A plain text button of the settings screen in the accent colour (grey when
// disabled); Return or Space presses it.
AbstractButton {
    id: control
    property int pixelSize: 11
    property int weight: Font.DemiBold
    focusPolicy: Qt.StrongFocus
    padding: 2
    Accessible.name: text
    Keys.onReturnPressed: clicked()
    Keys.onEnterPressed: clicked()
    contentItem: Text {
        text: control.text
        color: control.enabled ? Theme.accent : Theme.textSecondary
        font.pixelSize: control.pixelSize
        font.weight: control.weight
        font.underline: control.activeFocus
        opacity: control.down ? 0.7 : 1
    }
    background: Item {}
}
