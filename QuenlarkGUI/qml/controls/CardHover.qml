import QtQuick
import Quenlark.Theme

// The hover of a clickable card, put inside the card as a child: a 1-point
// outline in the accent at 25 % while the pointer is over the card (the
// border colour otherwise) and the card scaled to 1.01 about its centre,
// both easing out over 0.15 s.
Item {
    id: modifier
    property real cornerRadius: 8
    readonly property bool isHovered: hover.hovered
    readonly property Item card: parent
    property real lift: isHovered ? 1.01 : 1

    anchors.fill: parent
    z: 1
    Behavior on lift { NumberAnimation { duration: 150; easing.type: Easing.OutCubic } }

    HoverHandler { id: hover }
    Binding {
        when: modifier.card !== null
        target: modifier.card
        property: "scale"
        value: modifier.lift
    }
    Rectangle {
        anchors.fill: parent
        radius: modifier.cornerRadius
        color: "transparent"
        border.width: 1
        border.color: modifier.isHovered ? Qt.rgba(Theme.accent.r, Theme.accent.g, Theme.accent.b, 0.25) : Theme.border
        Behavior on border.color { ColorAnimation { duration: 150; easing.type: Easing.OutCubic } }
    }
}
