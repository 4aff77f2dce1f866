import QtQuick
import Quenlark.Theme

// A small tag: the text (callers upper-case it) in a colour on the same colour at low opacity.
Rectangle {
    property alias text: label.text
    property color tint: Theme.accent
    property int pixelSize: 9
    property real fill: 0.14
    property int horizontalPadding: 5
    property int verticalPadding: 2
    implicitWidth: label.implicitWidth + 2 * horizontalPadding
    implicitHeight: label.implicitHeight + 2 * verticalPadding
    radius: 4
    color: LevelColors.withAlpha(tint, fill)
    Text {
        id: label
        anchors.centerIn: parent
        color: parent.tint
        font.family: Theme.monospaceFamily
        font.pixelSize: parent.pixelSize
        font.bold: true
    }
}
