import QtQuick
import Quenlark.Theme

// A centred symbol over a short message, for a list with nothing to show.
Item {
    id: empty
    property string message
    property string symbol

    implicitHeight: Math.max(120, column.implicitHeight)
    Column {
        id: column
        anchors.centerIn: parent
        spacing: 8
        SymbolIcon {
            anchors.horizontalCenter: parent.horizontalCenter
            width: 24
            height: 24
            name: empty.symbol
            color: Theme.textTertiary
        }
        Text {
            anchors.horizontalCenter: parent.horizontalCenter
            text: empty.message
            color: Theme.textTertiary
            font.pixelSize: 12
            textFormat: Text.PlainText
        }
    }
}
