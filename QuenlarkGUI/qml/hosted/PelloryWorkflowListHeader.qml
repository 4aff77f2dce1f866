import QtQuick
import Quenlark.Controls as Shared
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
    Shared.EmptyState {
        objectName: "pelloryWorkflows.emptyState"
        anchors.fill: parent
        visible: header.viewModel !== null && header.viewModel.showEmptyState
        symbol: "point.3.filled.connected.trianglepath.dotted"
        message: "No Quenlark workflows found."
    }
}
