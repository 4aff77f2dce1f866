import QtQuick
import Quenlark.Theme
import Quenlark.Controls as Shared

// A small upper-case tag on its own colour at 15 %.
Shared.PillBackground {
    id: badge
    property string text
    property string colorName: "textTertiary"
    property real fontSize: 9

    readonly property color tint: Theme[colorName] || Theme.textTertiary
    implicitWidth: label.implicitWidth + 12
    implicitHeight: label.implicitHeight + 4
    cornerRadius: 4
    fill: Qt.rgba(tint.r, tint.g, tint.b, 0.15)
    borderColor: "transparent"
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
