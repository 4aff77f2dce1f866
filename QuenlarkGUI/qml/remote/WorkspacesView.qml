pragma ComponentBehavior: Bound

import QtQuick
import QtQuick.Controls as Controls
import QtQuick.Layouts
import Quenlark.Theme
import Quenlark.Remote
import Quenlark.Controls as Shared

// The workspaces screen: a header with "New" and refresh, the Workspaces and
// Snapshots tabs, and the list of the selected tab (the create form above the
// workspaces). The boot panel replaces everything while the remote runtime
// boots, the error view replaces the list after a failure, and the
// reconnecting banner lies over the top left corner. Up/Down walk the list,
// Return opens the row (a workspace as a remote tab, a snapshot's workspace).
Shared.ListDetailPage {
    id: root
    objectName: "workspaces.root"

    required property WorkspacesViewModel viewModel
    readonly property bool snapshotsMode: viewModel.selectedMode === "Snapshots"

    // A snapshot row's labelled button ("Restore", "Workspace"): symbol and
    // title at 10 px in the tint, 24 px high on its fill, corner radius 4,
    // outlined while hovered.
    component SnapshotButton: Shared.Button {
        chipHeight: 24
        cornerRadius: 4
        leftPadding: 8
        rightPadding: 8
        titleSize: 10
        disabledOpacity: 1
        fill: Qt.rgba(76 / 255, 141 / 255, 1, 0.12)
        hoverFill: fill
        borderColor: "transparent"
        hoverBorderColor: Theme.border
    }

    Component.onCompleted: {
        viewModel.appear()
        list.forceActiveFocus()
    }

    // The screen's marker for the detail column.
    Item {
        objectName: "content.macos.workspace-detail"
        anchors.centerIn: parent
        width: 0
        height: 0
    }

    title: "Workspaces"
    // The boot panel and the failure stand in the list's place.
    contentState: viewModel.bootBlocked || viewModel.hasError ? "error" : "list"
    hasDetail: false
    listColor: Theme.surface1
    headerItems: [
        Controls.AbstractButton {
            id: newButton
            objectName: "workspaces.newButton"
            enabled: !root.viewModel.bootBlocked
            opacity: enabled ? 1 : 0.5
            Layout.preferredHeight: 28
            implicitWidth: newLabel.implicitWidth + 20
            focusPolicy: Qt.TabFocus
            hoverEnabled: true
            onClicked: root.viewModel.toggleCreateForm()
            Keys.onReturnPressed: root.viewModel.toggleCreateForm()
            background: Rectangle {
                radius: 6
                color: Qt.rgba(76 / 255, 141 / 255, 1, newButton.hovered ? 0.2 : 0.12)
                border.width: newButton.visualFocus ? 1 : 0
                border.color: Theme.accent
            }
            contentItem: Item { // qmllint disable deferred-property-id
                Row {
                    id: newLabel
                    anchors.centerIn: parent
                    spacing: 4
                    SymbolIcon {
                        anchors.verticalCenter: parent.verticalCenter
                        width: 11
                        height: 11
                        name: "plus"
                        color: Theme.accent
                    }
                    Text {
                        anchors.verticalCenter: parent.verticalCenter
                        text: "New"
                        color: Theme.accent
                        font.pixelSize: 11
                        font.weight: Font.Medium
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
            objectName: "workspaces.refresh"
            enabled: !root.viewModel.bootBlocked
            opacity: enabled ? 1 : 0.5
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

    banners: Item {
        Layout.fillWidth: true
        Layout.preferredHeight: tabs.implicitHeight + 1
        Row {
            id: tabs
            Repeater {
                model: root.viewModel.modes
                Controls.AbstractButton {
                    id: tab
                    required property string modelData
                    readonly property bool selected: root.viewModel.selectedMode === modelData
                    objectName: "workspaces.mode." + modelData
                    enabled: !root.viewModel.bootBlocked
                    focusPolicy: Qt.TabFocus
                    implicitWidth: tabText.implicitWidth + 32
                    implicitHeight: tabText.implicitHeight + 20
                    onClicked: root.viewModel.selectMode(modelData)
                    Keys.onReturnPressed: root.viewModel.selectMode(modelData)
                    contentItem: Item { // qmllint disable deferred-property-id
                        Text {
                            id: tabText
                            anchors.centerIn: parent
                            text: tab.modelData
                            color: tab.selected ? Theme.accent : Theme.textSecondary
                            opacity: tab.enabled ? 1 : 0.5
                            font.pixelSize: 12
                            font.weight: tab.selected ? Font.DemiBold : Font.Normal
                            font.underline: tab.visualFocus
                        }
                    }
                    Rectangle {
                        anchors.left: parent.left
                        anchors.right: parent.right
                        anchors.bottom: parent.bottom
                        height: 2
                        color: Theme.accent
                        visible: tab.selected
                    }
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

    // The boot panel, or the whole-screen failure.
    errorView: [
        Column {
            objectName: "workspaces.remote.blocked"
            visible: root.viewModel.bootBlocked
            anchors.centerIn: parent
            spacing: 12
            SymbolIcon {
                anchors.horizontalCenter: parent.horizontalCenter
                width: 28
                height: 28
                name: "icloud.and.arrow.down"
                color: Theme.warning
            }
            Text {
                anchors.horizontalCenter: parent.horizontalCenter
                text: root.viewModel.bootTitle
                color: Theme.textPrimary
                font.pixelSize: 14
                font.weight: Font.DemiBold
            }
            Text {
                anchors.horizontalCenter: parent.horizontalCenter
                width: Math.min(implicitWidth, 360)
                text: root.viewModel.bootSubtitle
                color: Theme.textSecondary
                font.pixelSize: 12
                wrapMode: Text.Wrap
                horizontalAlignment: Text.AlignHCenter
            }
            Controls.AbstractButton {
                id: cancelBoot
                objectName: "workspaces.remote.cancelBoot"
                anchors.horizontalCenter: parent.horizontalCenter
                visible: root.viewModel.showsCancelBoot
                focusPolicy: Qt.StrongFocus
                onClicked: root.viewModel.cancelBoot()
                Keys.onReturnPressed: root.viewModel.cancelBoot()
                contentItem: Text {
                    text: "Cancel and return to sign-in"
                    color: Theme.warning
                    font.pixelSize: 12
                    font.weight: Font.DemiBold
                    font.underline: cancelBoot.visualFocus
                }
            }
        },

        // The whole-screen failure.
        Column {
            objectName: "workspaces.error"
            visible: !root.viewModel.bootBlocked && root.viewModel.hasError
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
                objectName: "workspaces.retry"
                anchors.horizontalCenter: parent.horizontalCenter
                focusPolicy: Qt.StrongFocus
                padding: 4
                onClicked: root.viewModel.scheduleLoad()
                Keys.onReturnPressed: root.viewModel.scheduleLoad()
                contentItem: Text {
                    text: "Retry"
                    color: Theme.accent
                    font.pixelSize: 12
                    font.weight: Font.Medium
                    font.underline: retry.visualFocus
                }
            }
        }
    ]

    // The list of the selected tab, the create form above the workspaces and
    // the empty state where the first row would be.
    list: Item {
        anchors.fill: parent
        anchors.margins: 20

        Column {
            id: createForms
            width: parent.width
            Repeater {
                model: !root.snapshotsMode && root.viewModel.showCreate ? 1 : 0
                delegate: Rectangle {
                    objectName: "workspaces.create.form"
                    width: createForms.width
                    implicitHeight: formRow.implicitHeight + 32
                    color: Qt.rgba(12 / 255, 14 / 255, 22 / 255, 0.5)
                    Rectangle {
                        anchors.left: parent.left
                        anchors.right: parent.right
                        anchors.bottom: parent.bottom
                        height: 1
                        color: Theme.border
                    }
                    RowLayout {
                        id: formRow
                        anchors.fill: parent
                        anchors.margins: 16
                        spacing: 8
                        Controls.TextField {
                            id: nameField
                            objectName: "workspaces.create.name"
                            Layout.fillWidth: true
                            Layout.preferredHeight: 30
                            placeholderText: "Workspace name"
                            placeholderTextColor: Theme.textTertiary
                            text: root.viewModel.newName
                            onTextEdited: root.viewModel.newName = text
                            color: Theme.textPrimary
                            font.pixelSize: 12
                            leftPadding: 10
                            rightPadding: 10
                            Component.onCompleted: forceActiveFocus()
                            Keys.onEscapePressed: root.viewModel.cancelCreate()
                            background: Rectangle {
                                radius: 6
                                color: Theme.inputBackground
                                border.width: 1
                                border.color: nameField.activeFocus ? Theme.accent : Theme.border
                            }
                        }
                        Controls.AbstractButton {
                            id: submit
                            objectName: "workspaces.create.submit"
                            enabled: root.viewModel.canSubmitCreate
                            opacity: enabled ? 1 : 0.5
                            Layout.preferredHeight: 30
                            implicitWidth: submitRow.implicitWidth + 24
                            focusPolicy: Qt.StrongFocus
                            onClicked: root.viewModel.submitCreate()
                            Keys.onReturnPressed: root.viewModel.submitCreate()
                            background: Rectangle {
                                radius: 6
                                color: Theme.accent
                                border.width: submit.visualFocus ? 1 : 0
                                border.color: "white"
                            }
                            contentItem: Item { // qmllint disable deferred-property-id
                                Row {
                                    id: submitRow
                                    anchors.centerIn: parent
                                    spacing: 6
                                    Item {
                                        anchors.verticalCenter: parent.verticalCenter
                                        visible: root.viewModel.isCreating
                                        width: 10
                                        height: 10
                                        Controls.BusyIndicator {
                                            anchors.centerIn: parent
                                            width: 26
                                            height: 26
                                            scale: 0.4
                                            running: parent.visible
                                        }
                                    }
                                    Text {
                                        anchors.verticalCenter: parent.verticalCenter
                                        text: "Create"
                                        color: Theme.textPrimary
                                        font.pixelSize: 11
                                        font.weight: Font.Medium
                                    }
                                }
                            }
                        }
                        Controls.AbstractButton {
                            id: cancel
                            objectName: "workspaces.create.cancel"
                            focusPolicy: Qt.StrongFocus
                            onClicked: root.viewModel.cancelCreate()
                            Keys.onReturnPressed: root.viewModel.cancelCreate()
                            contentItem: Text {
                                text: "Cancel"
                                color: Theme.textSecondary
                                font.pixelSize: 11
                                font.underline: cancel.visualFocus
                            }
                        }
                    }
                }
            }
        }

        ListView {
            id: list
            objectName: root.snapshotsMode ? "workspaces.snapshotList" : "workspaces.workspaceList"
            y: createForms.height
            width: parent.width
            height: parent.height - createForms.height
            clip: true
            focus: true
            activeFocusOnTab: true
            keyNavigationEnabled: true
            highlightFollowsCurrentItem: false
            Controls.ScrollBar.vertical: Controls.ScrollBar { policy: Controls.ScrollBar.AsNeeded }
            model: root.snapshotsMode ? root.viewModel.snapshotRows : root.viewModel.workspaceRows
            // Either list reloads when pulled down past its top.
            Shared.PullToRefresh {
                flickable: list
                onRefresh: root.viewModel.scheduleLoad()
            }
            delegate: root.snapshotsMode ? snapshotRow : workspaceRow
            Keys.onReturnPressed: {
                const row = model[currentIndex]
                if (!row)
                    return
                if (root.snapshotsMode) {
                    if (row.hasWorkspace && !row.busy)
                        root.viewModel.startSnapshotAction("open", row.id)
                } else if (row.showsOpen) {
                    root.viewModel.openRemoteTab(row.id)
                }
            }
        }

        Item {
            y: createForms.height
            width: parent.width
            height: root.viewModel.emptyMessage.length > 0 ? 200 : 0
            Column {
                objectName: "workspaces.empty"
                anchors.centerIn: parent
                visible: root.viewModel.emptyMessage.length > 0
                spacing: 8
                SymbolIcon {
                    anchors.horizontalCenter: parent.horizontalCenter
                    width: 24
                    height: 24
                    name: root.viewModel.emptySymbol
                    color: Theme.textTertiary
                }
                Text {
                    anchors.horizontalCenter: parent.horizontalCenter
                    text: root.viewModel.emptyMessage
                    color: Theme.textTertiary
                    font.pixelSize: 12
                }
            }
        }
    }

    // Over the top left corner while the connection is re-established.
    Rectangle {
        objectName: "workspaces.remote.reconnecting"
        visible: root.viewModel.reconnecting
        x: 12
        y: 8
        z: 20
        width: bannerRow.implicitWidth + 24
        height: bannerRow.implicitHeight + 16
        radius: 6
        color: Theme.surface2
        border.width: 1
        border.color: Qt.rgba(251 / 255, 191 / 255, 36 / 255, 0.35)
        Row {
            id: bannerRow
            anchors.centerIn: parent
            spacing: 8
            SymbolIcon {
                anchors.verticalCenter: parent.verticalCenter
                width: 11
                height: 11
                name: "arrow.triangle.2.circlepath"
                color: Theme.warning
            }
            Text {
                anchors.verticalCenter: parent.verticalCenter
                text: "Reconnecting to remote sandbox…"
                color: Theme.warning
                font.pixelSize: 11
                font.weight: Font.Medium
            }
        }
    }

    Component {
        id: workspaceRow
        Item {
            id: rowItem
            required property var modelData
            required property int index
            readonly property var row: modelData
            readonly property bool current: ListView.isCurrentItem && list.activeFocus
            width: ListView.view.width
            implicitHeight: rowLayout.implicitHeight + 21
            Rectangle {
                objectName: rowItem.row.objectName
                anchors.fill: parent
                anchors.bottomMargin: 1
                color: rowItem.row.selected ? Theme.rowSelected : "transparent"
                border.width: rowItem.current ? 1 : 0
                border.color: Qt.rgba(76 / 255, 141 / 255, 1, 0.35)
                // The keyboard's row shows as a hovered one; selection wins.
                Shared.RowHover {
                    cornerRadius: 0
                    visible: !rowItem.row.selected
                    highlighted: rowItem.current
                }
            }
            RowLayout {
                id: rowLayout
                anchors.left: parent.left
                anchors.right: parent.right
                anchors.verticalCenter: parent.verticalCenter
                anchors.verticalCenterOffset: -0.5
                anchors.leftMargin: 16
                anchors.rightMargin: 16
                spacing: 12
                Item {
                    Layout.preferredWidth: 18
                    Layout.preferredHeight: 12
                    SymbolIcon {
                        anchors.centerIn: parent
                        width: 12
                        height: 12
                        name: rowItem.row.symbol
                        color: Theme[rowItem.row.symbolColor]
                    }
                }
                Column {
                    Layout.fillWidth: true
                    spacing: 2
                    Text {
                        width: parent.width
                        text: rowItem.row.name
                        color: Theme.textPrimary
                        font.pixelSize: 12
                        font.weight: Font.Medium
                        elide: Text.ElideRight
                        textFormat: Text.PlainText
                    }
                    Row {
                        spacing: 8
                        Text {
                            visible: rowItem.row.hasStatus
                            text: rowItem.row.status
                            color: Theme[rowItem.row.statusColor]
                            font.pixelSize: 10
                            textFormat: Text.PlainText
                        }
                        Text {
                            visible: rowItem.row.createdAt.length > 0
                            text: rowItem.row.createdAt
                            color: Theme.textTertiary
                            font.pixelSize: 10
                            textFormat: Text.PlainText
                        }
                    }
                }
                Item {
                    objectName: "workspace.row.busy." + rowItem.row.id
                    visible: rowItem.row.busy
                    Layout.preferredWidth: 16
                    Layout.preferredHeight: 16
                    Controls.BusyIndicator {
                        anchors.centerIn: parent
                        width: 32
                        height: 32
                        scale: 0.5
                        running: parent.visible
                    }
                }
                Row {
                    visible: !rowItem.row.busy
                    spacing: 4
                    Shared.IconButton {
                        compact: true
                        objectName: "workspace.row.open." + rowItem.row.id
                        visible: rowItem.row.showsOpen
                        symbol: "icloud.and.arrow.down"
                        tint: Theme.accent
                        onClicked: root.viewModel.openRemoteTab(rowItem.row.id)
                    }
                    Shared.IconButton {
                        compact: true
                        objectName: "workspace.row.suspend." + rowItem.row.id
                        visible: rowItem.row.canSuspend
                        symbol: "pause.fill"
                        tint: Theme.warning
                        onClicked: root.viewModel.startWorkspaceAction("suspend", rowItem.row.id)
                    }
                    Shared.IconButton {
                        compact: true
                        objectName: "workspace.row.resume." + rowItem.row.id
                        visible: rowItem.row.canResume
                        symbol: "play.fill"
                        tint: Theme.success
                        onClicked: root.viewModel.startWorkspaceAction("resume", rowItem.row.id)
                    }
                    Shared.IconButton {
                        compact: true
                        objectName: "workspace.row.fork." + rowItem.row.id
                        symbol: "arrow.triangle.branch"
                        tint: Theme.accent
                        onClicked: root.viewModel.startWorkspaceAction("fork", rowItem.row.id)
                    }
                    Shared.IconButton {
                        compact: true
                        objectName: "workspace.row.snapshot." + rowItem.row.id
                        symbol: "doc.on.doc"
                        tint: Theme.accent
                        onClicked: root.viewModel.startWorkspaceAction("snapshot", rowItem.row.id)
                    }
                    Shared.IconButton {
                        compact: true
                        objectName: "workspace.row.delete." + rowItem.row.id
                        symbol: "trash"
                        tint: Theme.danger
                        onClicked: root.viewModel.requestDeleteWorkspace(rowItem.row.id)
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
    }

    Component {
        id: snapshotRow
        Item {
            id: snapItem
            required property var modelData
            required property int index
            readonly property var row: modelData
            readonly property bool current: ListView.isCurrentItem && list.activeFocus
            width: ListView.view.width
            implicitHeight: snapLayout.implicitHeight + 21
            Rectangle {
                objectName: snapItem.row.objectName
                anchors.fill: parent
                anchors.bottomMargin: 1
                color: "transparent"
                border.width: snapItem.current ? 1 : 0
                border.color: Qt.rgba(76 / 255, 141 / 255, 1, 0.35)
                Shared.RowHover {
                    cornerRadius: 0
                    highlighted: snapItem.current
                }
            }
            RowLayout {
                id: snapLayout
                anchors.left: parent.left
                anchors.right: parent.right
                anchors.verticalCenter: parent.verticalCenter
                anchors.verticalCenterOffset: -0.5
                anchors.leftMargin: 16
                anchors.rightMargin: 16
                spacing: 12
                Item {
                    Layout.preferredWidth: 18
                    Layout.preferredHeight: 12
                    SymbolIcon {
                        anchors.centerIn: parent
                        width: 12
                        height: 12
                        name: "camera.fill"
                        color: Theme.accent
                    }
                }
                Column {
                    Layout.fillWidth: true
                    spacing: 2
                    Text {
                        width: parent.width
                        text: snapItem.row.title
                        color: Theme.textPrimary
                        font.pixelSize: 12
                        font.weight: Font.Medium
                        elide: Text.ElideRight
                        textFormat: Text.PlainText
                    }
                    Row {
                        spacing: 8
                        Text {
                            text: snapItem.row.workspaceLine
                            color: Theme.textTertiary
                            font.pixelSize: 10
                            font.family: "monospace"
                            textFormat: Text.PlainText
                        }
                        Text {
                            visible: snapItem.row.createdAt.length > 0
                            text: snapItem.row.createdAt
                            color: Theme.textTertiary
                            font.pixelSize: 10
                            textFormat: Text.PlainText
                        }
                    }
                }
                Item {
                    objectName: "workspace.snapshot.busy." + snapItem.row.id
                    visible: snapItem.row.busy
                    Layout.preferredWidth: 16
                    Layout.preferredHeight: 16
                    Controls.BusyIndicator {
                        anchors.centerIn: parent
                        width: 32
                        height: 32
                        scale: 0.5
                        running: parent.visible
                    }
                }
                Row {
                    visible: !snapItem.row.busy
                    spacing: 4
                    SnapshotButton {
                        objectName: "workspace.snapshot.restore." + snapItem.row.id
                        symbol: "plus.square.on.square"
                        title: "Restore"
                        onClicked: root.viewModel.startSnapshotAction("restore", snapItem.row.id)
                    }
                    SnapshotButton {
                        objectName: "workspace.snapshot.open." + snapItem.row.id
                        visible: snapItem.row.hasWorkspace
                        symbol: "arrow.turn.down.right"
                        title: "Workspace"
                        tint: Theme.textSecondary
                        fill: Qt.rgba(12 / 255, 14 / 255, 22 / 255, 0.5)
                        onClicked: root.viewModel.startSnapshotAction("open", snapItem.row.id)
                    }
                    Shared.IconButton {
                        compact: true
                        objectName: "workspace.snapshot.delete." + snapItem.row.id
                        symbol: "trash"
                        tint: Theme.danger
                        onClicked: root.viewModel.requestDeleteSnapshot(snapItem.row.id)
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
    }

    Shared.ConfirmDialog {
        objectName: "workspaces.deleteDialog"
        confirmText: "Delete"
        confirmObjectName: "workspaces.deleteDialog.delete"
        dismissObjectName: "workspaces.deleteDialog.cancel"
        visible: root.viewModel.deleteWorkspaceDialogOpen
        title: "Delete Workspace"
        message: "Are you sure you want to delete this workspace? This action cannot be undone."
        onConfirmed: {
            root.viewModel.confirmDeleteWorkspace()
            list.forceActiveFocus()
        }
        onDismissed: {
            root.viewModel.dismissDeleteDialogs()
            list.forceActiveFocus()
        }
    }

    Shared.ConfirmDialog {
        objectName: "workspaces.deleteSnapshotDialog"
        confirmText: "Delete"
        confirmObjectName: "workspaces.deleteSnapshotDialog.delete"
        dismissObjectName: "workspaces.deleteSnapshotDialog.cancel"
        visible: root.viewModel.deleteSnapshotDialogOpen
        title: "Delete Snapshot"
        message: "Are you sure you want to delete this snapshot? This action cannot be undone."
        onConfirmed: {
            root.viewModel.confirmDeleteSnapshot()
            list.forceActiveFocus()
        }
        onDismissed: {
            root.viewModel.dismissDeleteDialogs()
            list.forceActiveFocus()
        }
    }
}
