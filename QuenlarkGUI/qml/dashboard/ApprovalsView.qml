pragma ComponentBehavior: Bound

import QtQuick
import QtQuick.Controls as Controls
import QtQuick.Layouts
import Quenlark.Theme
import Quenlark.Dashboard
import Quenlark.Controls as Shared

// The approvals screen: a header with the history toggle and refresh over the
// list column (pending gates or recent decisions) and the detail pane of the
// selected item; the error view replaces both columns. Everything shown comes
// from the view model; this file only lays it out.
Shared.ListDetailPage {
    id: root
    objectName: "approvals.root"

    required property ApprovalsViewModel viewModel

    Component.onCompleted: {
        viewModel.appear()
        approvalList.forceActiveFocus()
    }
    Component.onDestruction: viewModel.disappear()


    title: "Approvals"
    headerItems: [
        Controls.AbstractButton {
            id: historyToggle
            objectName: "approvals.historyToggle"
            Layout.preferredHeight: 28
            implicitWidth: toggleLabel.implicitWidth + 20
            focusPolicy: Qt.TabFocus
            hoverEnabled: true
            onClicked: root.viewModel.toggleHistory()
            Keys.onReturnPressed: root.viewModel.toggleHistory()
            background: Rectangle {
                radius: 6
                color: historyToggle.hovered ? Qt.rgba(1, 1, 1, 0.10) : Theme.pillFill
                border.width: historyToggle.visualFocus ? 1 : 0
                border.color: Theme.accent
            }
            contentItem: Item { // qmllint disable deferred-property-id
                Row {
                    id: toggleLabel
                    anchors.centerIn: parent
                    spacing: 4
                    SymbolIcon {
                        anchors.verticalCenter: parent.verticalCenter
                        width: 11
                        height: 11
                        name: root.viewModel.showHistory ? "tray" : "clock.arrow.circlepath"
                        color: Theme.textSecondary
                    }
                    Text {
                        anchors.verticalCenter: parent.verticalCenter
                        text: root.viewModel.showHistory ? "Pending" : "History"
                        color: Theme.textSecondary
                        font.pixelSize: 11
                    }
                }
            }
        },
        Item {
            Layout.preferredWidth: 16
            Layout.preferredHeight: 16
            visible: root.viewModel.isLoading
            Controls.BusyIndicator {
                anchors.centerIn: parent
                width: 32
                height: 32
                scale: 0.5
                running: parent.visible
            }
        },
        Controls.AbstractButton {
            id: refresh
            objectName: "approvals.refresh"
            Layout.preferredWidth: 20
            Layout.preferredHeight: 20
            focusPolicy: Qt.TabFocus
            onClicked: root.viewModel.scheduleRefresh()
            Keys.onReturnPressed: root.viewModel.scheduleRefresh()
            contentItem: Item { // qmllint disable deferred-property-id
                SymbolIcon {
                    anchors.centerIn: parent
                    width: 12
                    height: 12
                    name: "arrow.clockwise"
                    color: refresh.hovered || refresh.visualFocus ? Theme.textPrimary : Theme.textSecondary
                }
            }
        }
    ]

    contentState: viewModel.hasError ? "error" : "list"
    error: viewModel.error
    retryObjectName: "approvals.retry"
    onRetry: viewModel.scheduleRefresh()

    // The list column.
    list: ApprovalList {
        id: approvalList
        anchors.fill: parent
        viewModel: root.viewModel
        onActivated: detailPane.focusActions()
    }

    detail: ApprovalDetailPane {
        id: detailPane
        Layout.fillWidth: true
        Layout.fillHeight: true
        detail: root.viewModel.detail
        onApprove: root.viewModel.approveSelected()
        onDeny: root.viewModel.requestDenySelected()
        onLeave: approvalList.forceActiveFocus()
    }

    // Before every deny. "Deny Approval" hands the approval to the deny flow
    // first; the dismissal that follows finds nothing left to clear.
    Shared.ConfirmDialog {
        objectName: "approvals.denyDialog"
        visible: root.viewModel.denyDialogOpen
        title: "Deny Approval"
        message: root.viewModel.denyConfirmationMessage
        confirmText: "Deny Approval"
        confirmObjectName: "approval.confirmDenyButton"
        dismissObjectName: "approval.cancelDenyButton"
        onConfirmed: {
            root.viewModel.confirmDeny()
            approvalList.forceActiveFocus()
        }
        onDismissed: {
            root.viewModel.cancelDeny()
            approvalList.forceActiveFocus()
        }
    }
}
