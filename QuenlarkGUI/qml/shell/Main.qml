import QtQuick
import QtQuick.Controls

// The application window. Until the shell's main window lands it shows the
// screen background with the product name.
ApplicationWindow {
    id: window
    objectName: "app.window"
    width: 1200
    height: 780
    visible: true
    title: "Quenlark"
    color: Theme.windowBackground

    property string workspacePath: ""

    Rectangle {
        objectName: "app.root"
        anchors.fill: parent
        anchors.margins: 8
        radius: 10
        color: Theme.screenBackground
        border.color: Theme.hairline

        Column {
            anchors.centerIn: parent
            spacing: 6
            Text {
                anchors.horizontalCenter: parent.horizontalCenter
                text: "Quenlark"
                color: Theme.primaryText
                font.pixelSize: 28
                font.weight: Font.DemiBold
            }
            Text {
                objectName: "app.workspacePath"
                anchors.horizontalCenter: parent.horizontalCenter
                text: window.workspacePath
                color: Theme.secondaryText
                font.pixelSize: 13
            }
        }
    }
}
