import QtQuick
import QtQuick.Controls as Controls
import Quenlark.Theme

// A one-line text field of the hosted screens: 12-point text on the input
// fill with a hairline outline, 30 points high.
Controls.TextField {
    id: field
    implicitHeight: 30
    leftPadding: 10
    rightPadding: 10
    font.pixelSize: 12
    color: Theme.textPrimary
    placeholderTextColor: Theme.textTertiary
    selectByMouse: true
    background: Rectangle {
        radius: 6
        color: Theme.inputBackground
        border.width: 1
        border.color: field.activeFocus ? Qt.rgba(76 / 255, 141 / 255, 1, 0.5) : Theme.border
    }
}
