import QtQuick
import QtQuick.Controls as T
import Quenlark.Theme

// A plain text button in the accent colour ("Retry", "Load Nodes", the
// settings screen's links), grey when disabled and underlined while it has
// the keyboard; Return, Enter or Space presses it.
T.AbstractButton {
    id: link
    property int pixelSize: 11
    property bool bold: false
    property int weight: bold ? Font.Bold : Font.Medium
    implicitWidth: label.implicitWidth + leftPadding + rightPadding
    implicitHeight: label.implicitHeight + 4
    hoverEnabled: true
    focusPolicy: Qt.TabFocus
    Accessible.name: text
    contentItem: Text {
        id: label
        text: link.text
        color: link.enabled ? Theme.accent : Theme.textSecondary
        opacity: link.down ? 0.7 : (link.hovered ? 0.8 : 1)
        font.pixelSize: link.pixelSize
        font.weight: link.weight
        font.underline: link.visualFocus
        verticalAlignment: Text.AlignVCenter
    }
    background: Item {}
    Keys.onReturnPressed: clicked()
    Keys.onEnterPressed: clicked()
}
