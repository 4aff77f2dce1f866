pragma ComponentBehavior: Bound

import QtQuick
import QtQuick.Controls as Controls
import QtQuick.Layouts
import Quenlark.Theme
import Quenlark.Workflows
import Quenlark.Controls as Shared

// The workflows screen: a header with refresh over the workflow list and the
// selected workflow's detail (header, tabs with Save All, tab content); the
// error view replaces both columns. Up and Down walk the list, Return moves
// into the tab shown. Everything comes from the view model.
Shared.ListDetailPage {
    id: root
    objectName: "workflows.root"

    required property WorkflowsViewModel viewModel
    // For the screenshot tour: the list or the selection's details still load.
    readonly property bool busy: viewModel.busy

    Component.onCompleted: {
        viewModel.appear()
        list.forceActiveFocus()
    }
    Component.onDestruction: viewModel.disappear()

    // Return on a workflow opens it with the keyboard on its tab bar (Tab goes
    // on into the tab); an editor takes the keyboard only when entered.
    function focusTab() {
        for (let i = 0; i < tabButtons.count; ++i) {
            const button = tabButtons.itemAt(i)
            if (button && button.isActive) {
                button.forceActiveFocus(Qt.TabFocusReason)
                return
            }
        }
    }

    title: "Workflows"
    contentState: viewModel.hasError ? "error" : "list"
    listWidth: 280
    headerItems: [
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
            objectName: "workflows.refresh"
            Layout.preferredWidth: 20
            Layout.preferredHeight: 20
            focusPolicy: Qt.TabFocus
            onClicked: root.viewModel.scheduleLoad()
            Keys.onReturnPressed: root.viewModel.scheduleLoad()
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

    // The error view.
    errorView: Column {
        anchors.centerIn: parent
        width: Math.min(parent.width - 40, 520)
        spacing: 12
        SymbolIcon {
            anchors.horizontalCenter: parent.horizontalCenter
            width: 28
            height: 28
            name: "exclamationmark.triangle"
            color: Theme.warning
        }
        Text {
            width: parent.width
            text: root.viewModel.error
            color: Theme.textSecondary
            font.pixelSize: 13
            horizontalAlignment: Text.AlignHCenter
            wrapMode: Text.Wrap
            textFormat: Text.PlainText
        }
        Controls.AbstractButton {
            id: retry
            objectName: "workflows.retry"
            anchors.horizontalCenter: parent.horizontalCenter
            focusPolicy: Qt.StrongFocus
            padding: 4
            onClicked: root.viewModel.scheduleLoad()
            Keys.onReturnPressed: root.viewModel.scheduleLoad()
            contentItem: Text {
                text: "Retry"
                color: Theme.accent
                font.pixelSize: 12
                font.underline: retry.visualFocus
            }
        }
    }

    list: [
        ListView {
            id: list
            objectName: "workflows.list"
            anchors.fill: parent
            clip: true
            focus: true
            activeFocusOnTab: true
            boundsBehavior: Flickable.StopAtBounds
            model: root.viewModel.rows
            currentIndex: root.viewModel.selectedRow
            highlightFollowsCurrentItem: false
            onCurrentIndexChanged: if (currentIndex >= 0) positionViewAtIndex(currentIndex, ListView.Contain)
            Controls.ScrollBar.vertical: Controls.ScrollBar { policy: Controls.ScrollBar.AsNeeded }
            // Up, Down, Page Up, Page Down, Home and End: the shared list keys.
            Keys.onPressed: event => { if (root.viewModel.moveSelection(event.key, event.modifiers)) event.accepted = true }
            Keys.onReturnPressed: if (root.viewModel.hasSelection) root.focusTab()
            Keys.onEnterPressed: if (root.viewModel.hasSelection) root.focusTab()

            delegate: WorkflowListRow {
                width: ListView.view.width
                listFocused: list.activeFocus
                onClicked: {
                    root.viewModel.requestSelect(workflowId)
                    list.forceActiveFocus()
                }
            }
        },
        // Shown only while the list is empty, where the list's first
        // row would be.
        WorkflowCenteredState {
            width: list.width
            height: visible ? implicitHeight : 0
            visible: root.viewModel.emptyMessage !== ""
            symbol: "arrow.triangle.branch"
            message: root.viewModel.emptyMessage
        }
    ]

    detail: Rectangle {
        objectName: "workflows.detail"
        Layout.fillWidth: true
        Layout.fillHeight: true
        color: Theme.surface1

        WorkflowCenteredState {
            objectName: "workflows.detail.placeholder"
            anchors.fill: parent
            visible: !root.viewModel.hasSelection
            symbol: "arrow.triangle.branch"
            message: "Select a workflow"
        }

        ColumnLayout {
            anchors.fill: parent
            visible: root.viewModel.hasSelection
            spacing: 0

            // The selected workflow's header.
            Item {
                Layout.fillWidth: true
                Layout.preferredHeight: Math.max(titleColumn.implicitHeight, statusColumn.implicitHeight) + 20 + 1
                Column {
                    id: titleColumn
                    x: 16
                    anchors.verticalCenter: parent.verticalCenter
                    width: parent.width - 32 - statusColumn.width - 12
                    spacing: 2
                    Text {
                        width: parent.width
                        text: root.viewModel.header.name || "" // qmllint disable type
                        color: Theme.textPrimary
                        font.pixelSize: 14
                        font.bold: true
                        wrapMode: Text.Wrap
                        textFormat: Text.PlainText
                    }
                    Text {
                        width: parent.width
                        visible: (root.viewModel.header.path || "") !== "" // qmllint disable type
                        text: root.viewModel.header.path || "" // qmllint disable type
                        color: Theme.textTertiary
                        font.pixelSize: 10
                        font.family: Theme.monospaceFamily
                        wrapMode: Text.WrapAnywhere
                        textFormat: Text.PlainText
                    }
                }
                Column {
                    id: statusColumn
                    anchors.right: parent.right
                    anchors.rightMargin: 16
                    anchors.verticalCenter: parent.verticalCenter
                    spacing: 4
                    Row {
                        anchors.right: parent.right
                        visible: (root.viewModel.header.statusText || "") !== "" // qmllint disable type
                        spacing: 4
                        SymbolIcon {
                            anchors.verticalCenter: parent.verticalCenter
                            width: 8
                            height: 8
                            name: "circle.fill"
                            color: Theme[root.viewModel.header.statusColor || "textTertiary"] // qmllint disable type
                        }
                        Text {
                            text: root.viewModel.header.statusText || "" // qmllint disable type
                            color: Theme[root.viewModel.header.statusColor || "textTertiary"] // qmllint disable type
                            font.pixelSize: 10
                        }
                    }
                    Row {
                        anchors.right: parent.right
                        visible: (root.viewModel.header.lastRunText || "") !== "" // qmllint disable type
                        spacing: 4
                        SymbolIcon {
                            anchors.verticalCenter: parent.verticalCenter
                            width: 10
                            height: 10
                            name: root.viewModel.header.lastRunSymbol || "" // qmllint disable type
                            color: Theme[root.viewModel.header.lastRunColor || "textTertiary"] // qmllint disable type
                        }
                        Text {
                            text: root.viewModel.header.lastRunText || "" // qmllint disable type
                            color: Theme[root.viewModel.header.lastRunColor || "textTertiary"] // qmllint disable type
                            font.pixelSize: 10
                        }
                    }
                }
                Rectangle {
                    anchors.left: parent.left
                    anchors.right: parent.right
                    anchors.bottom: parent.bottom
                    height: 1
                    color: Theme.border
                }
            }

            // The tab bar with Save All.
            Item {
                Layout.fillWidth: true
                Layout.preferredHeight: 36
                Row {
                    height: parent.height - 1
                    Repeater {
                        id: tabButtons
                        model: root.viewModel.tabs
                        Shared.TabBarButton {
                            id: tabButton
                            required property var modelData
                            objectName: tabButton.modelData.objectName
                            height: parent.height
                            leftPadding: 14
                            rightPadding: 14
                            topPadding: 8
                            bottomPadding: 8
                            hoverHighlight: false
                            label: tabButton.modelData.title
                            badge: tabButton.modelData.badge
                            isActive: root.viewModel.tab === tabButton.modelData.title
                            onClicked: root.viewModel.setTab(tabButton.modelData.title)
                            // The source takes the keyboard only by a deliberate step:
                            // a click into it, or Return on its tab.
                            onOpenedByReturn: if (tabButton.modelData.title === "Workflow") sourceTab.focusEditor()
                        }
                    }
                }
                Row {
                    anchors.right: parent.right
                    anchors.verticalCenter: parent.verticalCenter
                    spacing: 0
                    Text {
                        anchors.verticalCenter: parent.verticalCenter
                        visible: root.viewModel.source.saveError !== ""
                        rightPadding: 4
                        text: root.viewModel.source.saveError
                        color: Theme.danger
                        font.pixelSize: 11
                        elide: Text.ElideRight
                        width: Math.min(implicitWidth, 320)
                        textFormat: Text.PlainText
                    }
                    Text {
                        anchors.verticalCenter: parent.verticalCenter
                        visible: root.viewModel.source.unsavedCount > 0
                        rightPadding: 6
                        text: root.viewModel.source.unsavedCount + " unsaved"
                        color: Theme.warning
                        font.pixelSize: 10
                    }
                    Controls.AbstractButton {
                        id: saveAll
                        objectName: "workflows.saveAllButton"
                        anchors.verticalCenter: parent.verticalCenter
                        visible: root.viewModel.source.unsavedCount > 0
                        enabled: !root.viewModel.source.isSaving
                        height: 26
                        implicitWidth: saveLabel.implicitWidth + 24
                        focusPolicy: Qt.TabFocus
                        onClicked: root.viewModel.source.saveAll()
                        Keys.onReturnPressed: root.viewModel.source.saveAll()
                        background: Rectangle {
                            radius: 6
                            color: Theme.accent
                            border.width: saveAll.visualFocus ? 1 : 0
                            border.color: Theme.textPrimary
                        }
                        contentItem: Item { // qmllint disable deferred-property-id
                            Row {
                                id: saveLabel
                                anchors.centerIn: parent
                                spacing: 4
                                Controls.BusyIndicator {
                                    anchors.verticalCenter: parent.verticalCenter
                                    visible: root.viewModel.source.isSaving
                                    width: 24
                                    height: 24
                                    scale: 0.4
                                    running: visible
                                }
                                Text {
                                    anchors.verticalCenter: parent.verticalCenter
                                    text: "Save All"
                                    color: Theme.textPrimary
                                    font.pixelSize: 11
                                    font.weight: Font.Medium
                                }
                            }
                        }
                    }
                    Item { width: 12; height: 1; visible: saveAll.visible }
                }
                Rectangle {
                    anchors.left: parent.left
                    anchors.right: parent.right
                    anchors.bottom: parent.bottom
                    height: 1
                    color: Theme.border
                }
            }

            // The tab content.
            StackLayout {
                Layout.fillWidth: true
                Layout.fillHeight: true
                currentIndex: ["Workflow", "Imports", "Runs", "App", "Launch"].indexOf(root.viewModel.tab) // qmllint disable type
                WorkflowSourceTab {
                    id: sourceTab
                    viewModel: root.viewModel
                    Keys.onEscapePressed: list.forceActiveFocus()
                }
                WorkflowImportsTab {
                    id: importsTab
                    viewModel: root.viewModel
                    Keys.onEscapePressed: list.forceActiveFocus()
                }
                WorkflowRunsTab {
                    id: runsTab
                    viewModel: root.viewModel
                    Keys.onEscapePressed: list.forceActiveFocus()
                }
                WorkflowAppTab {
                    viewModel: root.viewModel
                    Keys.onEscapePressed: list.forceActiveFocus()
                }
                WorkflowLaunchTab {
                    id: launchTab
                    viewModel: root.viewModel
                    Keys.onEscapePressed: list.forceActiveFocus()
                }
            }
        }
    }

    Shared.ConfirmDialog {
        objectName: "workflows.unsavedDialog"
        visible: root.viewModel.showUnsavedAlert
        title: "Unsaved Changes"
        message: root.viewModel.unsavedAlertMessage
        confirmText: "Discard"
        confirmObjectName: "workflows.discardButton"
        dismissObjectName: "workflows.cancelSwitchButton"
        onConfirmed: root.viewModel.discardAndSwitch()
        onDismissed: root.viewModel.cancelPendingSwitch()
    }

    // Running loses nothing: Return runs, as on the Run Workflow button.
    Shared.ConfirmDialog {
        objectName: "workflows.runDialog"
        visible: root.viewModel.launch.showRunConfirmation
        title: "Run Workflow"
        message: root.viewModel.launch.runConfirmationMessage
        confirmText: "Run"
        destructive: false
        confirmIsDefault: true
        confirmObjectName: "workflows.confirmRunButton"
        dismissObjectName: "workflows.cancelRunButton"
        onConfirmed: root.viewModel.launch.confirmRun()
        onDismissed: root.viewModel.launch.cancelRun()
    }
}
