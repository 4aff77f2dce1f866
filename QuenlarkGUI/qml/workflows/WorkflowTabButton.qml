import QtQuick
import QtQuick.Controls as Controls
import Quenlark.Theme

// One detail tab: its title, a count badge, and the accent underline while
// it is the tab shown.
Controls.AbstractButton {
    id: tab
    property string title
    property string badge
    property bool current: false

    focusPolicy: Qt.TabFocus
    implicitWidth: label.implicitWidth + 28
    implicitHeight: label.implicitHeight + 16
    Keys.onReturnPressed: clicked()
    Keys.onEnterPressed: clicked()

    contentItem: Item {
        Row {
            id: label
            anchors.centerIn: parent
            spacing: 4
            Text {
                anchors.verticalCenter: parent.verticalCenter
                text: tab.title
                color: tab.current ? Theme.accent : Theme.textSecondary
                font.pixelSize: 12
                font.weight: tab.current ? Font.DemiBold : Font.Normal
                font.underline: tab.visualFocus
            }
            Rectangle {
                anchors.verticalCenter: parent.verticalCenter
                visible: tab.badge !== ""
                width: count.implicitWidth + 10
                height: count.implicitHeight + 2
                radius: 8
                color: Theme.pillFill
                border.width: 1
                border.color: Theme.pillBorder
                Text {
                    id: count
                    anchors.centerIn: parent
                    text: tab.badge
                    color: Theme.textTertiary
                    font.pixelSize: 9
                    font.bold: true
                }
            }
        }
    }
    background: Item {
        Rectangle {
            anchors.left: parent.left
            anchors.right: parent.right
            anchors.bottom: parent.bottom
            height: 2
            visible: tab.current
            color: Theme.accent
        }
    }
}
