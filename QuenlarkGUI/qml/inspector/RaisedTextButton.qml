import QtQuick
import Quenlark.Theme

// A text button on the raised surface (Retry, Use latest).
Rectangle {
    id: button

    property string label: ""
    signal activated()

    implicitWidth: text.implicitWidth + 20
    implicitHeight: text.implicitHeight + 12
    radius: 6
    color: Theme.surface2
    activeFocusOnTab: true
    border.width: activeFocus ? 1 : 0
    border.color: Theme.accent
    Accessible.role: Accessible.Button
    Accessible.name: label
    Accessible.onPressAction: activated()
    Keys.onReturnPressed: activated()
    Keys.onSpacePressed: activated()

    Text {
        id: text
        anchors.centerIn: parent
        text: button.label
        font.pixelSize: 11
        color: Theme.textPrimary
    }
    MouseArea {
        anchors.fill: parent
        cursorShape: Qt.PointingHandCursor
        onClicked: button.activated()
    }
}
