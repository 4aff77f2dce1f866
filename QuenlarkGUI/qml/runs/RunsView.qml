pragma ComponentBehavior: Bound
import QtQuick
import QtQuick.Layouts
import QtQuick.Controls as Controls
import Quenlark.Theme
import Quenlark.Controls as Shared

// The runs screen: header with the live/polling badge, filter bar, action
// banner, and the runs grouped by status (or the error or empty state), with
// the cancel and deny confirmations.
Rectangle {
    id: root
    objectName: "runs.root"
    color: Theme.surface1
    required property var viewModel

    Component.onCompleted: {
        viewModel.appear()
        list.forceActiveFocus()
    }
    Component.onDestruction: viewModel.disappear()

    ColumnLayout {
        anchors.fill: parent
        spacing: 0

        // Header.
        Item {
            Layout.fillWidth: true
            Layout.preferredHeight: 48
            RowLayout {
                anchors.fill: parent
                anchors.leftMargin: 20
                anchors.rightMargin: 20
                spacing: 0
                Text {
                    text: "Runs"
                    color: Theme.textPrimary
                    font.pixelSize: 15
                    font.bold: true
                }
                Text {
                    objectName: "runs.streamMode"
                    visible: root.viewModel.streamMode !== ""
                    leftPadding: 8
                    text: root.viewModel.streamMode === "live" ? "● Live" : "○ Polling"
                    color: root.viewModel.streamMode === "live" ? Theme.success : Theme.textTertiary
                    font.pixelSize: 10
                    font.weight: Font.DemiBold
                }
                Item { Layout.fillWidth: true }
                Controls.BusyIndicator {
                    Layout.preferredWidth: 16
                    Layout.preferredHeight: 16
                    Layout.rightMargin: 8
                    visible: root.viewModel.isLoading
                    running: visible
                }
                Shared.IconButton {
                    objectName: "runs.refresh"
                    symbol: "arrow.clockwise"
                    tintName: "textSecondary"
                    symbolSize: 12
                    fill: "transparent"
                    helpText: "Refresh"
                    onClicked: root.viewModel.refresh()
                }
            }
            Rectangle { anchors.bottom: parent.bottom; width: parent.width; height: 1; color: Theme.border }
        }

        // Filter bar.
        Item {
            Layout.fillWidth: true
            Layout.preferredHeight: 44
            RowLayout {
                anchors.fill: parent
                anchors.leftMargin: 20
                anchors.rightMargin: 20
                spacing: 8
                Rectangle {
                    Layout.preferredWidth: 200
                    Layout.preferredHeight: 28
                    radius: 6
                    color: Theme.inputBackground
                    border.width: 1
                    border.color: search.activeFocus ? Qt.rgba(Theme.accent.r, Theme.accent.g, Theme.accent.b, 0.5) : Theme.border
                    RowLayout {
                        anchors.fill: parent
                        anchors.leftMargin: 8
                        anchors.rightMargin: 8
                        spacing: 6
                        SymbolIcon {
                            Layout.preferredWidth: 10
                            Layout.preferredHeight: 10
                            name: "magnifyingglass"
                            color: Theme.textTertiary
                        }
                        TextInput {
                            id: search
                            objectName: "runs.filter.search"
                            Layout.fillWidth: true
                            clip: true
                            color: Theme.textPrimary
                            selectionColor: Theme.rowSelected
                            font.pixelSize: 11
                            text: root.viewModel.searchText
                            onTextEdited: root.viewModel.searchText = text
                            Keys.onEscapePressed: list.forceActiveFocus()
                            Keys.onDownPressed: {
                                list.forceActiveFocus()
                                list.moveBy(1)
                            }
                            Text {
                                anchors.verticalCenter: parent.verticalCenter
                                visible: search.text === ""
                                text: "Search runs..."
                                color: Theme.textTertiary
                                font.pixelSize: 11
                            }
                        }
                    }
                }
                MenuChip {
                    objectName: "runs.filter.status"
                    label: root.viewModel.statusFilterLabel
                    options: root.viewModel.statusOptions
                    onChosen: index => root.viewModel.chooseStatus(index)
                }
                MenuChip {
                    objectName: "runs.filter.workflow"
                    label: root.viewModel.workflowFilterLabel
                    options: ["All Workflows"].concat(root.viewModel.workflowOptions)
                    onChosen: index => root.viewModel.chooseWorkflow(index)
                }
                MenuChip {
                    objectName: "runs.filter.date"
                    label: root.viewModel.dateFilterLabel
                    options: root.viewModel.dateOptions
                    dividerAfterFirst: false
                    onChosen: index => root.viewModel.chooseDate(index)
                }
                Shared.LinkButton {
                    objectName: "runs.filter.clear"
                    visible: root.viewModel.filterActive
                    text: "Clear"
                    onClicked: root.viewModel.clearFilters()
                }
                Item { Layout.fillWidth: true }
                Text {
                    objectName: "runs.count"
                    text: root.viewModel.runCountText
                    color: Theme.textTertiary
                    font.pixelSize: 11
                }
            }
            Rectangle { anchors.bottom: parent.bottom; width: parent.width; height: 1; color: Theme.border }
        }

        // Action banner.
        Rectangle {
            objectName: "runs.actionMessage"
            Layout.fillWidth: true
            Layout.preferredHeight: visible ? bannerText.implicitHeight + 14 : 0
            visible: root.viewModel.actionMessage !== ""
            color: Theme.surface2
            Text {
                id: bannerText
                anchors.verticalCenter: parent.verticalCenter
                x: 20
                width: parent.width - 40
                text: root.viewModel.actionMessage
                color: Theme[root.viewModel.actionMessageColor]
                font.pixelSize: 11
                font.weight: Font.Medium
                wrapMode: Text.Wrap
                maximumLineCount: 2
                elide: Text.ElideRight
                textFormat: Text.PlainText
            }
            Rectangle { anchors.bottom: parent.bottom; width: parent.width; height: 1; color: Theme.border }
        }

        // Content.
        Item {
            Layout.fillWidth: true
            Layout.fillHeight: true

            ColumnLayout {
                objectName: "runs.errorState"
                anchors.centerIn: parent
                visible: root.viewModel.contentState === "error"
                spacing: 12
                SymbolIcon {
                    Layout.alignment: Qt.AlignHCenter
                    width: 28; height: 28
                    name: "exclamationmark.triangle"
                    color: Theme.warning
                }
                Text {
                    Layout.alignment: Qt.AlignHCenter
                    Layout.maximumWidth: root.width - 80
                    text: root.viewModel.error
                    color: Theme.textSecondary
                    font.pixelSize: 13
                    wrapMode: Text.Wrap
                    horizontalAlignment: Text.AlignHCenter
                    textFormat: Text.PlainText
                }
                Shared.LinkButton {
                    objectName: "runs.retry"
                    Layout.alignment: Qt.AlignHCenter
                    text: "Retry"
                    pixelSize: 12
                    onClicked: root.viewModel.refresh()
                }
            }

            ColumnLayout {
                objectName: "runs.emptyState"
                anchors.centerIn: parent
                visible: root.viewModel.contentState === "empty"
                spacing: 8
                SymbolIcon {
                    Layout.alignment: Qt.AlignHCenter
                    width: 28; height: 28
                    name: "play.circle"
                    color: Theme.textTertiary
                }
                Text {
                    Layout.alignment: Qt.AlignHCenter
                    text: "No runs found"
                    color: Theme.textTertiary
                    font.pixelSize: 13
                }
            }

            ListView {
                id: list
                objectName: "runs.list"
                anchors.fill: parent
                visible: root.viewModel.contentState === "list"
                topMargin: 8
                bottomMargin: 20
                clip: true
                focus: true
                // Up and Down go from run to run (sections are passed over).
                keyNavigationEnabled: false
                boundsBehavior: Flickable.DragOverBounds
                // Rows that leave the list (a search that matched nothing)
                // wait to be given other runs instead of being made again.
                reuseItems: true
                model: root.viewModel.rows
                currentIndex: -1
                Controls.ScrollBar.vertical: Controls.ScrollBar { policy: Controls.ScrollBar.AsNeeded }
                delegate: RunsRowView {
                    viewModel: root.viewModel
                    current: ListView.isCurrentItem && list.activeFocus
                }
                // Pulling the list down past its top reloads it.
                onDragEnded: if (contentY < -(topMargin + 60)) root.viewModel.refresh()
                // Up, Down, Page Up, Page Down, Home and End move as in every list.
                Keys.onPressed: event => {
                    const row = root.viewModel.runRowForKey(currentIndex, event.key, event.modifiers)
                    if (row === undefined)
                        return
                    currentIndex = row
                    if (currentIndex >= 0)
                        positionViewAtIndex(currentIndex, ListView.Contain)
                    event.accepted = true
                }
                Keys.onReturnPressed: if (currentRunId() !== "") root.viewModel.activateRun(currentRunId())
                Keys.onEnterPressed: if (currentRunId() !== "") root.viewModel.activateRun(currentRunId())
                Keys.onSpacePressed: if (currentRunId() !== "") root.viewModel.toggleExpansion(currentRunId())
                function moveBy(step) {
                    currentIndex = root.viewModel.runRowFrom(currentIndex, step)
                    if (currentIndex >= 0)
                        positionViewAtIndex(currentIndex, ListView.Contain)
                }
                function currentRunId() {
                    const row = currentItem as RunsRowView
                    return row && row.kind === "run" ? row.runId : ""
                }
            }
        }
    }

    Shared.ConfirmDialog {
        objectName: "runs.cancelDialog"
        visible: root.viewModel.cancelDialogVisible
        title: "Cancel Run"
        message: root.viewModel.cancelDialogMessage
        confirmText: "Cancel Run"
        confirmObjectName: "runs.confirmCancelButton"
        dismissText: "Keep Running"
        dismissObjectName: "runs.dismissCancelButton"
        onConfirmed: root.viewModel.confirmCancel()
        onDismissed: root.viewModel.dismissCancel()
    }

    Shared.ConfirmDialog {
        objectName: "runs.denyDialog"
        visible: root.viewModel.denyDialogVisible
        title: "Deny Approval"
        message: root.viewModel.denyDialogMessage
        confirmText: "Deny Approval"
        confirmObjectName: "runs.confirmDenyButton"
        dismissText: "Cancel"
        dismissObjectName: "runs.cancelDenyButton"
        onConfirmed: root.viewModel.confirmDeny()
        onDismissed: root.viewModel.dismissDeny()
    }
}
