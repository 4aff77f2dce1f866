import QtQuick
import Quenlark.Shell
import Quenlark.Theme

// What the detail area shows for a destination whose screen is not part of
// the application yet: its icon and title.
Rectangle {
    id: root
    objectName: "detail.placeholder"
    color: Theme.surface1

    property string title
    property string icon

    Column {
        anchors.centerIn: parent
        spacing: 16

        Rectangle {
            anchors.horizontalCenter: parent.horizontalCenter
            width: 72
            height: 72
            radius: 18
            color: Theme.pillFill
            border.color: Theme.pillBorder
            SymbolIcon {
                anchors.centerIn: parent
                width: 32
                height: 32
                name: root.icon
                color: Theme.textSecondary
            }
        }
        Text {
            objectName: "detail.placeholder.title"
            anchors.horizontalCenter: parent.horizontalCenter
            text: root.title
            textFormat: Text.PlainText
            color: Theme.textPrimary
            font.pixelSize: 20
            font.weight: Font.DemiBold
        }
    }
}
