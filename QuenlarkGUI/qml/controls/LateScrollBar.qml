import QtQuick
import QtQuick.Controls

// The vertical scroll bar of a plain Flickable, in the controls' style, as
// `ScrollBar.vertical` would give it. A view of the first screen builds it
// by its address when the pointer first comes over the view or the view
// first scrolls (the bar shows only then), so that the first screen loads no
// controls' types.
ScrollBar {
    id: bar
    required property Flickable flickable
    property int barPolicy: ScrollBar.AsNeeded
    policy: barPolicy
    Component.onCompleted: flickable.ScrollBar.vertical = bar
}
