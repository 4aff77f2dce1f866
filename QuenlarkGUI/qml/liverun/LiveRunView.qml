import QtQuick
import QtQuick.Layouts
import Quenlark.Theme
import Quenlark.Controls as Shared
import Quenlark.Inspector

// The live run screen of one run: the header, the frame scrubber, the action,
// error, connection and approval banners, then the node tree beside (or, when
// narrow, under) the node inspector, tinted while a recorded frame is shown.
// A run the engine no longer knows shows the run-not-found screen instead.
// Cancel, deny and rewind ask first.
Rectangle {
    id: root
    required property var viewModel

    objectName: "view.liveRun"
    color: Theme.surface1
    Accessible.role: Accessible.Pane
    Accessible.name: "Live run " + viewModel.summary.displayTitle

    Component.onCompleted: viewModel.appear()
    Component.onDestruction: viewModel.disappear()

    RunNotFoundView {
        anchors.fill: parent
        visible: root.viewModel.summary.runNotFound
        model: root.viewModel
    }

    ColumnLayout {
        anchors.fill: parent
        spacing: 0
        visible: !root.viewModel.summary.runNotFound

        LiveRunHeaderView {
            Layout.fillWidth: true
            model: root.viewModel.header
        }
        FrameScrubberView {
            Layout.fillWidth: true
            model: root.viewModel.scrubber
        }
        LiveRunActionBanner {
            Layout.fillWidth: true
            visible: root.viewModel.actions.actionMessage !== ""
            model: root.viewModel.actions
        }
        LiveRunErrorBanner {
            Layout.fillWidth: true
            visible: root.viewModel.summary.runLoadError !== ""
            model: root.viewModel.summary
        }
        LiveRunConnectionBanner {
            Layout.fillWidth: true
            visible: root.viewModel.showsConnectionBanner
            model: root.viewModel
        }
        LiveRunApprovalBanner {
            Layout.fillWidth: true
            visible: root.viewModel.showsApprovalBanner
            model: root.viewModel.actions
        }

        PastFrameTint {
            Layout.fillWidth: true
            Layout.fillHeight: true
            isHistorical: root.viewModel.isHistorical
            reduceMotion: root.viewModel.layout.reduceMotion

            LiveRunLayout {
                anchors.fill: parent
                model: root.viewModel.layout
                treePane: LiveRunTreeView { viewModel: root.viewModel.tree }
                inspectorPane: NodeInspectorView { model: root.viewModel.inspector }
            }
            Item {
                objectName: "historical.overlay"
                visible: root.viewModel.isHistoricalFrame
                width: 1
                height: 1
            }
        }
    }

    Shared.ConfirmDialog {
        objectName: "liveRun.cancelDialog"
        visible: root.viewModel.actions.showCancelConfirmation
        title: "Cancel Run"
        message: root.viewModel.actions.cancelConfirmationMessage
        confirmText: "Cancel Run"
        dismissText: "Keep Running"
        confirmEnabled: !root.viewModel.actions.cancelInFlight
        dialogWidth: 400
        confirmObjectName: "liveRun.cancelDialog.confirm"
        dismissObjectName: "liveRun.cancelDialog.keep"
        onConfirmed: root.viewModel.actions.confirmCancel()
        onDismissed: root.viewModel.actions.dismissCancel()
    }
    Shared.ConfirmDialog {
        objectName: "liveRun.denyDialog"
        visible: root.viewModel.actions.showDenyConfirmation
        title: "Deny Approval"
        message: root.viewModel.actions.denyConfirmationMessage
        confirmText: "Deny Approval"
        confirmEnabled: !root.viewModel.actions.approvalActionInFlight
        dialogWidth: 400
        confirmObjectName: "liveRun.denyDialog.confirm"
        dismissObjectName: "liveRun.denyDialog.cancel"
        onConfirmed: root.viewModel.actions.confirmDeny()
        onDismissed: root.viewModel.actions.dismissDeny()
    }
    RewindConfirmation {
        isPresented: root.viewModel.actions.showRewindConfirmation
        frameNo: root.viewModel.actions.pendingRewindFrameNo
        onClosed: root.viewModel.actions.dismissRewind()
        onRewindConfirmed: frame => root.viewModel.actions.confirmRewind(frame)
    }
}
