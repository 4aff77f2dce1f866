import QtQuick
import Quenlark.Controls as Shared
import QtQuick.Controls as Controls
import Quenlark.Theme
import Quenlark.Vcs

// The change list's header: the empty state once a load found no change. A
// file of its own: the list binds its components to its file, and Qt 6.4's
// ListView makes no header of a bound component.
Item {
    id: header
    readonly property ChangeList list: ListView.view as ChangeList
    width: header.list ? header.list.width : 0
    height: emptyState.visible ? 200 : 0
    Column {
        id: emptyState
        objectName: "changes.emptyState"
        anchors.centerIn: parent
        visible: header.list !== null && header.list.viewModel.showEmptyState
        spacing: 8
        SymbolIcon {
            anchors.horizontalCenter: parent.horizontalCenter
            width: 24
            height: 24
            name: "point.3.connected.trianglepath.dotted"
            color: Theme.textTertiary
        }
        Text {
            text: "No recent changes found."
            color: Theme.textTertiary
            font.pixelSize: 12
        }
    }
}
