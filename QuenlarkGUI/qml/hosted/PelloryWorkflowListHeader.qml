import QtQuick
import Quenlark.Controls as Shared
import QtQuick.Controls as Controls
import QtQuick.Layouts
import Quenlark.Theme
import Quenlark.Hosted

// The hosted workflows list's header: the empty state. A file of its own:
// the list binds its components to its file, and Qt 6.4's ListView makes
// no header of a bound component.
Item {
    id: header
    readonly property PelloryWorkflowList list: ListView.view as PelloryWorkflowList
    readonly property PelloryWorkflowsViewModel viewModel: list ? list.viewModel : null
    width: header.list ? header.list.width : 0
    height: header.viewModel !== null && header.viewModel.showEmptyState ? 200 : 0
    Column {
        objectName: "pelloryWorkflows.emptyState"
        anchors.centerIn: parent
        visible: header.viewModel !== null && header.viewModel.showEmptyState
        spacing: 8
        SymbolIcon {
            anchors.horizontalCenter: parent.horizontalCenter
            width: 24
            height: 24
            name: "point.3.filled.connected.trianglepath.dotted"
            color: Theme.textTertiary
        }
        Text { text: "No Quenlark workflows found."; color: Theme.textTertiary; font.pixelSize: 12 }
    }
}
