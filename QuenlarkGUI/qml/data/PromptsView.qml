pragma ComponentBehavior: Bound

import QtQuick
import QtQuick.Controls as Controls
import QtQuick.Layouts
import Quenlark.Theme
import Quenlark.Editor
import Quenlark.Terminal
import Quenlark.Data
import Quenlark.Controls as Shared

// The prompts screen: the header with progress and refresh, then the error
// view or the split of the prompt list and the detail pane (the Source,
// Inputs and Preview tabs with Save). The source is edited in the
// highlighted editor, or in Neovim in a terminal in vim mode. Everything
// shown comes from the view model. Up and Down walk the list, Return moves
// into the source, Escape goes back to the list.
Rectangle {
    id: root
    objectName: "prompts.root"
    color: Theme.surface1

    required property PromptsViewModel viewModel

    Component.onCompleted: {
        viewModel.appear()
        list.forceActiveFocus()
    }
    Component.onDestruction: viewModel.disappear()

    function openSelected() {
        if (!viewModel.hasSelectedPrompt)
            return
        // The keyboard goes to the tab bar, not into the source: the editor
        // takes it only when clicked or tabbed into.
        viewModel.tab = "Source"
        for (let i = 0; i < promptTabs.count; ++i) {
            const button = promptTabs.itemAt(i)
            if (button && button.active) {
                button.forceActiveFocus(Qt.TabFocusReason)
                return
            }
        }
    }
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
                spacing: 8
                Text {
                    text: "Prompts"
                    color: Theme.textPrimary
                    font.pixelSize: 15
                    font.bold: true
                }
                Item { Layout.fillWidth: true }
                Item {
                    Layout.preferredWidth: 16
                    Layout.preferredHeight: 16
                    visible: root.viewModel.isLoading
                    Controls.BusyIndicator {
                        objectName: "prompts.loading"
                        anchors.centerIn: parent
                        width: 32
                        height: 32
                        scale: 0.5
                        running: parent.visible
                    }
                }
                Shared.SymbolButton {
                    side: 20
                    size: 12
                    tint: Theme.textSecondary
                    hoverTint: Theme.textPrimary
                    objectName: "prompts.refreshButton"
                    symbol: "arrow.clockwise"
                    onClicked: root.viewModel.refresh()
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

        Item {
            Layout.fillWidth: true
            Layout.fillHeight: true

            DataStateView {
                objectName: "prompts.errorState"
                anchors.centerIn: parent
                visible: root.viewModel.hasError
                spacing: 12
                symbol: "exclamationmark.triangle"
                symbolColor: Theme.warning
                symbolSize: 28
                message: root.viewModel.error
                messageColor: Theme.textSecondary
                messageSize: 13
                actionTitle: "Retry"
                actionObjectName: "prompts.retryButton"
                onActionTriggered: root.viewModel.refresh()
            }

            RowLayout {
                anchors.fill: parent
                spacing: 0
                visible: !root.viewModel.hasError

                // The list pane.
                Rectangle {
                    Layout.preferredWidth: 240
                    Layout.fillHeight: true
                    color: Theme.surface2

                    ListView {
                        id: list
                        objectName: "prompts.list"
                        anchors.fill: parent
                        clip: true
                        focus: true
                        activeFocusOnTab: true
                        boundsBehavior: Flickable.StopAtBounds
                        keyNavigationEnabled: false
                        // F5 is the list's refresh action: the prompts load
                        // again; the moves are every list's.
                        Keys.onPressed: event => {
                            if (event.key === Qt.Key_F5) {
                                root.viewModel.refresh()
                                event.accepted = true
                            } else if (root.viewModel.moveSelection(event.key, event.modifiers)) {
                                if (root.viewModel.selectedRow >= 0)
                                    positionViewAtIndex(root.viewModel.selectedRow, ListView.Contain)
                                event.accepted = true
                            }
                        }
                        model: root.viewModel.rows
                        currentIndex: root.viewModel.selectedRow
                        highlightFollowsCurrentItem: false
                        Controls.ScrollBar.vertical: Controls.ScrollBar { policy: Controls.ScrollBar.AlwaysOn }
                        Keys.onReturnPressed: root.openSelected()
                        Keys.onEnterPressed: root.openSelected()

                        delegate: Controls.AbstractButton {
                            id: promptRow
                            required property var modelData
                            width: ListView.view.width
                            implicitHeight: rowContent.implicitHeight + 21
                            objectName: modelData.objectName
                            focusPolicy: Qt.NoFocus
                            hoverEnabled: true
                            onClicked: {
                                root.viewModel.requestSelection(modelData.id)
                                list.forceActiveFocus()
                            }
                            background: Shared.SidebarRowBackground {
                                cornerRadius: 0
                                isSelected: promptRow.modelData.selected
                                Rectangle {
                                    anchors.left: parent.left
                                    anchors.top: parent.top
                                    anchors.bottom: parent.bottom
                                    width: 2
                                    visible: promptRow.modelData.selected && list.activeFocus
                                    color: Theme.accent
                                }
                                Rectangle {
                                    anchors.left: parent.left
                                    anchors.right: parent.right
                                    anchors.bottom: parent.bottom
                                    height: 1
                                    color: Theme.border
                                }
                            }
                            contentItem: Item { // qmllint disable deferred-property-id
                                RowLayout {
                                    id: rowContent
                                    x: 16
                                    y: 10
                                    width: promptRow.width - 32
                                    spacing: 10
                                    SymbolIcon {
                                        Layout.preferredWidth: 18
                                        Layout.preferredHeight: 12
                                        name: "doc.text"
                                        color: promptRow.modelData.selected ? Theme.accent : Theme.textTertiary
                                    }
                                    Column {
                                        Layout.fillWidth: true
                                        spacing: 2
                                        Text {
                                            width: parent.width
                                            text: promptRow.modelData.id
                                            textFormat: Text.PlainText
                                            elide: Text.ElideRight
                                            color: Theme.textPrimary
                                            font.pixelSize: 12
                                            font.weight: Font.Medium
                                        }
                                        Text {
                                            width: parent.width
                                            visible: promptRow.modelData.entryFile !== ""
                                            text: promptRow.modelData.entryFile
                                            textFormat: Text.PlainText
                                            elide: Text.ElideRight
                                            color: Theme.textTertiary
                                            font.family: Theme.monospaceFamily
                                            font.pixelSize: 10
                                        }
                                    }
                                }
                            }
                        }
                    }

                    DataStateView {
                        objectName: "prompts.emptyState"
                        anchors.centerIn: parent
                        visible: root.viewModel.showEmptyState
                        symbol: "doc.text"
                        message: "No prompts found"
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

                    DataStateView {
                        objectName: "prompts.placeholder"
                        anchors.centerIn: parent
                        visible: !root.viewModel.hasSelectedPrompt
                        symbol: "doc.text"
                        symbolSize: 28
                        message: "Select a prompt"
                        messageSize: 13
                    }

                    ColumnLayout {
                        anchors.fill: parent
                        spacing: 0
                        visible: root.viewModel.hasSelectedPrompt

                        // Tabs and Save.
                        Item {
                            Layout.fillWidth: true
                            Layout.preferredHeight: 36
                            RowLayout {
                                anchors.fill: parent
                                spacing: 0
                                Repeater {
                                    id: promptTabs
                                    model: ["Source", "Inputs", "Preview"]
                                    delegate: Controls.AbstractButton {
                                        id: tabButton
                                        required property string modelData
                                        readonly property bool active: root.viewModel.tab === modelData
                                        objectName: "prompts.tab." + modelData.toLowerCase()
                                        Layout.fillHeight: true
                                        implicitWidth: tabRow.implicitWidth + 28
                                        focusPolicy: Qt.TabFocus
                                        hoverEnabled: true
                                        onClicked: root.viewModel.tab = modelData
                                        Keys.onReturnPressed: clicked()
                                        background: Rectangle {
                                            color: tabButton.hovered && !tabButton.active ? Theme.rowHover : "transparent"
                                            Rectangle {
                                                anchors.left: parent.left
                                                anchors.right: parent.right
                                                anchors.bottom: parent.bottom
                                                height: 2
                                                color: tabButton.active || tabButton.visualFocus ? Theme.accent
                                                                                                 : "transparent"
                                            }
                                        }
                                        contentItem: Item { // qmllint disable deferred-property-id
                                            Row {
                                                id: tabRow
                                                anchors.centerIn: parent
                                                spacing: 5
                                                Text {
                                                    anchors.verticalCenter: parent.verticalCenter
                                                    text: tabButton.modelData
                                                    color: tabButton.active ? Theme.accent : Theme.textSecondary
                                                    font.pixelSize: 12
                                                    font.weight: tabButton.active ? Font.DemiBold : Font.Normal
                                                }
                                                Rectangle {
                                                    anchors.verticalCenter: parent.verticalCenter
                                                    visible: tabButton.modelData === "Inputs"
                                                             && root.viewModel.inputValuesChanged
                                                    width: 6
                                                    height: 6
                                                    radius: 3
                                                    color: Theme.warning
                                                    Accessible.name: "Unsaved input values"
                                                }
                                            }
                                        }
                                    }
                                }
                                Item { Layout.fillWidth: true }
                                Text {
                                    objectName: "prompts.saveError"
                                    Layout.rightMargin: 4
                                    Layout.maximumWidth: 320
                                    visible: root.viewModel.saveError !== ""
                                    text: root.viewModel.saveError
                                    textFormat: Text.PlainText
                                    elide: Text.ElideRight
                                    maximumLineCount: 1
                                    color: Theme.danger
                                    font.pixelSize: 11
                                }
                                Controls.AbstractButton {
                                    id: saveButton
                                    objectName: "prompts.saveButton"
                                    Layout.rightMargin: 12
                                    visible: root.viewModel.hasUnsavedSource
                                    enabled: !root.viewModel.isSavingSelectedPrompt && !root.viewModel.isRefetchingSource
                                    implicitHeight: 26
                                    implicitWidth: saveRow.implicitWidth + 24
                                    focusPolicy: Qt.TabFocus
                                    onClicked: root.viewModel.save()
                                    Keys.onReturnPressed: clicked()
                                    background: Rectangle {
                                        radius: 6
                                        color: Theme.accent
                                        border.width: saveButton.visualFocus ? 1 : 0
                                        border.color: Theme.textPrimary
                                    }
                                    contentItem: Item { // qmllint disable deferred-property-id
                                        Row {
                                            id: saveRow
                                            anchors.centerIn: parent
                                            spacing: 4
                                            Controls.BusyIndicator {
                                                anchors.verticalCenter: parent.verticalCenter
                                                width: 10
                                                height: 10
                                                visible: root.viewModel.isSavingSelectedPrompt
                                                running: visible
                                            }
                                            Text {
                                                anchors.verticalCenter: parent.verticalCenter
                                                text: "Save"
                                                color: Theme.textPrimary
                                                font.pixelSize: 11
                                                font.weight: Font.Medium
                                            }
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

                        // Source tab.
                        Item {
                            Layout.fillWidth: true
                            Layout.fillHeight: true
                            visible: root.viewModel.tab === "Source"

                            SyntaxHighlightedTextEditor {
                                id: editor
                                anchors.fill: parent
                                anchors.margins: 1
                                visible: terminalRepeater.shownSessionId === "" && !root.viewModel.isRefetchingSource
                                accessibilityIdentifier: "prompts.sourceEditor"
                                language: root.viewModel.language
                                fontSize: 12
                                isEditable: true
                                Component.onCompleted: text = root.viewModel.source
                                onTextChanged: if (text !== root.viewModel.source) root.viewModel.source = text
                                Keys.onEscapePressed: list.forceActiveFocus()
                                Connections {
                                    target: root.viewModel
                                    function onSourceChanged() {
                                        if (editor.text !== root.viewModel.source)
                                            editor.text = root.viewModel.source
                                    }
                                }
                            }

                            // The embedded Neovim; a new session id makes a new terminal (the
                            // repeater's one entry is the id, so a new id makes the pane anew).
                            Repeater {
                                id: terminalRepeater
                                objectName: "prompts.nvimTerminalLoader"
                                property string shownSessionId: root.viewModel.activeSession.sessionId || "" // qmllint disable type
                                model: shownSessionId !== "" ? [shownSessionId] : []
                                delegate: TerminalPane {
                                    id: pane
                                    required property string modelData
                                    anchors.fill: parent
                                    objectName: "prompts.nvimTerminal"
                                    sessionId: modelData
                                    command: root.viewModel.activeSession.command || "" // qmllint disable type
                                    workingDirectory: root.viewModel.activeSession.workingDirectory || "" // qmllint disable type
                                    Component.onCompleted: root.viewModel.terminal = pane.terminal
                                    Component.onDestruction: if (root.viewModel.terminal === pane.terminal)
                                                                 root.viewModel.terminal = null
                                }
                            }
                        }

                        // Inputs tab.
                        Flickable {
                            id: inputsPane
                            objectName: "prompts.inputs"
                            Layout.fillWidth: true
                            Layout.fillHeight: true
                            visible: root.viewModel.tab === "Inputs"
                            clip: true
                            contentHeight: inputsColumn.implicitHeight + 40
                            boundsBehavior: Flickable.StopAtBounds
                            Controls.ScrollBar.vertical: Controls.ScrollBar { policy: Controls.ScrollBar.AlwaysOn }

                            Column {
                                id: inputsColumn
                                x: 20
                                y: 20
                                width: inputsPane.width - 40
                                spacing: 12

                                Text {
                                    visible: root.viewModel.inputs.length === 0
                                    padding: 20
                                    text: "No inputs discovered"
                                    color: Theme.textTertiary
                                    font.pixelSize: 12
                                }
                                Row {
                                    visible: root.viewModel.inputs.length > 0
                                    spacing: 8
                                    Text {
                                        anchors.verticalCenter: parent.verticalCenter
                                        text: "DISCOVERED INPUTS"
                                        color: Theme.textTertiary
                                        font.pixelSize: 10
                                        font.bold: true
                                    }
                                    Rectangle {
                                        objectName: "prompts.inputs.unsaved"
                                        anchors.verticalCenter: parent.verticalCenter
                                        visible: root.viewModel.inputValuesChanged
                                        implicitWidth: badgeText.implicitWidth + 10
                                        implicitHeight: badgeText.implicitHeight + 2
                                        radius: 3
                                        color: Theme.pillFill
                                        border.width: 1
                                        border.color: Theme.pillBorder
                                        Text {
                                            id: badgeText
                                            anchors.centerIn: parent
                                            text: "UNSAVED VALUES"
                                            color: Theme.warning
                                            font.pixelSize: 9
                                            font.bold: true
                                        }
                                    }
                                }
                                Repeater {
                                    model: root.viewModel.inputs
                                    delegate: Column {
                                        id: inputRow
                                        required property var modelData
                                        objectName: "prompts.input." + modelData.name
                                        width: inputsColumn.width
                                        spacing: 4
                                        Row {
                                            spacing: 8
                                            Text {
                                                anchors.verticalCenter: parent.verticalCenter
                                                text: inputRow.modelData.name
                                                textFormat: Text.PlainText
                                                color: Theme.textPrimary
                                                font.pixelSize: 12
                                                font.weight: Font.Medium
                                            }
                                            Rectangle {
                                                anchors.verticalCenter: parent.verticalCenter
                                                visible: inputRow.modelData.type !== ""
                                                implicitWidth: typeText.implicitWidth + 8
                                                implicitHeight: typeText.implicitHeight + 2
                                                radius: 3
                                                color: Theme.pillFill
                                                border.width: 1
                                                border.color: Theme.pillBorder
                                                Text {
                                                    id: typeText
                                                    anchors.centerIn: parent
                                                    text: inputRow.modelData.type
                                                    textFormat: Text.PlainText
                                                    color: Theme.textTertiary
                                                    font.family: Theme.monospaceFamily
                                                    font.pixelSize: 10
                                                }
                                            }
                                        }
                                        Controls.TextField {
                                            id: valueField
                                            objectName: "prompts.input." + inputRow.modelData.name + ".value"
                                            width: parent.width
                                            height: 30
                                            leftPadding: 10
                                            rightPadding: 10
                                            placeholderText: inputRow.modelData.placeholder
                                            placeholderTextColor: Theme.textTertiary
                                            color: Theme.textPrimary
                                            font.pixelSize: 12
                                            text: inputRow.modelData.value
                                            onTextEdited: root.viewModel.setInputValue(inputRow.modelData.name, text)
                                            background: Rectangle {
                                                radius: 6
                                                color: Theme.inputBackground
                                                border.width: 1
                                                border.color: valueField.activeFocus ? Theme.accent : Theme.border
                                            }
                                        }
                                    }
                                }
                                Controls.AbstractButton {
                                    id: previewWithValues
                                    objectName: "prompts.previewWithValues"
                                    visible: root.viewModel.inputs.length > 0
                                    topPadding: 8
                                    implicitWidth: previewRow.implicitWidth
                                    implicitHeight: previewRow.implicitHeight + 8
                                    focusPolicy: Qt.TabFocus
                                    onClicked: root.viewModel.preview(true)
                                    Keys.onReturnPressed: clicked()
                                    background: null
                                    contentItem: Row { // qmllint disable deferred-property-id
                                        id: previewRow
                                        spacing: 4
                                        SymbolIcon {
                                            anchors.verticalCenter: parent.verticalCenter
                                            width: 12
                                            height: 12
                                            name: "eye"
                                            color: Theme.accent
                                        }
                                        Text {
                                            anchors.verticalCenter: parent.verticalCenter
                                            text: "Preview with values"
                                            color: Theme.accent
                                            font.pixelSize: 12
                                            font.weight: Font.Medium
                                            font.underline: previewWithValues.visualFocus
                                        }
                                    }
                                }
                            }
                        }

                        // Preview tab.
                        Item {
                            Layout.fillWidth: true
                            Layout.fillHeight: true
                            visible: root.viewModel.tab === "Preview"

                            Row {
                                objectName: "prompts.preview.rendering"
                                x: 20
                                y: 20
                                spacing: 6
                                visible: root.viewModel.isPreviewing
                                Controls.BusyIndicator {
                                    anchors.verticalCenter: parent.verticalCenter
                                    width: 12
                                    height: 12
                                    running: parent.visible
                                }
                                Text {
                                    anchors.verticalCenter: parent.verticalCenter
                                    text: "Rendering..."
                                    color: Theme.textTertiary
                                    font.pixelSize: 11
                                }
                            }
                            Flickable {
                                id: previewPane
                                anchors.fill: parent
                                visible: !root.viewModel.isPreviewing && root.viewModel.hasPreview
                                clip: true
                                contentHeight: previewText.implicitHeight + 40
                                boundsBehavior: Flickable.StopAtBounds
                                Controls.ScrollBar.vertical: Controls.ScrollBar { policy: Controls.ScrollBar.AlwaysOn }
                                TextEdit {
                                    id: previewText
                                    objectName: "prompts.preview.text"
                                    x: 20
                                    y: 20
                                    width: previewPane.width - 40
                                    readOnly: true
                                    selectByMouse: true
                                    wrapMode: TextEdit.Wrap
                                    text: root.viewModel.previewText
                                    textFormat: TextEdit.PlainText
                                    color: Theme.textPrimary
                                    selectionColor: Theme.pillActive
                                    font.pixelSize: 12
                                }
                            }
                            DataStateView {
                                objectName: "prompts.preview.empty"
                                anchors.centerIn: parent
                                visible: !root.viewModel.isPreviewing && !root.viewModel.hasPreview
                                message: "No preview available"
                                actionTitle: "Generate Preview"
                                actionObjectName: "prompts.generatePreview"
                                onActionTriggered: root.viewModel.preview(true)
                            }
                        }
                    }
                }
            }
        }
    }

    Shared.ConfirmDialog {
        objectName: "prompts.unsavedAlert"
        visible: root.viewModel.showUnsavedAlert
        title: "Unsaved Changes"
        message: "You have unsaved changes. Discard them?"
        confirmText: "Discard"
        confirmObjectName: "prompts.unsavedAlert.discard"
        dismissObjectName: "prompts.unsavedAlert.cancel"
        onConfirmed: {
            root.viewModel.discardAndSelectPending()
            list.forceActiveFocus()
        }
        onDismissed: {
            root.viewModel.cancelPendingSelection()
            list.forceActiveFocus()
        }
    }
}
