import QtQuick
import Quenlark.Controls as Shared

// The approvals list's header: the empty text while there is nothing to
// decide. A file of its own: the list binds its components to its file, and
// Qt 6.4's ListView makes no header of a bound component.
Shared.EmptyState {
    id: header
    readonly property ApprovalList list: ListView.view as ApprovalList
    width: list ? list.width : 0
    height: visible ? Math.max(200, implicitHeight) : 0
    visible: list !== null && list.viewModel.emptyMessage !== ""
    message: list ? list.viewModel.emptyMessage : ""
    symbol: "checkmark.shield"
}
