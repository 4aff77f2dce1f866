import QtQuick
import Quenlark.Theme

// The background of a sidebar row: the selection fill when `isSelected`,
// else the hover fill while the pointer is over the row, else `defaultFill`.
// Selection wins over hover.
Rectangle {
    id: background
    property bool isSelected: false
    property real cornerRadius: 6
    property color defaultFill: "transparent"
    readonly property bool isHovered: hover.hovered

    radius: cornerRadius
    color: isSelected ? Theme.rowSelected : (isHovered ? Theme.rowHover : defaultFill)
    HoverHandler { id: hover }
}
