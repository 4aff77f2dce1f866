import QtQuick
import QtQuick.Controls as Controls
import Quenlark.Theme

// A text tab: accent and an underline while active, a hover fill otherwise.
Controls.AbstractButton {
    id: tab
    property string label
    property bool isActive: false
    readonly property bool isHovered: hovered

    hoverEnabled: true
    focusPolicy: Qt.TabFocus
    leftPadding: 16
    rightPadding: 16
    topPadding: 10
    bottomPadding: 10

    background: Rectangle {
        color: tab.isHovered && !tab.isActive ? Theme.rowHover : "transparent"
        Behavior on color { ColorAnimation { duration: 150; easing.type: Easing.OutQuad } }
        Rectangle {
            anchors.left: parent.left
            anchors.right: parent.right
            anchors.bottom: parent.bottom
            height: 2
            color: tab.isActive ? Theme.accent : "transparent"
            Behavior on color { ColorAnimation { duration: 150; easing.type: Easing.OutQuad } }
        }
        Rectangle {
            anchors.fill: parent
            color: "transparent"
            border.width: 1
            border.color: Theme.accent
            visible: tab.visualFocus
        }
    }
    contentItem: Text {
        text: tab.label
        color: tab.isActive ? Theme.accent : (tab.isHovered ? Theme.textPrimary : Theme.textSecondary)
        font.pixelSize: 12
        font.weight: tab.isActive ? Font.DemiBold : Font.Normal
        textFormat: Text.PlainText
    }
}
