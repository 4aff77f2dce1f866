import QtQuick
import Quenlark.Theme

// A titled section of the debug panel: the title in small capitals over its content.
Column {
    id: section
    property string title
    default property alias content: body.data
    spacing: 8
    width: parent ? parent.width : 0

    Text {
        text: section.title.toUpperCase()
        color: Theme.textTertiary
        font.pixelSize: 10
        font.bold: true
    }
    Column {
        id: body
        width: section.width
        spacing: 8
    }
}
