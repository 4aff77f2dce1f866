import QtQuick
import QtQuick.Controls as Controls
import Quenlark.Theme

// The shape every dashboard summary row shares: a symbol, a one-line title
// over a line of details, a flexible gap and an optional trailing item, with a
// rounded hover fill. `details` and `trailing` take the row's own items.
Controls.AbstractButton {
    id: frame
    property string symbol
    property color iconColor: Theme.accent
    property int iconSize: 12
    property int iconFrame: 18
    property string title
    default property alias details: detailLine.data
    property alias trailing: trailingSlot.data

    hoverEnabled: true
    focusPolicy: Qt.NoFocus
    implicitHeight: Math.max(texts.implicitHeight, trailingSlot.implicitHeight, iconSize) + 16
    background: RowHover { cornerRadius: 6 }
    contentItem: Item { // qmllint disable deferred-property-id
        Item {
            id: iconBox
            anchors.verticalCenter: parent.verticalCenter
            width: frame.iconFrame > 0 ? frame.iconFrame : frame.iconSize
            height: frame.iconSize
            SymbolIcon {
                anchors.centerIn: parent
                width: frame.iconSize
                height: frame.iconSize
                name: frame.symbol
                color: frame.iconColor
            }
        }
        Column {
            id: texts
            anchors.verticalCenter: parent.verticalCenter
            x: iconBox.width + 12
            width: parent.width - x - (trailingSlot.implicitWidth > 0 ? trailingSlot.implicitWidth + 12 : 0)
            spacing: 2
            Text {
                width: parent.width
                text: frame.title
                color: Theme.textPrimary
                font.pixelSize: 12
                font.weight: Font.Medium
                elide: Text.ElideRight
                maximumLineCount: 1
                textFormat: Text.PlainText
            }
            Row {
                id: detailLine
                width: parent.width
                spacing: 8
                visible: children.length > 0
            }
        }
        Row {
            id: trailingSlot
            anchors.right: parent.right
            anchors.verticalCenter: parent.verticalCenter
            spacing: 8
        }
    }
}
