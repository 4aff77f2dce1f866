import QtQuick
import Quenlark.Theme

// A statistic tile: icon, value and title on the surface, lifted while the
// pointer is over it (scale, a border and a faint shadow in its colour).
Item {
    id: card
    property string title
    property string value
    property string icon
    property color color: Theme.accent
    readonly property bool isHovered: hover.hovered

    objectName: "dashboard.stat." + title.replace(/ /g, "")
    implicitWidth: content.implicitWidth + 28
    implicitHeight: content.implicitHeight + 28
    scale: isHovered ? 1.02 : 1.0
    Behavior on scale { NumberAnimation { duration: 150; easing.type: Easing.OutQuad } }

    HoverHandler { id: hover }

    Rectangle {
        x: 0
        y: 2
        width: parent.width
        height: parent.height
        radius: 10
        color: card.isHovered ? Qt.rgba(card.color.r, card.color.g, card.color.b, 0.1) : "transparent"
        Behavior on color { ColorAnimation { duration: 150; easing.type: Easing.OutQuad } }
    }
    Rectangle {
        anchors.fill: parent
        radius: 10
        color: Theme.surface2
        border.width: 1
        border.color: card.isHovered ? Qt.rgba(card.color.r, card.color.g, card.color.b, 0.35) : Theme.border
        Behavior on border.color { ColorAnimation { duration: 150; easing.type: Easing.OutQuad } }
    }
    Column {
        id: content
        anchors.fill: parent
        anchors.margins: 14
        spacing: 8
        SymbolIcon {
            width: 14
            height: 14
            name: card.icon
            color: card.color
        }
        Text {
            width: parent.width
            text: card.value
            color: Theme.textPrimary
            font.family: Theme.monospaceFamily
            font.pixelSize: 24
            font.bold: true
            elide: Text.ElideRight
            textFormat: Text.PlainText
        }
        Text {
            width: parent.width
            text: card.title
            color: Theme.textSecondary
            font.pixelSize: 11
            elide: Text.ElideRight
            textFormat: Text.PlainText
        }
    }
}
