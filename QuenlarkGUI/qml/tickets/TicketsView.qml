pragma ComponentBehavior: Bound

import QtQuick
import QtQuick.Controls as Controls
import QtQuick.Layouts
import Quenlark.Theme
import Quenlark.Surfaces
import Quenlark.Terminal
import Quenlark.Tickets
import Quenlark.Controls as Shared

// The tickets screen: a header with the count, search, create toggle and
// refresh; the error banner; the list column (create form, rows or the empty
// state) beside the detail pane (the selected ticket's editor, or its Neovim
// terminal in Neovim mode). Everything shown comes from the view model; this
// file only lays it out. Up and Down walk the list, Return moves into the
// editor, Escape in the editor goes back to the list.
Rectangle {
    id: root
    objectName: "tickets.root"
    color: Theme.surface1

    required property TicketsViewModel viewModel

    Component.onCompleted: {
        viewModel.appear()
        list.forceActiveFocus()
    }
    Component.onDestruction: viewModel.disappear()

    function openSelected() {
        if (!viewModel.hasSelectedTicket)
            return
        // The keyboard goes to the ticket's header buttons, not into the
        // file: the editor takes it only when clicked or tabbed into.
        for (const button of [detailSave, detailReload, detailDelete]) {
            if (button.visible && button.enabled) {
                button.forceActiveFocus(Qt.TabFocusReason)
                return
            }
        }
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
                spacing: 10
                Text {
                    text: "Tickets"
                    color: Theme.textPrimary
                    font.pixelSize: 15
                    font.bold: true
                }
                Rectangle {
                    objectName: "tickets.count"
                    implicitWidth: countText.implicitWidth + 14
                    implicitHeight: countText.implicitHeight + 6
                    radius: height / 2
                    color: Theme.pillFill
                    border.width: 1
                    border.color: Theme.pillBorder
                    Text {
                        id: countText
                        anchors.centerIn: parent
                        text: root.viewModel.ticketCount
                        color: Theme.textTertiary
                        font.pixelSize: 11
                        font.weight: Font.DemiBold
                    }
                }
                Item { Layout.fillWidth: true }
                Rectangle {
                    Layout.preferredWidth: 240
                    Layout.preferredHeight: 30
                    radius: 6
                    color: Theme.inputBackground
                    border.width: 1
                    border.color: search.activeFocus ? Theme.accent : Theme.border
                    SymbolIcon {
                        id: searchIcon
                        anchors.left: parent.left
                        anchors.leftMargin: 8
                        anchors.verticalCenter: parent.verticalCenter
                        width: 12
                        height: 12
                        name: "magnifyingglass"
                        color: Theme.textTertiary
                    }
                    Controls.TextField {
                        id: search
                        objectName: "tickets.search"
                        anchors.left: searchIcon.right
                        anchors.right: parent.right
                        anchors.verticalCenter: parent.verticalCenter
                        placeholderText: "Search tickets..."
                        placeholderTextColor: Theme.textTertiary
                        color: Theme.textPrimary
                        font.pixelSize: 12
                        background: null
                        text: root.viewModel.searchText
                        onTextEdited: root.viewModel.searchText = text
                        Keys.onDownPressed: list.forceActiveFocus()
                        Keys.onEscapePressed: list.forceActiveFocus()
                    }
                }
                Controls.AbstractButton {
                    id: createToggle
                    objectName: "tickets.createButton"
                    Layout.preferredWidth: 20
                    Layout.preferredHeight: 20
                    focusPolicy: Qt.TabFocus
                    onClicked: {
                        root.viewModel.toggleCreateForm()
                        if (root.viewModel.showCreateForm)
                            newId.forceActiveFocus()
                    }
                    Keys.onReturnPressed: clicked()
                    contentItem: SymbolIcon {
                        name: root.viewModel.showCreateForm ? "xmark" : "plus"
                        color: Theme.accent
                    }
                }
                Item {
                    Layout.preferredWidth: 16
                    Layout.preferredHeight: 16
                    visible: root.viewModel.isLoading
                    Controls.BusyIndicator {
                        objectName: "tickets.loading"
                        anchors.centerIn: parent
                        width: 32
                        height: 32
                        scale: 0.5
                        running: parent.visible
                    }
                }
                Controls.AbstractButton {
                    id: refreshButton
                    objectName: "tickets.refreshButton"
                    Layout.preferredWidth: 20
                    Layout.preferredHeight: 20
                    focusPolicy: Qt.TabFocus
                    onClicked: root.viewModel.refresh()
                    Keys.onReturnPressed: clicked()
                    contentItem: Item {
                        SymbolIcon {
                            anchors.centerIn: parent
                            width: 12
                            height: 12
                            name: "arrow.clockwise"
                            color: refreshButton.hovered || refreshButton.visualFocus ? Theme.textPrimary
                                                                                         : Theme.textSecondary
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

        // Error banner.
        Rectangle {
            objectName: "tickets.error"
            Layout.fillWidth: true
            Layout.preferredHeight: bannerRow.implicitHeight + 16
            visible: root.viewModel.hasError
            color: Qt.rgba(248 / 255, 113 / 255, 113 / 255, 0.10)
            RowLayout {
                id: bannerRow
                anchors.fill: parent
                anchors.leftMargin: 14
                anchors.rightMargin: 14
                spacing: 8
                SymbolIcon {
                    Layout.preferredWidth: 12
                    Layout.preferredHeight: 12
                    name: "exclamationmark.triangle"
                    color: Theme.danger
                }
                Text {
                    objectName: "tickets.error.message"
                    Layout.fillWidth: true
                    text: root.viewModel.error
                    textFormat: Text.PlainText
                    wrapMode: Text.Wrap
                    maximumLineCount: 2
                    elide: Text.ElideRight
                    color: Theme.danger
                    font.pixelSize: 11
                }
                Shared.FilledButton {
                    objectName: "tickets.error.dismiss"
                    title: "Dismiss"
                    tint: Theme.danger
                    fill: "transparent"
                    onClicked: root.viewModel.dismissError()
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

        RowLayout {
            Layout.fillWidth: true
            Layout.fillHeight: true
            spacing: 0

            // The list column.
            Rectangle {
                Layout.preferredWidth: 340
                Layout.fillHeight: true
                color: Theme.surface2

                ColumnLayout {
                    anchors.fill: parent
                    spacing: 0

                    // Create form.
                    Rectangle {
                        objectName: "tickets.create.form"
                        Layout.fillWidth: true
                        Layout.preferredHeight: form.implicitHeight + 28
                        visible: root.viewModel.showCreateForm
                        color: Qt.rgba(12 / 255, 14 / 255, 22 / 255, 0.45)
                        ColumnLayout {
                            id: form
                            x: 14
                            y: 14
                            width: parent.width - 28
                            spacing: 8
                            Text {
                                text: "NEW TICKET"
                                color: Theme.textTertiary
                                font.pixelSize: 10
                                font.bold: true
                            }
                            Controls.TextField {
                                id: newId
                                objectName: "tickets.create.id"
                                Layout.fillWidth: true
                                Layout.preferredHeight: 30
                                placeholderText: "ticket-id (e.g. feat-login-flow)"
                                placeholderTextColor: Theme.textTertiary
                                color: Theme.textPrimary
                                font.family: Theme.monospaceFamily
                                font.pixelSize: 12
                                text: root.viewModel.newTicketId
                                onTextEdited: root.viewModel.newTicketId = text
                                Keys.onReturnPressed: if (root.viewModel.canCreate) root.viewModel.submitCreate()
                                Keys.onEscapePressed: {
                                    root.viewModel.cancelNewTicket()
                                    list.forceActiveFocus()
                                }
                                background: Rectangle {
                                    radius: 6
                                    color: Theme.inputBackground
                                    border.width: 1
                                    border.color: newId.activeFocus ? Theme.accent : Theme.border
                                }
                            }
                            Rectangle {
                                Layout.fillWidth: true
                                Layout.preferredHeight: 80
                                radius: 6
                                color: Theme.inputBackground
                                border.width: 1
                                border.color: newContent.activeFocus ? Theme.accent : Theme.border
                                Controls.ScrollView {
                                    anchors.fill: parent
                                    Controls.TextArea {
                                        id: newContent
                                        objectName: "tickets.create.content"
                                        color: Theme.textPrimary
                                        font.family: Theme.monospaceFamily
                                        font.pixelSize: 12
                                        wrapMode: TextEdit.Wrap
                                        background: null
                                        text: root.viewModel.newTicketContent
                                        onTextChanged: if (text !== root.viewModel.newTicketContent)
                                                           root.viewModel.newTicketContent = text
                                        Keys.onEscapePressed: root.viewModel.cancelNewTicket()
                                    }
                                }
                            }
                            RowLayout {
                                spacing: 8
                                Shared.FilledButton {
                                    objectName: "tickets.create.submit"
                                    title: "Create"
                                    tint: "white"
                                    fill: Theme.accent
                                    busy: root.viewModel.isCreating
                                    enabled: root.viewModel.canCreate
                                    onClicked: root.viewModel.submitCreate()
                                }
                                Shared.FilledButton {
                                    objectName: "tickets.create.cancel"
                                    title: "Cancel"
                                    tint: Theme.textSecondary
                                    onClicked: {
                                        root.viewModel.cancelNewTicket()
                                        list.forceActiveFocus()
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

                    ListView {
                        id: list
                        objectName: "tickets.list"
                        Layout.fillWidth: true
                        Layout.fillHeight: true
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
                        Keys.onReturnPressed: root.openSelected()
                        Keys.onEnterPressed: root.openSelected()

                        delegate: TicketRow {
                            width: ListView.view.width
                            listFocused: list.activeFocus
                            onClicked: {
                                root.viewModel.requestSelection(ticketId)
                                list.forceActiveFocus()
                            }
                            onHoverReported: inside => inside ? root.viewModel.hoverEntered(ticketId)
                                                              : root.viewModel.hoverExited(ticketId)
                        }
                    }
                }

                // Empty state.
                Column {
                    objectName: "tickets.empty"
                    anchors.centerIn: parent
                    visible: root.viewModel.showEmptyState
                    spacing: 8
                    SymbolIcon {
                        anchors.horizontalCenter: parent.horizontalCenter
                        width: 24
                        height: 24
                        name: "ticket"
                        color: Theme.textTertiary
                    }
                    Text {
                        anchors.horizontalCenter: parent.horizontalCenter
                        text: "No tickets found"
                        color: Theme.textTertiary
                        font.pixelSize: 12
                    }
                }
            }
            Rectangle {
                Layout.preferredWidth: 1
                Layout.fillHeight: true
                color: Theme.border
            }

            // The detail pane.
            Item {
                Layout.fillWidth: true
                Layout.fillHeight: true

                Column {
                    objectName: "tickets.detail.placeholder"
                    anchors.centerIn: parent
                    visible: !root.viewModel.hasSelectedTicket
                    spacing: 10
                    SymbolIcon {
                        anchors.horizontalCenter: parent.horizontalCenter
                        width: 28
                        height: 28
                        name: "ticket"
                        color: Theme.textTertiary
                    }
                    Text {
                        anchors.horizontalCenter: parent.horizontalCenter
                        text: "Select a ticket"
                        color: Theme.textTertiary
                        font.pixelSize: 13
                    }
                }

                ColumnLayout {
                    anchors.fill: parent
                    spacing: 0
                    visible: root.viewModel.hasSelectedTicket

                    // Detail header.
                    Item {
                        Layout.fillWidth: true
                        Layout.preferredHeight: 48
                        RowLayout {
                            anchors.fill: parent
                            anchors.leftMargin: 20
                            anchors.rightMargin: 20
                            spacing: 10
                            Text {
                                objectName: "tickets.detail.title"
                                Layout.fillWidth: true
                                text: root.viewModel.selectedId
                                textFormat: Text.PlainText
                                elide: Text.ElideRight
                                color: Theme.textPrimary
                                font.family: Theme.monospaceFamily
                                font.pixelSize: 14
                                font.bold: true
                            }
                            Rectangle {
                                objectName: "tickets.detail.modified"
                                visible: root.viewModel.isDirty
                                implicitWidth: modifiedText.implicitWidth + 12
                                implicitHeight: modifiedText.implicitHeight + 6
                                radius: 4
                                color: Qt.rgba(251 / 255, 191 / 255, 36 / 255, 0.14)
                                Text {
                                    id: modifiedText
                                    anchors.centerIn: parent
                                    text: "Modified"
                                    color: Theme.warning
                                    font.pixelSize: 10
                                    font.weight: Font.DemiBold
                                }
                            }
                            Shared.FilledButton {
                                id: detailSave
                                objectName: "tickets.detail.save"
                                visible: root.viewModel.isDirty
                                title: "Save"
                                tint: "white"
                                fill: Theme.accent
                                busy: root.viewModel.isSaving
                                enabled: !root.viewModel.isSaving && !root.viewModel.isDeleting
                                onClicked: root.viewModel.save()
                            }
                            Rectangle {
                                objectName: "tickets.detail.nvimBadge"
                                visible: terminalRepeater.active
                                implicitWidth: nvimText.implicitWidth + 12
                                implicitHeight: nvimText.implicitHeight + 6
                                radius: 4
                                color: Qt.rgba(52 / 255, 211 / 255, 153 / 255, 0.14)
                                Text {
                                    id: nvimText
                                    anchors.centerIn: parent
                                    text: "Neovim"
                                    color: Theme.success
                                    font.pixelSize: 10
                                    font.weight: Font.DemiBold
                                }
                            }
                            Shared.FilledButton {
                                id: detailReload
                                objectName: "tickets.detail.nvimReload"
                                visible: terminalRepeater.active
                                title: "Reload"
                                symbol: "arrow.clockwise"
                                tint: Theme.textSecondary
                                enabled: !root.viewModel.isLoading && !root.viewModel.isDeleting
                                onClicked: root.viewModel.refresh()
                            }
                            Shared.FilledButton {
                                id: detailDelete
                                objectName: "tickets.detail.delete"
                                title: "Delete"
                                symbol: "trash"
                                tint: Theme.danger
                                fill: "transparent"
                                busy: root.viewModel.isDeleting
                                enabled: !root.viewModel.isDeleting && !root.viewModel.isSaving
                                onClicked: root.viewModel.requestDelete()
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

                    // Neovim notice.
                    Rectangle {
                        objectName: "tickets.detail.nvimFallback"
                        Layout.fillWidth: true
                        Layout.preferredHeight: noticeRow.implicitHeight + 16
                        visible: !terminalRepeater.active && root.viewModel.neovimFallbackMessage !== ""
                        color: Qt.rgba(251 / 255, 191 / 255, 36 / 255, 0.10)
                        RowLayout {
                            id: noticeRow
                            anchors.fill: parent
                            anchors.leftMargin: 14
                            anchors.rightMargin: 14
                            spacing: 8
                            SymbolIcon {
                                Layout.preferredWidth: 12
                                Layout.preferredHeight: 12
                                name: "terminal"
                                color: Theme.warning
                            }
                            Text {
                                objectName: "tickets.detail.nvimFallback.message"
                                Layout.fillWidth: true
                                text: root.viewModel.neovimFallbackMessage
                                textFormat: Text.PlainText
                                wrapMode: Text.Wrap
                                color: Theme.warning
                                font.pixelSize: 11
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

                    MarkdownTextEditor {
                        id: editor
                        Layout.fillWidth: true
                        Layout.fillHeight: true
                        visible: !terminalRepeater.active
                        accessibilityIdentifier: "tickets.detail.editor"
                        Component.onCompleted: text = root.viewModel.detailContent
                        onTextChanged: if (text !== root.viewModel.detailContent) root.viewModel.detailContent = text
                        Keys.onEscapePressed: list.forceActiveFocus()
                        Connections {
                            target: root.viewModel
                            function onDetailContentChanged() {
                                if (editor.text !== root.viewModel.detailContent)
                                    editor.text = root.viewModel.detailContent
                            }
                        }
                    }

                    // The embedded Neovim; a new session id makes a new terminal (the
                    // repeater's one entry is the id, so a new id makes the pane anew).
                    Repeater {
                        id: terminalRepeater
                        objectName: "tickets.detail.nvimTerminalLoader"
                        property string shownSessionId: root.viewModel.activeSession.sessionId || "" // qmllint disable type
                        readonly property bool active: shownSessionId !== ""
                        model: active ? [shownSessionId] : []
                        delegate: TerminalPane {
                            id: pane
                            required property string modelData
                            Layout.fillWidth: true
                            Layout.fillHeight: true
                            objectName: "tickets.detail.nvimTerminal"
                            sessionId: modelData
                            command: root.viewModel.activeSession.command || "" // qmllint disable type
                            workingDirectory: root.viewModel.activeSession.workingDirectory || "" // qmllint disable type
                            Component.onCompleted: root.viewModel.terminal = pane.terminal
                            Component.onDestruction: if (root.viewModel.terminal === pane.terminal)
                                                         root.viewModel.terminal = null
                        }
                    }
                }
            }
        }
    }

    Shared.ConfirmDialog {
        objectName: "tickets.unsavedAlert"
        visible: root.viewModel.showUnsavedAlert
        title: "Unsaved Changes"
        message: "You have unsaved ticket changes. Discard them?"
        confirmText: "Discard"
        confirmObjectName: "tickets.unsavedAlert.discard"
        dismissObjectName: "tickets.unsavedAlert.cancel"
        onConfirmed: {
            root.viewModel.discardAndSelectPending()
            list.forceActiveFocus()
        }
        onDismissed: {
            root.viewModel.cancelPendingSelection()
            list.forceActiveFocus()
        }
    }

    Shared.ConfirmDialog {
        objectName: "tickets.deleteAlert"
        visible: root.viewModel.showDeleteAlert
        title: "Delete Ticket"
        message: "This permanently deletes the selected ticket file."
        confirmText: "Delete"
        confirmObjectName: "tickets.deleteAlert.delete"
        dismissObjectName: "tickets.deleteAlert.cancel"
        onConfirmed: {
            root.viewModel.confirmDelete()
            list.forceActiveFocus()
        }
        onDismissed: {
            root.viewModel.cancelDelete()
            list.forceActiveFocus()
        }
    }
}
