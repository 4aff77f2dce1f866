import QtQuick
import QtQuick.Layouts
import Quenlark.Theme

// The first row of a card: its symbol, title and description, then the
// card's control at the trailing edge.
RowLayout {
    id: row
    property string symbol
    property color symbolColor: Theme.accent
    property string title
    property string description
    default property alias control: slot.data
    width: parent ? parent.width : 0
    spacing: 12

    Item {
        Layout.preferredWidth: 28
        Layout.preferredHeight: 22
        SymbolIcon {
            anchors.centerIn: parent
            width: 18
            height: 18
            name: row.symbol
            color: row.symbolColor
        }
    }
    Column {
        Layout.fillWidth: true
        spacing: 4
        Text {
            width: parent.width
            text: row.title
            color: Theme.textPrimary
            font.pixelSize: 13
            font.weight: Font.DemiBold
            wrapMode: Text.Wrap
        }
        Text {
            width: parent.width
            text: row.description
            color: Theme.textSecondary
            font.pixelSize: 11
            wrapMode: Text.Wrap
        }
    }
    Item {
        id: slot
        Layout.preferredWidth: childrenRect.width
        Layout.preferredHeight: childrenRect.height
    }
}
