import QtQuick
import QtQuick.Controls

// The vertical scroll bar of a plain Flickable, in the controls' style, as
// `ScrollBar.vertical` would give it. A view of the first screen builds it
// by its address at the view's first scroll or with the pointer near its
// trailing edge (the bar shows only then), so that the first screen loads no
// controls' types.
ScrollBar {
    id: bar
    required property Flickable flickable
    Component.onCompleted: flickable.ScrollBar.vertical = bar
}
