import QtQuick
import QtQuick.Controls as Controls
import QtQuick.Layouts
import Quenlark.Theme
import Quenlark.Controls
import Quenlark.Hosted
import Quenlark.Controls as Shared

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
    Item {
        width: parent.width
        height: 200
        visible: header.viewModel !== null && header.viewModel.showEmptyState
        Column {
            objectName: "landings.emptyState"
            anchors.centerIn: parent
            spacing: 8
            SymbolIcon {
                anchors.horizontalCenter: parent.horizontalCenter
                width: 24
                height: 24
                name: "arrow.down.to.line"
                color: Theme.textTertiary
            }
            Text { text: "No landings found"; color: Theme.textTertiary; font.pixelSize: 12 }
        }
    }
}
