import QtQuick
import QtQuick.Controls
import Quenlark.Theme

// A plain text button of a banner: its title in the given colour and weight,
// a pointing hand on hover, Space or Return while focused.
AbstractButton {
    id: button
    property color tint: Theme.accent
    property int pixelSize: 11
    property int weight: Font.DemiBold

    implicitWidth: label.implicitWidth + 8
    implicitHeight: label.implicitHeight + 4
    activeFocusOnTab: true
    Accessible.name: text
    HoverHandler { cursorShape: button.enabled ? Qt.PointingHandCursor : Qt.ArrowCursor }
    Keys.onReturnPressed: if (enabled) clicked()
    contentItem: Text {
        id: label
        text: button.text
        color: button.tint
        opacity: button.enabled ? (button.hovered ? 0.85 : 1) : 0.4
        font.pixelSize: button.pixelSize
        font.weight: button.weight
        horizontalAlignment: Text.AlignHCenter
        verticalAlignment: Text.AlignVCenter
    }
    background: Rectangle {
        color: "transparent"
        radius: 3
        border.width: button.activeFocus ? 1 : 0
        border.color: Theme.accent
    }
}
