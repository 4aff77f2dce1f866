import QtQuick
import QtQuick.Controls
import Quenlark.Theme

// A small switch with its label, in the theme's colours.
Switch {
    id: control

    font.pixelSize: 11
    padding: 0
    spacing: 6

    indicator: Rectangle {
        x: control.leftPadding
        anchors.verticalCenter: parent.verticalCenter
        implicitWidth: 24
        implicitHeight: 14
        radius: 7
        color: control.checked ? Theme.accent : Theme.pillFill
        border.width: 1
        border.color: control.checked ? Theme.accent : Theme.pillBorder

        Rectangle {
            x: control.checked ? parent.width - width - 2 : 2
            anchors.verticalCenter: parent.verticalCenter
            width: 10
            height: 10
            radius: 5
            color: control.checked ? "white" : Theme.textSecondary
        }
    }

    contentItem: Text {
        leftPadding: control.indicator.width + control.spacing
        verticalAlignment: Text.AlignVCenter
        text: control.text
        font: control.font
        color: control.checked ? Theme.textPrimary : Theme.textSecondary
    }
}
