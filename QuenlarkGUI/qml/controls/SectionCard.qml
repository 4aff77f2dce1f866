import QtQuick
import Quenlark.Theme

// A titled panel on the surface with a thin border; its children are the content.
Rectangle {
    id: section
    property string title
    default property alias content: body.data

    implicitHeight: column.implicitHeight
    radius: 10
    color: Theme.surface2
    border.width: 1
    border.color: Theme.border

    Column {
        id: column
        width: parent.width
        spacing: 0
        Text {
            width: parent.width
            leftPadding: 16
            rightPadding: 16
            topPadding: 14
            bottomPadding: 8
            text: section.title
            color: Theme.textSecondary
            font.pixelSize: 12
            font.bold: true
            textFormat: Text.PlainText
        }
        Item {
            width: parent.width
            implicitHeight: body.childrenRect.height + 12
            Column {
                id: body
                x: 16
                width: parent.width - 32
                spacing: 0
            }
        }
    }
}
