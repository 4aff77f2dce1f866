import QtQuick

// The start-up screen of a main window while the engine connection is
// checked. Plain Qt Quick: the window shows it in its first frame, before the
// application library and its types have loaded.
Rectangle {
    objectName: "bootstrap.stage"
    // The theme's base colour (Theme.base; a test keeps the two equal).
    color: "#0C0E16"

    Column {
        anchors.centerIn: parent
        spacing: 12
        BusyDots {
            anchors.horizontalCenter: parent.horizontalCenter
            running: parent.visible
            scale: 1.5
        }
        Text {
            anchors.horizontalCenter: parent.horizontalCenter
            text: "Connecting to Quenlark..."
            color: Qt.rgba(1, 1, 1, 0.45)
            font.pixelSize: 14
        }
    }
}
