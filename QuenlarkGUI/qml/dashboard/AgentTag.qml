import QtQuick
import Quenlark.Theme

// "Label: Value" on a pill.
Rectangle {
    id: tag
    property string label
    property string value

    implicitWidth: text.implicitWidth + 16
    implicitHeight: text.implicitHeight + 8
    radius: 5
    color: Theme.pillFill
    border.width: 1
    border.color: Theme.pillBorder
    Text {
        id: text
        anchors.centerIn: parent
        text: tag.label + ": " + tag.value
        color: Theme.textTertiary
        font.pixelSize: 10
        font.weight: Font.Medium
    }
}
