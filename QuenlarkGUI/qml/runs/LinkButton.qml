import QtQuick
import QtQuick.Controls
import Quenlark.Theme

// A plain text button in the accent colour ("Retry", "Load Nodes").
AbstractButton {
    id: link
    property int pixelSize: 11
    property bool bold: false
    implicitWidth: label.implicitWidth
    implicitHeight: label.implicitHeight + 4
    hoverEnabled: true
    focusPolicy: Qt.TabFocus
    contentItem: Text {
        id: label
        text: link.text
        color: Theme.accent
        opacity: link.hovered ? 0.8 : 1
        font.pixelSize: link.pixelSize
        font.weight: link.bold ? Font.Bold : Font.Medium
        verticalAlignment: Text.AlignVCenter
    }
    Keys.onReturnPressed: clicked()
}
