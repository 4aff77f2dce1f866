import QtQuick
import Quenlark.Theme

// One row's frame: the current row's fill under the row, and the divider
// after it; the row is its child. A file of its own, so that the list can
// name the type of its current item.
Item {
    id: entry
    required property int index
    required property var fields
    required property string rowId
    required property bool divider
    readonly property bool current: ListView.isCurrentItem && ListView.view.activeFocus
    default property alias row: holder.data

    // Clear of the scroll bar while the list scrolls in its own height.
    width: ListView.view.width - (ListView.view.interactive ? 12 : 0)
    height: holder.implicitHeight + (divider ? 1 : 0)

    Rectangle {
        width: parent.width
        height: holder.implicitHeight
        radius: 6
        color: entry.current ? Theme.rowSelected : "transparent"
    }
    Item {
        id: holder
        width: parent.width
        implicitHeight: children.length > 0 ? children[0].implicitHeight : 0
    }
    Rectangle {
        anchors.bottom: parent.bottom
        width: parent.width
        height: 1
        color: Theme.border
        visible: entry.divider
    }
}
