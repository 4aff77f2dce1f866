import QtQuick
import QtQuick.Controls as Controls
import QtQuick.Layouts
import Quenlark.Theme
import Quenlark.Surfaces
import Quenlark.Controls
import Quenlark.Hosted
import Quenlark.Controls as Shared

// The issue list's header: the create form while it is open, over the
// empty state. A file of its own: the list binds its components to its
// file, and Qt 6.4's ListView makes no header of a bound component.
Column {
    id: header
    readonly property IssueList list: ListView.view as IssueList
    readonly property IssuesViewModel viewModel: list ? list.viewModel : null
    width: header.list ? header.list.width : 0
    IssueCreateForm {
        width: parent.width
        visible: header.viewModel !== null && header.viewModel.showCreate
        viewModel: header.viewModel
    }
    Item {
        width: parent.width
        height: 200
        visible: header.viewModel !== null && header.viewModel.showEmptyState
        Column {
            objectName: "issues.emptyState"
            anchors.centerIn: parent
            spacing: 8
            SymbolIcon {
                anchors.horizontalCenter: parent.horizontalCenter
                width: 24
                height: 24
                name: "tray"
                color: Theme.textTertiary
            }
            Text { text: "No issues found"; color: Theme.textTertiary; font.pixelSize: 12 }
        }
    }
}
