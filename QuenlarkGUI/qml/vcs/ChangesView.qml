pragma ComponentBehavior: Bound

import QtQuick
import QtQuick.Controls as Controls
import QtQuick.Layouts
import Quenlark.Theme
import Quenlark.Vcs
import Quenlark.Controls as Shared

// The changes screen: the header with the mode picker, then the change list
// beside the selected change's info and diff, or the working copy's status
// and uncommitted diff. Everything shown comes from the view model.
Rectangle {
    id: root
    objectName: "changes.root"
    color: Theme.surface1

    required property ChangesViewModel viewModel
    readonly property ChangesViewModel vm: viewModel

    Component.onCompleted: {
        vm.appear()
        changeList.forceActiveFocus()
    }

    ColumnLayout {
        anchors.fill: parent
        spacing: 0

        // Header bar.
        Item {
            Layout.fillWidth: true
            Layout.preferredHeight: 48
            RowLayout {
                anchors.fill: parent
                anchors.leftMargin: 20
                anchors.rightMargin: 20
                spacing: 8
                Column {
                    spacing: 2
                    Text {
                        text: "Changes"
                        color: Theme.textPrimary
                        font.pixelSize: 15
                        font.bold: true
                    }
                    Text {
                        objectName: "changes.repoLine"
                        visible: root.vm.repoLine !== ""
                        text: root.vm.repoLine
                        color: Theme.textTertiary
                        font.family: Theme.monospaceFamily
                        font.pixelSize: 10
                        textFormat: Text.PlainText
                    }
                }
                Item { Layout.fillWidth: true }
                Row {
                    objectName: "changes.modePicker"
                    Layout.preferredWidth: 190
                    Repeater {
                        model: ["Changes", "Status"]
                        Controls.AbstractButton {
                            id: segment
                            required property string modelData
                            readonly property bool active: root.vm.mode === modelData
                            objectName: "changes.mode." + modelData.toLowerCase()
                            width: 95
                            height: 24
                            focusPolicy: Qt.TabFocus
                            onClicked: root.vm.selectMode(modelData)
                            background: Rectangle {
                                radius: 6
                                color: segment.active ? Theme.rowSelected
                                                      : segment.hovered ? Theme.rowHover : Theme.inputBackground
                                border.width: segment.visualFocus ? 1 : 0
                                border.color: Theme.accent
                            }
                            contentItem: Text {
                                text: segment.modelData
                                horizontalAlignment: Text.AlignHCenter
                                verticalAlignment: Text.AlignVCenter
                                color: segment.active ? Theme.accent : Theme.textSecondary
                                font.pixelSize: 12
                                font.weight: segment.active ? Font.DemiBold : Font.Normal
                            }
                        }
                    }
                }
                Controls.BusyIndicator {
                    Layout.preferredWidth: 16
                    Layout.preferredHeight: 16
                    visible: root.vm.isLoading
                    running: visible
                }
                Controls.AbstractButton {
                    id: refresh
                    objectName: "changes.refreshButton"
                    Layout.preferredWidth: 20
                    Layout.preferredHeight: 20
                    focusPolicy: Qt.TabFocus
                    onClicked: root.vm.refresh()
                    contentItem: Item {
                        SymbolIcon {
                            anchors.centerIn: parent
                            width: 12
                            height: 12
                            name: "arrow.clockwise"
                            color: refresh.hovered || refresh.visualFocus ? Theme.textPrimary : Theme.textSecondary
                        }
                    }
                }
            }
            Rectangle {
                anchors.bottom: parent.bottom
                width: parent.width
                height: 1
                color: Theme.border
            }
        }

        // Status mode.
        ChangesStatusView {
            objectName: "changes.statusView"
            Layout.fillWidth: true
            Layout.fillHeight: true
            visible: root.vm.mode === "Status"
            viewModel: root.vm
            diffText: root.vm.workingDiff
            showEmptyText: false
            onRefreshRequested: root.vm.refresh()
        }

        // Changes mode: the list error, or the list beside the detail.
        Item {
            Layout.fillWidth: true
            Layout.fillHeight: true
            visible: root.vm.mode === "Changes"

            Column {
                objectName: "changes.listError"
                anchors.centerIn: parent
                visible: root.vm.hasListError
                spacing: 12
                SymbolIcon {
                    anchors.horizontalCenter: parent.horizontalCenter
                    width: 28
                    height: 28
                    name: "exclamationmark.triangle"
                    color: Theme.warning
                }
                Text {
                    anchors.horizontalCenter: parent.horizontalCenter
                    text: root.vm.listError
                    color: Theme.textSecondary
                    font.pixelSize: 13
                    textFormat: Text.PlainText
                }
                Controls.AbstractButton {
                    id: retry
                    objectName: "changes.retryButton"
                    anchors.horizontalCenter: parent.horizontalCenter
                    implicitWidth: retryText.implicitWidth + 16
                    implicitHeight: 24
                    onClicked: root.vm.retry()
                    contentItem: Text { // qmllint disable deferred-property-id
                        id: retryText
                        text: "Retry"
                        horizontalAlignment: Text.AlignHCenter
                        color: Theme.accent
                        font.pixelSize: 13
                        font.underline: retry.hovered || retry.visualFocus
                    }
                }
            }

            RowLayout {
                anchors.fill: parent
                visible: !root.vm.hasListError
                spacing: 0

                Rectangle {
                    Layout.preferredWidth: 320
                    Layout.fillHeight: true
                    color: Theme.surface2
                    ChangeList {
                        id: changeList
                        anchors.fill: parent
                        viewModel: root.vm
                    }
                }
                Rectangle { Layout.preferredWidth: 1; Layout.fillHeight: true; color: Theme.border }
                ChangeDetail {
                    Layout.fillWidth: true
                    Layout.fillHeight: true
                    viewModel: root.vm
                }
            }
        }
    }

    Shared.ConfirmDialog {
        visible: root.vm.deleteDialogShown
        title: "Delete Bookmark"
        message: root.vm.deleteDialogMessage
        confirmText: "Delete Bookmark"
        confirmObjectName: "changes.confirmDeleteBookmark"
        dismissObjectName: "changes.cancelDeleteBookmark"
        onConfirmed: root.vm.confirmBookmarkDelete()
        onDismissed: root.vm.cancelBookmarkDelete()
    }
}
