import QtQuick
import Quenlark.Theme
import QtQuick.Controls

// One surface of the toolbar's workspace title: its title, and its subtitle
// when there is one, on the panel fill while focused.
AbstractButton {
    id: chip
    objectName: "toolbar.workspace.chip." + surfaceId

    property string surfaceId
    property string title
    property string subtitle
    property bool isFocused: false
    signal select()

    onClicked: select()
    focusPolicy: Qt.NoFocus
    leftPadding: 8
    rightPadding: 8
    topPadding: 4
    bottomPadding: 4

    background: Rectangle {
        radius: 6
        color: chip.isFocused ? Theme.surface1 : "transparent"
    }
    contentItem: Row {
        spacing: 6
        Label {
            anchors.verticalCenter: parent.verticalCenter
            text: chip.title
            textFormat: Text.PlainText
            color: chip.isFocused ? Theme.textPrimary : Theme.textSecondary
            font.pixelSize: 12
            font.weight: Font.DemiBold
            maximumLineCount: 1
        }
        Label {
            anchors.verticalCenter: parent.verticalCenter
            visible: chip.subtitle !== ""
            text: chip.subtitle
            textFormat: Text.PlainText
            color: Theme.textTertiary
            font.pixelSize: 11
            elide: Text.ElideMiddle
            width: Math.min(implicitWidth, 240)
            maximumLineCount: 1
        }
    }
}
