import QtQuick
import Quenlark.Theme

// One issue label: accent text on a faint accent pill. `compact` is the list
// row's size, otherwise the detail pane's.
Rectangle {
    id: pill
    property string text
    property bool compact: true

    implicitWidth: label.implicitWidth + (compact ? 8 : 12)
    implicitHeight: label.implicitHeight + (compact ? 2 : 4)
    radius: compact ? 3 : 4
    color: Qt.rgba(76 / 255, 141 / 255, 1, 0.12)
    Text {
        id: label
        anchors.centerIn: parent
        text: pill.text
        color: Theme.accent
        font.pixelSize: pill.compact ? 9 : 10
        font.weight: Font.Medium
        textFormat: Text.PlainText
    }
}
