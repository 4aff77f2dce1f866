import QtQuick
import Quenlark.Theme

// A section card of the settings screen: a column on the card colour inside
// a rounded border.
Rectangle {
    id: card
    default property alias content: column.data
    property alias spacing: column.spacing
    width: parent ? parent.width : 0
    implicitHeight: column.implicitHeight + 32
    radius: 8
    color: Theme.surface2
    border.width: 1
    border.color: Theme.border

    Column {
        id: column
        x: 16
        y: 16
        width: card.width - 32
        spacing: 14
    }
}
