import QtQuick
import Quenlark.Theme

// A plain text button in the accent colour ("[expand]", "[collapse]").
Text {
    id: button

    property string label: ""
    property string accessibleName: label
    signal activated()

    text: label
    textFormat: Text.PlainText
    font.family: Theme.monospaceFamily
    font.pixelSize: 10
    color: Theme.accent
    activeFocusOnTab: true
    Accessible.role: Accessible.Button
    Accessible.name: accessibleName
    Accessible.onPressAction: activated()
    Keys.onReturnPressed: activated()
    Keys.onSpacePressed: activated()

    MouseArea {
        anchors.fill: parent
        cursorShape: Qt.PointingHandCursor
        onClicked: button.activated()
    }
}
