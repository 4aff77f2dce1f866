import QtQuick
import Quenlark.Theme

// The hover of a list row, put inside the row as its first child: the row
// fill in Theme.rowHover while the pointer is over the row (or while the row
// is `highlighted`, the keyboard's row of a list), clear otherwise, easing
// out over 0.12 s.
Rectangle {
    id: modifier
    property real cornerRadius: 6
    property bool highlighted: false
    readonly property bool isHovered: hover.hovered

    anchors.fill: parent
    z: -1
    radius: cornerRadius
    color: Theme.rowHover
    opacity: isHovered || highlighted ? 1 : 0
    Behavior on opacity { NumberAnimation { duration: 120; easing.type: Easing.OutCubic } }
    HoverHandler { id: hover }
}
