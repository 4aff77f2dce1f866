import QtQuick
import QtQuick.Layouts
import Quenlark.Theme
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
    Accessible.name: "Live run " + viewModel.displayTitle

    Component.onCompleted: viewModel.appear()
    Component.onDestruction: viewModel.disappear()

    RunNotFoundView {
        anchors.fill: parent
        visible: root.viewModel.runNotFound
        model: root.viewModel
    }

    ColumnLayout {
        anchors.fill: parent
        spacing: 0
        visible: !root.viewModel.runNotFound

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
            visible: root.viewModel.actionMessage !== ""
            model: root.viewModel
        }
        LiveRunErrorBanner {
            Layout.fillWidth: true
            visible: root.viewModel.runLoadError !== ""
            model: root.viewModel
        }
        LiveRunConnectionBanner {
            Layout.fillWidth: true
            visible: root.viewModel.showsConnectionBanner
            model: root.viewModel
        }
        LiveRunApprovalBanner {
            Layout.fillWidth: true
            visible: root.viewModel.showsApprovalBanner
            model: root.viewModel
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

    LiveRunConfirmDialog {
        objectName: "liveRun.cancelDialog"
        title: "Cancel Run"
        shown: root.viewModel.showCancelConfirmation
        message: root.viewModel.cancelConfirmationMessage
        confirmText: "Cancel Run"
        dismissText: "Keep Running"
        confirmEnabled: !root.viewModel.cancelInFlight
        confirmObjectName: "liveRun.cancelDialog.confirm"
        dismissObjectName: "liveRun.cancelDialog.keep"
        onConfirmed: root.viewModel.confirmCancel()
        onDismissed: root.viewModel.dismissCancel()
    }
    LiveRunConfirmDialog {
        objectName: "liveRun.denyDialog"
        title: "Deny Approval"
        shown: root.viewModel.showDenyConfirmation
        message: root.viewModel.denyConfirmationMessage
        confirmText: "Deny Approval"
        confirmEnabled: !root.viewModel.approvalActionInFlight
        confirmObjectName: "liveRun.denyDialog.confirm"
        dismissObjectName: "liveRun.denyDialog.cancel"
        onConfirmed: root.viewModel.confirmDeny()
        onDismissed: root.viewModel.dismissDeny()
    }
    RewindConfirmationDialog {
        isPresented: root.viewModel.showRewindConfirmation
        frameNo: root.viewModel.pendingRewindFrameNo
        onClosed: root.viewModel.dismissRewind()
        onConfirmed: frame => root.viewModel.confirmRewind(frame)
    }
}
