import QtQuick
import Quenlark.Theme

// A sidebar section's title and, at its trailing side, its accessory.
Item {
    property alias text: label.text
    default property alias accessory: accessoryHolder.data
    width: parent ? parent.width : 0
    implicitHeight: 16 + titleRow.height + 6
    Item {
        id: titleRow
        x: 16
        y: 16
        width: parent.width - 32
        height: Math.max(Math.ceil(label.implicitHeight), accessoryHolder.height)
        Text {
            id: label
            height: Math.ceil(implicitHeight)
            y: Math.round((parent.height - height) / 2)
            textFormat: Text.PlainText
            color: Theme.textTertiary
            font.pixelSize: 11
            font.weight: Font.DemiBold
        }
        Item {
            id: accessoryHolder
            anchors.right: parent.right
            y: Math.round((parent.height - height) / 2)
            width: childrenRect.width
            height: childrenRect.height
        }
    }
}
