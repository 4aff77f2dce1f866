import QtQuick
import Quenlark.Theme
import Quenlark.Controls as Shared

// "Label: Value" on a pill.
Shared.PillBackground {
    id: tag
    property string label
    property string value

    implicitWidth: text.implicitWidth + 16
    implicitHeight: text.implicitHeight + 8
    cornerRadius: 5
    Text {
        id: text
        anchors.centerIn: parent
        text: tag.label + ": " + tag.value
        color: Theme.textTertiary
        font.pixelSize: 10
        font.weight: Font.Medium
    }
}
