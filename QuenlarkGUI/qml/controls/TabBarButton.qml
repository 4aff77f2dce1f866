import QtQuick
import QtQuick.Controls as Controls
import Quenlark.Theme

// A text tab: accent and an underline while active, a hover fill otherwise
// (`hoverHighlight` false: none), and a count `badge` after the label when
// it has one. The label is centred in the height the tab is given. Return
// opens a focused tab as Space does, and says so (`openedByReturn`: a tab
// whose content is an editor hands it the keyboard then).
Controls.AbstractButton {
    id: tab
    signal openedByReturn
    property string label
    property bool isActive: false
    property string badge
    property bool hoverHighlight: true
    readonly property bool isHovered: hovered && hoverHighlight

    hoverEnabled: true
    focusPolicy: Qt.TabFocus
    leftPadding: 16
    rightPadding: 16
    topPadding: 10
    bottomPadding: 10
    Keys.onReturnPressed: { tab.clicked(); tab.openedByReturn() }
    Keys.onEnterPressed: { tab.clicked(); tab.openedByReturn() }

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
    contentItem: Row {
        spacing: 4
        Text {
            anchors.verticalCenter: parent.verticalCenter
            text: tab.label
            color: tab.isActive ? Theme.accent : (tab.isHovered ? Theme.textPrimary : Theme.textSecondary)
            font.pixelSize: 12
            font.weight: tab.isActive ? Font.DemiBold : Font.Normal
            textFormat: Text.PlainText
        }
        Text {
            anchors.verticalCenter: parent.verticalCenter
            visible: tab.badge !== ""
            leftPadding: 5
            rightPadding: 5
            topPadding: 1
            bottomPadding: 1
            text: tab.badge
            color: Theme.textTertiary
            font.pixelSize: 9
            font.bold: true
            Rectangle {
                anchors.fill: parent
                z: -1
                radius: 8
                color: Theme.pillFill
                border.width: 1
                border.color: Theme.pillBorder
            }
        }
    }
}
