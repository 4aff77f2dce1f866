import QtQuick
import Quenlark.Theme

// A statistic tile: icon, value and title on the surface, with the card
// hover (accent outline and the 1.01 lift) while the pointer is over it.
Item {
    id: card
    property string title
    property string value
    property string icon
    property color color: Theme.accent
    readonly property bool isHovered: hover.isHovered

    objectName: "dashboard.stat." + title.replace(/ /g, "")
    implicitWidth: content.implicitWidth + 28
    implicitHeight: content.implicitHeight + 28

    Rectangle {
        anchors.fill: parent
        radius: 10
        color: Theme.surface2
    }
    CardHover {
        id: hover
        cornerRadius: 10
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
