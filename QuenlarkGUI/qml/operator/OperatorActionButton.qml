import QtQuick
import QtQuick.Controls
import Quenlark.Theme

// One action button of the operator sidebar: its text on a faint fill with
// a thin outline, the full width it is given, 28 points high.
AbstractButton {
    id: button
    implicitHeight: 28
    focusPolicy: Qt.StrongFocus
    Keys.onReturnPressed: clicked()
    Keys.onEnterPressed: clicked()
    contentItem: Text {
        text: button.text
        color: Theme.textSecondary
        font.pixelSize: 11
        font.weight: Font.DemiBold
        horizontalAlignment: Text.AlignHCenter
        verticalAlignment: Text.AlignVCenter
        elide: Text.ElideRight
    }
    background: Rectangle {
        radius: 6
        color: button.down ? Qt.rgba(1, 1, 1, 0.10) : button.hovered ? Qt.rgba(1, 1, 1, 0.08) : Theme.inputBackground
        border.width: 1
        border.color: button.activeFocus ? Theme.accent : Theme.border
    }
}
