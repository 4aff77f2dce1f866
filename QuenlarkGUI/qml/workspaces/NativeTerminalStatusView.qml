import QtQuick
import QtQuick.Layouts
import Quenlark.Theme

// Shown instead of a daemon-backed terminal that cannot be attached yet (or
// at all): a terminal symbol, a title and a message. No buttons.
Rectangle {
    id: root
    objectName: "terminal.native.status"
    color: Theme.base

    property string title
    property string message

    Accessible.role: Accessible.StaticText
    Accessible.name: root.title

    ColumnLayout {
        anchors.centerIn: parent
        width: Math.min(parent.width - 32, 360)
        spacing: 10

        SymbolIcon {
            Layout.alignment: Qt.AlignHCenter
            Layout.preferredWidth: 28
            Layout.preferredHeight: 28
            name: "terminal"
            color: Qt.rgba(1, 1, 1, 0.45)
        }
        Text {
            objectName: "terminal.native.status.title"
            Layout.alignment: Qt.AlignHCenter
            text: root.title
            textFormat: Text.PlainText
            color: Qt.rgba(1, 1, 1, 0.6)
            font.pixelSize: 14
            font.weight: Font.Medium
        }
        Text {
            objectName: "terminal.native.status.message"
            Layout.fillWidth: true
            Layout.maximumWidth: 360
            text: root.message
            textFormat: Text.PlainText
            horizontalAlignment: Text.AlignHCenter
            wrapMode: Text.Wrap
            color: Qt.rgba(1, 1, 1, 0.45)
            font.pixelSize: 12
        }
    }
}
