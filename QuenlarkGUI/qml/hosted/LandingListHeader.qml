import QtQuick
import Quenlark.Controls as Shared
import Quenlark.Hosted

// The landing list's header: the create form while it is open, over the
// empty state. A file of its own: the list binds its components to its
// file, and Qt 6.4's ListView makes no header of a bound component.
Column {
    id: header
    readonly property LandingList list: ListView.view as LandingList
    readonly property LandingsViewModel viewModel: list ? list.viewModel : null
    width: header.list ? header.list.width : 0
    LandingCreateForm {
        width: parent.width
        visible: header.viewModel !== null && header.viewModel.showCreate
        viewModel: header.viewModel
    }
    Shared.EmptyState {
        objectName: "landings.emptyState"
        width: parent.width
        height: 200
        visible: header.viewModel !== null && header.viewModel.showEmptyState
        symbol: "arrow.down.to.line"
        message: "No landings found"
    }
}
