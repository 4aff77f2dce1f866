pragma ComponentBehavior: Bound

import QtQuick
import QtQuick.Controls as Controls
import QtQuick.Layouts
import Quenlark.Theme
import Quenlark.Workflows
import Quenlark.Controls as Shared

// The cron triggers screen: the engine's triggers with their state and
// times, enabling, disabling and deleting them, and the inline create form.
// The shared list keys walk the rows, Return enables or disables the current
// one, Delete asks to delete it. Everything shown comes from the view model.
Shared.ListDetailPage {
    id: root
    objectName: "triggers.root"

    required property TriggersViewModel viewModel
    readonly property string state_: viewModel.contentState
    property int currentIndex: 0

    Component.onCompleted: {
        viewModel.scheduleLoad()
        page.forceActiveFocus()
    }

    function currentId() {
        const item = list.itemAt(currentIndex) as TriggerRow
        return item ? item.triggerId : ""
    }
    function moveTo(row) {
        currentIndex = row
        const item = list.itemAt(currentIndex)
        if (item) {
            const y = item.mapToItem(content, 0, 0).y
            if (y < page.contentY)
                page.contentY = Math.max(0, y - 20)
            else if (y + item.height > page.contentY + page.height)
                page.contentY = Math.min(page.contentHeight - page.height, y + item.height + 20 - page.height)
        }
    }

    title: "Triggers"
    contentState: state_ === "error" ? "error" : "list"
    hasDetail: false
    listColor: Theme.surface1
    headerItems: [
        Controls.AbstractButton {
            id: newButton
            objectName: "triggers.newButton"
            enabled: !root.viewModel.isLoading
            opacity: enabled ? 1 : 0.5
            focusPolicy: Qt.TabFocus
            implicitHeight: 28
            implicitWidth: newLabel.implicitWidth + 20
            onClicked: {
                root.viewModel.toggleCreateForm()
                if (root.viewModel.showCreateForm)
                    patternField.field.forceActiveFocus()
                else
                    page.forceActiveFocus()
            }
            Keys.onReturnPressed: clicked()
            background: Rectangle {
                radius: 6
                color: Qt.rgba(76 / 255, 141 / 255, 1, newButton.hovered || newButton.visualFocus ? 0.2 : 0.12)
            }
            contentItem: Item { // qmllint disable deferred-property-id
                Row {
                    id: newLabel
                    anchors.centerIn: parent
                    spacing: 4
                    SymbolIcon {
                        anchors.verticalCenter: parent.verticalCenter
                        width: 10
                        height: 10
                        name: root.viewModel.showCreateForm ? "xmark" : "plus"
                        color: Theme.accent
                    }
                    Text {
                        anchors.verticalCenter: parent.verticalCenter
                        text: root.viewModel.showCreateForm ? "Close" : "New"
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
                objectName: "triggers.progress"
                anchors.centerIn: parent
                width: 32
                height: 32
                scale: 0.5
                running: parent.visible
            }
        },
        Controls.AbstractButton {
            id: refresh
            objectName: "triggers.refresh"
            enabled: !root.viewModel.isLoading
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

    // Load error.
    errorView: Column {
        objectName: "triggers.error"
        anchors.centerIn: parent
        width: parent.width - 48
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
            horizontalAlignment: Text.AlignHCenter
            wrapMode: Text.Wrap
            text: root.viewModel.loadError
            color: Theme.textSecondary
            font.pixelSize: 13
            textFormat: Text.PlainText
        }
        Controls.Button {
            objectName: "triggers.retry"
            anchors.horizontalCenter: parent.horizontalCenter
            text: "Retry"
            flat: true
            palette.buttonText: Theme.accent
            onClicked: root.viewModel.scheduleLoad()
            Keys.onReturnPressed: root.viewModel.scheduleLoad()
        }
    }

    list: Flickable {
        id: page
        objectName: "triggers.list"
        anchors.fill: parent
        clip: true
        contentWidth: width
        contentHeight: content.implicitHeight
        boundsBehavior: Flickable.StopAtBounds
        activeFocusOnTab: true
        Controls.ScrollBar.vertical: Controls.ScrollBar { policy: Controls.ScrollBar.AsNeeded }
        Keys.onReturnPressed: if (root.currentId() !== "") root.viewModel.scheduleToggle(root.currentId())
        // Up, Down, Page Up, Page Down, Home and End: the shared list keys.
        Keys.onPressed: event => {
            if ((event.key === Qt.Key_Delete || event.key === Qt.Key_Backspace) && root.currentId() !== "") {
                root.viewModel.requestDelete(root.currentId())
                event.accepted = true
                return
            }
            const row = root.viewModel.listRowForKey(root.currentIndex, root.viewModel.rows.count,
                                                     event.key, event.modifiers)
            if (row === undefined)
                return
            event.accepted = true
            if (row !== root.currentIndex)
                root.moveTo(row)
        }

        Column {
            id: content
            width: page.width

            // Create form.
            Rectangle {
                objectName: "triggers.create.form"
                visible: root.viewModel.showCreateForm
                width: parent.width
                height: visible ? form.implicitHeight + 32 : 0
                color: Qt.rgba(12 / 255, 14 / 255, 22 / 255, 0.55)
                ColumnLayout {
                    id: form
                    anchors.fill: parent
                    anchors.margins: 16
                    spacing: 10
                    Text {
                        text: "Create Trigger"
                        color: Theme.textPrimary
                        font.pixelSize: 12
                        font.weight: Font.DemiBold
                    }
                    TriggerFormField {
                        id: patternField
                        Layout.fillWidth: true
                        label: "Cron Pattern"
                        placeholder: "e.g. 0 8 * * *"
                        fieldObjectName: "triggers.create.pattern"
                        text: root.viewModel.newPattern
                        onEdited: text => root.viewModel.newPattern = text
                        onSubmitted: root.viewModel.scheduleSubmitCreate()
                        field.Keys.onEscapePressed: cancel.clicked()
                    }
                    TriggerFormField {
                        Layout.fillWidth: true
                        label: "Workflow Path"
                        placeholder: "e.g. .quenlark/workflows/nightly.tsx"
                        fieldObjectName: "triggers.create.workflowPath"
                        text: root.viewModel.newWorkflowPath
                        onEdited: text => root.viewModel.newWorkflowPath = text
                        onSubmitted: root.viewModel.scheduleSubmitCreate()
                        field.Keys.onEscapePressed: cancel.clicked()
                    }
                    Text {
                        objectName: "triggers.create.validation"
                        visible: text !== ""
                        text: root.viewModel.createValidationMessage
                        color: Theme.warning
                        font.pixelSize: 11
                    }
                    Text {
                        objectName: "triggers.create.error"
                        Layout.fillWidth: true
                        visible: text !== ""
                        text: root.viewModel.createError
                        color: Theme.danger
                        font.pixelSize: 11
                        wrapMode: Text.Wrap
                        textFormat: Text.PlainText
                    }
                    RowLayout {
                        spacing: 8
                        Controls.AbstractButton {
                            id: submit
                            objectName: "triggers.create.submit"
                            enabled: root.viewModel.createValidationMessage === "" && !root.viewModel.isCreating
                            opacity: enabled ? 1 : 0.5
                            focusPolicy: Qt.TabFocus
                            implicitHeight: 30
                            implicitWidth: submitLabel.implicitWidth + 24
                            onClicked: root.viewModel.scheduleSubmitCreate()
                            Keys.onReturnPressed: clicked()
                            background: Rectangle { radius: 6; color: Theme.accent }
                            contentItem: Item { // qmllint disable deferred-property-id
                                Row {
                                    id: submitLabel
                                    anchors.centerIn: parent
                                    spacing: 6
                                    Item {
                                        width: 10
                                        height: 10
                                        anchors.verticalCenter: parent.verticalCenter
                                        visible: root.viewModel.isCreating
                                        Controls.BusyIndicator {
                                            anchors.centerIn: parent
                                            width: 20
                                            height: 20
                                            scale: 0.5
                                            running: parent.visible
                                        }
                                    }
                                    Text {
                                        anchors.verticalCenter: parent.verticalCenter
                                        text: root.viewModel.isCreating ? "Creating..." : "Create"
                                        color: Theme.textPrimary
                                        font.pixelSize: 11
                                        font.weight: Font.Medium
                                    }
                                }
                            }
                        }
                        Controls.AbstractButton {
                            id: cancel
                            objectName: "triggers.create.cancel"
                            focusPolicy: Qt.TabFocus
                            implicitHeight: 30
                            implicitWidth: cancelText.implicitWidth + 16
                            onClicked: {
                                root.viewModel.cancelCreate()
                                page.forceActiveFocus()
                            }
                            Keys.onReturnPressed: clicked()
                            contentItem: Text { // qmllint disable deferred-property-id
                                id: cancelText
                                horizontalAlignment: Text.AlignHCenter
                                verticalAlignment: Text.AlignVCenter
                                text: "Cancel"
                                color: cancel.hovered || cancel.visualFocus ? Theme.textPrimary : Theme.textSecondary
                                font.pixelSize: 11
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

            // Action error banner.
            Rectangle {
                objectName: "triggers.actionError"
                visible: root.viewModel.actionError !== ""
                width: parent.width
                height: visible ? banner.implicitHeight + 20 : 0
                color: Qt.rgba(248 / 255, 113 / 255, 113 / 255, 0.12)
                RowLayout {
                    id: banner
                    anchors.fill: parent
                    anchors.leftMargin: 16
                    anchors.rightMargin: 16
                    spacing: 8
                    SymbolIcon {
                        width: 10
                        height: 10
                        name: "exclamationmark.triangle.fill"
                        color: Theme.danger
                    }
                    Text {
                        Layout.fillWidth: true
                        text: root.viewModel.actionError
                        color: Theme.danger
                        font.pixelSize: 11
                        wrapMode: Text.Wrap
                        textFormat: Text.PlainText
                    }
                    Controls.Button {
                        objectName: "triggers.actionError.dismiss"
                        text: "Dismiss"
                        flat: true
                        font.pixelSize: 10
                        palette.buttonText: Theme.textSecondary
                        onClicked: root.viewModel.dismissActionError()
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

            // Loading.
            Item {
                objectName: "triggers.loading"
                visible: root.state_ === "loading"
                width: parent.width
                height: visible ? Math.max(220, page.height - y) : 0
                Column {
                    anchors.centerIn: parent
                    spacing: 8
                    Controls.BusyIndicator {
                        anchors.horizontalCenter: parent.horizontalCenter
                        running: parent.parent.visible
                    }
                    Text {
                        anchors.horizontalCenter: parent.horizontalCenter
                        text: "Loading triggers..."
                        color: Theme.textTertiary
                        font.pixelSize: 12
                    }
                }
            }

            // Empty.
            Item {
                objectName: "triggers.empty"
                visible: root.state_ === "empty"
                width: parent.width
                height: visible ? Math.max(220, page.height - y) : 0
                Column {
                    anchors.centerIn: parent
                    spacing: 8
                    SymbolIcon {
                        anchors.horizontalCenter: parent.horizontalCenter
                        width: 26
                        height: 26
                        name: "clock.badge.exclamationmark"
                        color: Theme.textTertiary
                    }
                    Text {
                        anchors.horizontalCenter: parent.horizontalCenter
                        text: "No cron triggers found"
                        color: Theme.textTertiary
                        font.pixelSize: 13
                    }
                    Text {
                        anchors.horizontalCenter: parent.horizontalCenter
                        text: "Create one to schedule workflows."
                        color: Theme.textTertiary
                        font.pixelSize: 11
                    }
                }
            }

            // Rows.
            Item {
                visible: root.state_ === "list"
                width: parent.width
                height: visible ? rows.implicitHeight + 40 : 0
                Column {
                    id: rows
                    x: 20
                    y: 20
                    width: parent.width - 40
                    spacing: 10
                    Repeater {
                        id: list
                        model: root.viewModel.rows
                        TriggerRow {
                            required property int index
                            width: rows.width
                            current: page.activeFocus && index === root.currentIndex
                            onToggleRequested: root.viewModel.scheduleToggle(triggerId)
                            onDeleteRequested: root.viewModel.requestDelete(triggerId)
                        }
                    }
                }
            }
        }
    }

    Shared.ConfirmDialog {
        objectName: "triggers.deleteDialog"
        visible: root.viewModel.hasDeleteTarget
        title: "Delete Trigger"
        message: root.viewModel.deleteMessage
        confirmText: "Delete"
        confirmObjectName: "triggers.delete.confirm"
        dismissObjectName: "triggers.delete.cancel"
        onConfirmed: root.viewModel.confirmDelete()
        onDismissed: root.viewModel.cancelDelete()
    }
}
