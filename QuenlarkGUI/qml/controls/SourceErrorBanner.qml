import QtQuick
import Quenlark.Theme

// The overview's note of the sources that failed to load.
Rectangle {
    id: banner
    property string message

    implicitHeight: text.implicitHeight + 16
    radius: 8
    color: Qt.rgba(Theme.warning.r, Theme.warning.g, Theme.warning.b, 0.10)

    Row {
        anchors.fill: parent
        anchors.leftMargin: 12
        anchors.rightMargin: 12
        anchors.topMargin: 8
        anchors.bottomMargin: 8
        spacing: 8
        SymbolIcon {
            anchors.verticalCenter: parent.verticalCenter
            width: 11
            height: 11
            name: "exclamationmark.triangle.fill"
            color: Theme.warning
        }
        Text {
            id: text
            width: parent.width - 19
            anchors.verticalCenter: parent.verticalCenter
            text: banner.message
            color: Theme.textSecondary
            font.pixelSize: 11
            wrapMode: Text.Wrap
            maximumLineCount: 2
            elide: Text.ElideRight
            textFormat: Text.PlainText
        }
    }
}
