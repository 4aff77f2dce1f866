pragma ComponentBehavior: Bound
import QtQuick
import QtQuick.Layouts
import QtQuick.Controls as Controls
import Quenlark.Theme
import Quenlark.Runkit
import Quenlark.Runs
import Quenlark.Controls as Shared

// The run inspection screen: header, run facts, actions, banner, and the
// run's tasks as a list or a DAG, with the node sheet, the snapshots sheet
// and the deny confirmation.
Rectangle {
    id: root
    objectName: "view.runinspect"
    color: Theme.surface1
    required property var viewModel

    Component.onCompleted: viewModel.refresh()

    component HeaderIcon: Shared.IconButton {
        side: 24
        tintName: "textSecondary"
        fill: Theme.inputBackground
        borderColor: Theme.border
    }
    component BandLine: Rectangle {
        anchors.bottom: parent.bottom
        width: parent.width
        height: 1
        color: Theme.border
    }

    ColumnLayout {
        anchors.fill: parent
        spacing: 0

        // Header.
        Item {
            Layout.fillWidth: true
            Layout.preferredHeight: 52
            RowLayout {
                anchors.fill: parent
                anchors.leftMargin: 16
                anchors.rightMargin: 16
                spacing: 8
                ColumnLayout {
                    spacing: 2
                    Text {
                        text: "Run Inspector"
                        color: Theme.textPrimary
                        font.pixelSize: 15
                        font.bold: true
                    }
                    Text {
                        text: root.viewModel.subtitle
                        color: Theme.textTertiary
                        font.family: Theme.monospaceFamily
                        font.pixelSize: 11
                        textFormat: Text.PlainText
                    }
                }
                Item { Layout.fillWidth: true }
                Controls.BusyIndicator {
                    Layout.preferredWidth: 16
                    Layout.preferredHeight: 16
                    visible: root.viewModel.isLoading
                    running: visible
                }
                HeaderIcon {
                    objectName: "runinspect.action.refresh"
                    symbol: "arrow.clockwise"
                    helpText: "Refresh"
                    onClicked: root.viewModel.refresh()
                }
                HeaderIcon {
                    objectName: "runinspect.close"
                    symbol: "xmark"
                    helpText: "Close"
                    onClicked: root.viewModel.close()
                }
            }
            BandLine {}
        }

        // Run facts.
        Item {
            Layout.fillWidth: true
            Layout.preferredHeight: 38
            Flickable {
                anchors.fill: parent
                anchors.leftMargin: 16
                anchors.rightMargin: 16
                contentWidth: facts.implicitWidth
                clip: true
                Row {
                    id: facts
                    anchors.verticalCenter: parent.verticalCenter
                    spacing: 8
                    Rectangle {
                        objectName: "runinspect.status"
                        readonly property color tint: Theme[root.viewModel.statusColor]
                        width: statusText.implicitWidth + 16
                        height: 22
                        radius: 6
                        color: Qt.rgba(tint.r, tint.g, tint.b, 0.14)
                        Text {
                            id: statusText
                            anchors.centerIn: parent
                            text: root.viewModel.statusLabel
                            color: parent.tint
                            font.pixelSize: 10
                            font.bold: true
                        }
                    }
                    Repeater {
                        model: root.viewModel.facts
                        delegate: FactChip {
                            required property var modelData
                            label: modelData.label
                            value: modelData.value
                        }
                    }
                    FactChip {
                        id: elapsedFact
                        label: "Elapsed"
                        readonly property real drawnAt: RunClock.currentMs()
                        value: RunClock.elapsedLabel(root.viewModel.startedAtMs, root.viewModel.finishedAtMs,
                                                     root.viewModel.elapsedTicks ? RunClock.nowMs : drawnAt)
                        visible: value !== ""
                    }
                }
            }
            BandLine {}
        }

        // Actions.
        Item {
            Layout.fillWidth: true
            Layout.preferredHeight: 42
            RowLayout {
                anchors.fill: parent
                anchors.leftMargin: 16
                anchors.rightMargin: 16
                spacing: 8
                Shared.Button {
                    objectName: "runinspect.action.liveChat"
                    symbol: "message"; title: "Live Chat"; tintName: "accent"
                    onClicked: root.viewModel.openLiveChat("")
                }
                Shared.Button {
                    objectName: "runinspect.action.snapshots"
                    symbol: "clock.arrow.circlepath"; title: "Snapshots"; tintName: "info"
                    onClicked: root.viewModel.openSnapshots()
                }
                Shared.Button {
                    objectName: "runinspect.action.hijack"
                    symbol: "arrow.trianglehead.branch"
                    title: root.viewModel.hijacking ? "Hijacking..." : "Hijack"
                    tintName: "warning"
                    enabled: !root.viewModel.hijacking && root.viewModel.hasTerminalHook
                    onClicked: root.viewModel.startHijack()
                }
                Shared.Button {
                    objectName: "runinspect.action.watch"
                    symbol: "eye"; title: "Watch"; tintName: "textSecondary"
                    enabled: root.viewModel.hasTerminalHook
                    onClicked: root.viewModel.watchRun()
                }
                Shared.Button {
                    objectName: "runinspect.action.rerun"
                    symbol: "arrow.clockwise.circle"
                    title: root.viewModel.rerunning ? "Rerunning..." : "Rerun"
                    tintName: "success"
                    enabled: !root.viewModel.rerunning
                    onClicked: root.viewModel.triggerRerun()
                }
                Shared.Button {
                    objectName: "runinspect.action.approve"
                    visible: root.viewModel.showsApprovalGroup
                    symbol: "checkmark"
                    title: root.viewModel.approvalActionInFlight ? "Approving..." : "Approve"
                    tintName: "success"
                    enabled: root.viewModel.hasPendingApprovalTask && !root.viewModel.approvalActionInFlight
                    disabledOpacity: root.viewModel.hasPendingApprovalTask ? 0.55 : 0.5
                    onClicked: root.viewModel.approvePending()
                }
                Shared.Button {
                    objectName: "runinspect.action.deny"
                    visible: root.viewModel.showsApprovalGroup
                    symbol: "xmark"; title: "Deny"; tintName: "danger"
                    enabled: root.viewModel.hasPendingApprovalTask && !root.viewModel.approvalActionInFlight
                    disabledOpacity: root.viewModel.hasPendingApprovalTask ? 0.55 : 0.5
                    onClicked: root.viewModel.requestDenyPending()
                }
                Item { Layout.fillWidth: true }
                Controls.TabBar {
                    objectName: "runinspect.modePicker"
                    Layout.preferredWidth: 140
                    Layout.preferredHeight: 24
                    currentIndex: root.viewModel.mode === "DAG" ? 1 : 0
                    background: Rectangle { radius: 6; color: Theme.inputBackground; border.width: 1; border.color: Theme.border }
                    Repeater {
                        model: ["List", "DAG"]
                        delegate: Controls.TabButton {
                            id: modeButton
                            required property string modelData
                            objectName: "runinspect.mode." + modelData.toLowerCase()
                            height: 24
                            onClicked: root.viewModel.mode = modelData
                            background: Rectangle {
                                radius: 5
                                color: root.viewModel.mode === modeButton.modelData ? Theme.pillActive : "transparent"
                            }
                            contentItem: Text {
                                text: modeButton.modelData
                                color: root.viewModel.mode === modeButton.modelData ? Theme.textPrimary : Theme.textSecondary
                                font.pixelSize: 11
                                horizontalAlignment: Text.AlignHCenter
                                verticalAlignment: Text.AlignVCenter
                            }
                        }
                    }
                }
                Shared.LinkButton {
                    objectName: "runinspect.mode.listButton"
                    text: "List"
                    pixelSize: 10
                    bold: root.viewModel.mode === "List"
                    opacity: 1
                    contentItem: Text {
                        text: "List"
                        font.pixelSize: 10
                        font.bold: root.viewModel.mode === "List"
                        color: root.viewModel.mode === "List" ? Theme.accent : Theme.textTertiary
                    }
                    onClicked: root.viewModel.mode = "List"
                }
                Shared.LinkButton {
                    objectName: "runinspect.mode.dagButton"
                    text: "DAG"
                    contentItem: Text {
                        text: "DAG"
                        font.pixelSize: 10
                        font.bold: root.viewModel.mode === "DAG"
                        color: root.viewModel.mode === "DAG" ? Theme.accent : Theme.textTertiary
                    }
                    onClicked: root.viewModel.mode = "DAG"
                }
            }
            BandLine {}
        }

        // Banner.
        Rectangle {
            objectName: "runinspect.actionMessage"
            Layout.fillWidth: true
            Layout.preferredHeight: visible ? 30 : 0
            visible: root.viewModel.actionMessage !== ""
            color: Theme.surface2
            Text {
                anchors.verticalCenter: parent.verticalCenter
                x: 16
                width: parent.width - 32
                text: root.viewModel.actionMessage
                color: Theme[root.viewModel.actionMessageColor]
                font.pixelSize: 11
                font.weight: Font.Medium
                elide: Text.ElideRight
                textFormat: Text.PlainText
            }
            BandLine {}
        }

        // Content.
        Item {
            Layout.fillWidth: true
            Layout.fillHeight: true
            readonly property string state: root.viewModel.isLoading ? "loading"
                                           : root.viewModel.hasError ? "error"
                                           : root.viewModel.taskCount === 0 ? "empty"
                                           : root.viewModel.mode === "DAG" ? "dag" : "list"
            id: content

            ColumnLayout {
                objectName: "runinspect.loadingState"
                anchors.centerIn: parent
                visible: content.state === "loading"
                spacing: 8
                Controls.BusyIndicator { Layout.alignment: Qt.AlignHCenter; running: parent.visible }
                Text { text: "Loading run..."; color: Theme.textTertiary; font.pixelSize: 12 }
            }
            ColumnLayout {
                objectName: "runinspect.errorState"
                anchors.centerIn: parent
                visible: content.state === "error"
                spacing: 10
                SymbolIcon {
                    Layout.alignment: Qt.AlignHCenter
                    width: 24; height: 24
                    name: "exclamationmark.triangle"
                    color: Theme.warning
                }
                Text {
                    Layout.alignment: Qt.AlignHCenter
                    Layout.maximumWidth: root.width - 80
                    text: root.viewModel.error
                    color: Theme.textSecondary
                    font.pixelSize: 12
                    wrapMode: Text.Wrap
                    horizontalAlignment: Text.AlignHCenter
                    textFormat: Text.PlainText
                }
                Shared.LinkButton {
                    objectName: "runinspect.retry"
                    Layout.alignment: Qt.AlignHCenter
                    text: "Retry"
                    bold: true
                    onClicked: root.viewModel.refresh()
                }
            }
            ColumnLayout {
                objectName: "runinspect.emptyState"
                anchors.centerIn: parent
                visible: content.state === "empty"
                spacing: 8
                SymbolIcon {
                    Layout.alignment: Qt.AlignHCenter
                    width: 24; height: 24
                    name: "list.bullet.rectangle"
                    color: Theme.textTertiary
                }
                Text { text: "No nodes found"; color: Theme.textTertiary; font.pixelSize: 12 }
            }

            RunInspectTaskList {
                id: taskList
                objectName: content.state === "dag" ? "runinspect.dag" : "runinspect.list"
                viewModel: root.viewModel
                dag: content.state === "dag"
                anchors.fill: parent
                visible: content.state === "list" || content.state === "dag"
                clip: true
                spacing: 8
                topMargin: 16
                bottomMargin: 16
                leftMargin: 16
                rightMargin: 16
                model: root.viewModel.tasks
                Controls.ScrollBar.vertical: Controls.ScrollBar {}
                // The list and the DAG reload when pulled down past their top.
                Shared.PullToRefresh {
                    flickable: taskList
                    onRefresh: root.viewModel.refresh()
                }
                // Parented to the list: a component made in script is otherwise the
                // garbage collector's to take while the list still makes items of it.
                header: Qt.createComponent("RunInspectDagRoot.qml", Component.PreferSynchronous, taskList)
                delegate: InspectTaskRow {
                    width: taskList.width - 32
                    viewModel: root.viewModel
                    showConnector: content.state === "dag"
                }
                footer: Qt.createComponent("RunInspectDagDetail.qml", Component.PreferSynchronous, taskList)
            }
        }
    }

    Shared.ConfirmDialog {
        objectName: "runinspect.denyDialog"
        visible: root.viewModel.denyDialogVisible
        title: "Deny Approval"
        message: root.viewModel.denyDialogMessage
        confirmText: "Deny Approval"
        confirmObjectName: "runinspect.confirmDenyButton"
        dismissText: "Cancel"
        dismissObjectName: "runinspect.cancelDenyButton"
        onConfirmed: root.viewModel.confirmDeny()
        onDismissed: root.viewModel.cancelDeny()
    }

    Shared.SheetFrame {
        visible: root.viewModel.nodeInspectVisible
        sheetWidth: 560
        sheetHeight: 420
        onDismissed: root.viewModel.closeNodeInspector()
        NodeInspectView {
            anchors.fill: parent
            viewModel: root.viewModel
            onChatRequested: root.viewModel.nodeSheetChat()
            onSnapshotsRequested: root.viewModel.nodeSheetSnapshots()
            onCloseRequested: root.viewModel.closeNodeInspector()
        }
    }

    Shared.SheetFrame {
        visible: root.viewModel.snapshotsSheet !== null
        sheetWidth: 840
        sheetHeight: 520
        onDismissed: root.viewModel.closeSnapshots()
        // A repeater of one: Qt 6.4's Loader makes no component bound to this file.
        Repeater {
            model: root.viewModel.snapshotsSheet !== null ? 1 : 0
            delegate: RunSnapshotsSheet {
                anchors.fill: parent
                viewModel: root.viewModel.snapshotsSheet
            }
        }
    }
}
