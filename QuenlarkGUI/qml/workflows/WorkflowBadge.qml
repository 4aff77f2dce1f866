import QtQuick
import Quenlark.Theme

// A small upper-case tag on its own colour at 15 %.
Rectangle {
    id: badge
    property string text
    property string colorName: "textTertiary"
    property real fontSize: 9

    readonly property color tint: Theme[colorName] || Theme.textTertiary
    implicitWidth: label.implicitWidth + 12
    implicitHeight: label.implicitHeight + 4
    radius: 4
    color: Qt.rgba(tint.r, tint.g, tint.b, 0.15)
    Text {
        id: label
        anchors.centerIn: parent
        text: badge.text
        color: badge.tint
        font.pixelSize: badge.fontSize
        font.bold: true
        textFormat: Text.PlainText
    }
}
