import QtQuick
import QtQuick.Controls
import Quenlark.Theme

// A rounded search field bound to a text property of the model.
TextField {
    implicitHeight: 26
    font.pixelSize: 12
    color: Theme.textPrimary
    placeholderTextColor: Theme.textTertiary
    selectByMouse: true
    background: Rectangle {
        radius: 6
        color: Theme.inputBackground
        border.color: parent.activeFocus ? Theme.accent : Theme.border
    }
}
