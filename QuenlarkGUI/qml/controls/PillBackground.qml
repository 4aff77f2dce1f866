import QtQuick
import Quenlark.Theme

// The background of pills, chips and badges: `fill` inside a rounded
// rectangle stroked 1 point in `borderColor`. No hover.
Rectangle {
    property color fill: Theme.pillFill
    property color borderColor: Theme.pillBorder
    property real cornerRadius: 4

    radius: cornerRadius
    color: fill
    border.width: 1
    border.color: borderColor
}
