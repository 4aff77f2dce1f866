import QtQuick
import Quenlark.Theme

// A centred symbol over one or two lines, for a pane with nothing to show.
Item {
    id: state
    property string symbol
    property real symbolSize: 28
    property string message
    property real messageSize: 13
    property string detail

    implicitHeight: Math.max(200, column.implicitHeight)
    Column {
        id: column
        anchors.centerIn: parent
        spacing: 8
        SymbolIcon {
            anchors.horizontalCenter: parent.horizontalCenter
            width: state.symbolSize
            height: state.symbolSize
            name: state.symbol
            color: Theme.textTertiary
        }
        Text {
            anchors.horizontalCenter: parent.horizontalCenter
            text: state.message
            color: Theme.textTertiary
            font.pixelSize: state.messageSize
            textFormat: Text.PlainText
        }
        Text {
            anchors.horizontalCenter: parent.horizontalCenter
            visible: state.detail !== ""
            text: state.detail
            color: Theme.textTertiary
            font.pixelSize: 11
            textFormat: Text.PlainText
        }
    }
}
