import QtQuick
import Quenlark.Theme

// A small capsule for the header: the text in its colour on that colour at 12 %.
Item {
    id: indicator
    property string text
    property color color: Theme.accent

    implicitWidth: label.implicitWidth + 16
    implicitHeight: label.implicitHeight + 8

    Rectangle {
        anchors.fill: parent
        radius: height / 2
        color: Qt.rgba(indicator.color.r, indicator.color.g, indicator.color.b, 0.12)
    }
    Text {
        id: label
        anchors.centerIn: parent
        text: indicator.text
        color: indicator.color
        font.pixelSize: 10
        font.weight: Font.DemiBold
        textFormat: Text.PlainText
    }
}
