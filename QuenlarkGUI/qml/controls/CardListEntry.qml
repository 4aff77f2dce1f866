import QtQuick
import Quenlark.Theme

// One row of a card list, the root of each kind of row: the rowId and
// divider roles, the current row's fill under the row and the divider after
// it. A row file adds a required property for each role it shows and puts
// its content inside. Clear of the scroll bar while the list scrolls in its
// own height.
Item {
    id: entry
    required property int index
    required property string rowId
    required property bool divider
    readonly property bool current: ListView.isCurrentItem && ListView.view !== null && ListView.view.activeFocus
    default property alias row: holder.data

    width: ListView.view ? ListView.view.width - (ListView.view.interactive ? 12 : 0) : implicitWidth
    implicitWidth: holder.children.length > 0 ? holder.children[0].implicitWidth : 0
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
