import QtQuick
import Quenlark.Theme

// A modal sheet over its screen: dims the screen and holds its content in a
// centred panel of at least the given size (smaller only when the window
// is). Escape or a click outside dismisses.
Item {
    id: frame
    property int sheetWidth: 560
    property int sheetHeight: 420
    default property alias content: panel.data
    signal dismissed

    anchors.fill: parent
    z: 40
    onVisibleChanged: if (visible) panel.forceActiveFocus()

    Rectangle {
        anchors.fill: parent
        color: Qt.rgba(0, 0, 0, 0.5)
        MouseArea {
            anchors.fill: parent
            onClicked: frame.dismissed()
        }
    }
    Rectangle {
        id: panel
        anchors.centerIn: parent
        width: Math.min(frame.width - 24, Math.max(frame.sheetWidth, frame.width * 0.7))
        height: Math.min(frame.height - 24, Math.max(frame.sheetHeight, frame.height * 0.7))
        radius: 10
        clip: true
        color: Theme.surface1
        border.width: 1
        border.color: Theme.border
        focus: true
        Keys.onEscapePressed: frame.dismissed()
        MouseArea { anchors.fill: parent; z: -1 }
    }
}
