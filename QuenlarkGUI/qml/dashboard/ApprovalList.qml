pragma ComponentBehavior: Bound

import QtQuick
import QtQuick.Controls as Controls
import Quenlark.Dashboard

// The approvals list: pending gates or recent decisions, one row each, the
// empty text on top. Up, Down, Page Up, Page Down, Home and End move the
// selection as every list does; Return and Enter emit activated() (the
// screen moves on to the detail's actions).
ListView {
    id: approvalList
    required property ApprovalsViewModel viewModel
    signal activated()

    objectName: approvalList.viewModel.showHistory ? "approvals.historyList" : "approvals.pendingList"
    clip: true
    focus: true
    activeFocusOnTab: true
    boundsBehavior: Flickable.StopAtBounds
    model: approvalList.viewModel.rows
    currentIndex: approvalList.viewModel.selectedRow
    highlightFollowsCurrentItem: false
    onCurrentIndexChanged: if (currentIndex >= 0) positionViewAtIndex(currentIndex, ListView.Contain)
    Controls.ScrollBar.vertical: Controls.ScrollBar { policy: Controls.ScrollBar.AsNeeded }
    // Up, Down, Page Up, Page Down, Home and End: the shared list keys.
    Keys.onPressed: event => { if (approvalList.viewModel.moveSelection(event.key, event.modifiers)) event.accepted = true }
    Keys.onReturnPressed: approvalList.activated()
    Keys.onEnterPressed: approvalList.activated()

    delegate: ApprovalListRow {
        id: approvalRow
        required property string approvalId
        width: ListView.view.width
        listFocused: approvalList.activeFocus
        onClicked: {
            approvalList.viewModel.select(approvalRow.approvalId)
            approvalList.forceActiveFocus()
        }
    }

    // Parented to the list: a component made in script is otherwise the
    // garbage collector's to take while the list still makes items of it.
    header: Qt.createComponent("ApprovalListHeader.qml", Component.PreferSynchronous, approvalList)
}
