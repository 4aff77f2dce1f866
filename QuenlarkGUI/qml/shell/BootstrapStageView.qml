import QtQuick
import Quenlark.Theme
import QtQuick.Controls

// The start-up screen of a main window while the engine connection is
// checked.
Rectangle {
    objectName: "bootstrap.stage"
    color: Theme.base

    Column {
        anchors.centerIn: parent
        spacing: 12
        BusyIndicator {
            anchors.horizontalCenter: parent.horizontalCenter
            running: parent.visible
            scale: 1.5
            palette.dark: Qt.rgba(1, 1, 1, 0.6)
        }
        Label {
            anchors.horizontalCenter: parent.horizontalCenter
            text: "Connecting to Quenlark..."
            color: Qt.rgba(1, 1, 1, 0.45)
            font.pixelSize: 14
        }
    }
}
