pragma ComponentBehavior: Bound

import QtQuick
import Quenlark.Controls as Shared
import QtQuick.Controls as Controls
import QtQuick.Layouts
import Quenlark.Theme
import Quenlark.Editor
import Quenlark.Terminal
import Quenlark.Workflows

// The Imports tab: the imported components and prompts in a column (Up and
// Down walk it, Return opens the file in the editor) beside the editor of the
// selected file.
RowLayout {
    id: tab
    required property WorkflowsViewModel viewModel
    readonly property var selected: viewModel.source.selectedImport
    spacing: 0

    function focusList() { files.forceActiveFocus() }
    onSelectedChanged: if (editor.text !== (selected.source || "")) editor.text = selected.source || ""

    Rectangle {
        Layout.preferredWidth: 200
        Layout.fillHeight: true
        color: Theme.surface2

        WorkflowCenteredState {
            anchors.fill: parent
            visible: tab.viewModel.source.importRows.length === 0
            symbol: "tray"
            symbolSize: 20
            message: "No imports found"
            messageSize: 11
        }

        ListView {
            id: files
            objectName: "workflows.importList"
            anchors.fill: parent
            visible: count > 0
            clip: true
            focus: true
            activeFocusOnTab: true
            boundsBehavior: Flickable.StopAtBounds
            model: tab.viewModel.source.importRows
            currentIndex: {
                const rows = tab.viewModel.source.importRows
                for (let i = 0; i < rows.length; ++i)
                    if (rows[i].index === tab.viewModel.source.selectedFileIndex)
                        return i
                return -1
            }
            highlightFollowsCurrentItem: false
            Controls.ScrollBar.vertical: Controls.ScrollBar { policy: Controls.ScrollBar.AsNeeded }
            section.property: "section"
            // Parented to the list: a component made in script is otherwise the
            // garbage collector's to take while the list still makes items of it.
            section.delegate: Qt.createComponent("WorkflowImportSection.qml", Component.PreferSynchronous, files)
            function step(delta) {
                const rows = tab.viewModel.source.importRows
                const next = Math.max(0, Math.min(rows.length - 1, currentIndex + delta))
                if (rows.length > 0)
                    tab.viewModel.source.selectFile(rows[next].index)
            }
            Keys.onUpPressed: step(-1)
            Keys.onDownPressed: step(1)
            Keys.onReturnPressed: editor.textArea.forceActiveFocus()
            Keys.onEnterPressed: editor.textArea.forceActiveFocus()

            delegate: Controls.AbstractButton {
                id: fileRow
                required property var modelData
                readonly property bool isSelected: modelData.index === tab.viewModel.source.selectedFileIndex
                objectName: "workflows.import." + modelData.name
                width: ListView.view.width
                implicitHeight: fileTexts.implicitHeight + 16 + 1
                hoverEnabled: true
                focusPolicy: Qt.NoFocus
                onClicked: {
                    tab.viewModel.source.selectFile(modelData.index)
                    files.forceActiveFocus()
                }
                background: Item {
                    Shared.SidebarRowBackground {
                        anchors.fill: parent
                        anchors.bottomMargin: 1
                        cornerRadius: 0
                        isSelected: fileRow.isSelected
                    }
                    Rectangle {
                        width: 2
                        height: parent.height - 1
                        visible: fileRow.isSelected && files.activeFocus
                        color: Theme.accent
                    }
                    Rectangle {
                        x: 36
                        anchors.right: parent.right
                        anchors.bottom: parent.bottom
                        height: 1
                        color: Theme.border
                    }
                }
                contentItem: Item { // qmllint disable deferred-property-id
                    SymbolIcon {
                        x: 12 + 2
                        anchors.verticalCenter: parent.verticalCenter
                        width: 11
                        height: 11
                        name: fileRow.modelData.kind === "Component" ? "puzzlepiece" : "doc.text"
                        color: fileRow.isSelected ? Theme.accent : Theme.textTertiary
                    }
                    Column {
                        id: fileTexts
                        x: 12 + 16 + 8
                        anchors.verticalCenter: parent.verticalCenter
                        width: parent.width - x - 12 - 14
                        spacing: 1
                        Text {
                            width: parent.width
                            text: fileRow.modelData.name
                            color: Theme.textPrimary
                            font.pixelSize: 11
                            font.weight: Font.Medium
                            elide: Text.ElideRight
                            textFormat: Text.PlainText
                        }
                        Text {
                            width: parent.width
                            text: fileRow.modelData.id
                            color: Theme.textTertiary
                            font.pixelSize: 9
                            font.family: Theme.monospaceFamily
                            elide: Text.ElideMiddle
                            textFormat: Text.PlainText
                        }
                    }
                    Rectangle {
                        anchors.right: parent.right
                        anchors.rightMargin: 12
                        anchors.verticalCenter: parent.verticalCenter
                        visible: fileRow.modelData.modified
                        width: 6
                        height: 6
                        radius: 3
                        color: Theme.warning
                    }
                }
            }
        }
    }
    Rectangle {
        Layout.preferredWidth: 1
        Layout.fillHeight: true
        color: Theme.border
    }

    Item {
        Layout.fillWidth: true
        Layout.fillHeight: true

        WorkflowCenteredState {
            anchors.fill: parent
            visible: tab.selected.id === undefined
            symbol: "doc.text.magnifyingglass"
            symbolSize: 24
            message: "Select an imported file to edit"
            messageSize: 12
        }

        ColumnLayout {
            anchors.fill: parent
            visible: tab.selected.id !== undefined
            spacing: 0
            Rectangle {
                Layout.fillWidth: true
                Layout.preferredHeight: fileHeader.implicitHeight + 16 + 1
                color: Theme.surface2
                Row {
                    id: fileHeader
                    x: 12
                    anchors.verticalCenter: parent.verticalCenter
                    anchors.verticalCenterOffset: -0.5
                    spacing: 8
                    SymbolIcon {
                        anchors.verticalCenter: parent.verticalCenter
                        width: 11
                        height: 11
                        name: tab.selected.kind === "Component" ? "puzzlepiece" : "doc.text"
                        color: Theme.accent
                    }
                    Text {
                        anchors.verticalCenter: parent.verticalCenter
                        text: tab.selected.id || ""
                        color: Theme.textSecondary
                        font.pixelSize: 11
                        font.family: Theme.monospaceFamily
                        textFormat: Text.PlainText
                    }
                    Rectangle {
                        anchors.verticalCenter: parent.verticalCenter
                        width: kindText.implicitWidth + 12
                        height: kindText.implicitHeight + 4
                        radius: 4
                        color: Theme.pillFill
                        border.width: 1
                        border.color: Theme.pillBorder
                        Text {
                            id: kindText
                            anchors.centerIn: parent
                            text: tab.selected.kind || ""
                            color: Theme.textTertiary
                            font.pixelSize: 9
                            font.bold: true
                        }
                    }
                    Rectangle {
                        anchors.verticalCenter: parent.verticalCenter
                        visible: tab.selected.modified === true
                        width: 6
                        height: 6
                        radius: 3
                        color: Theme.warning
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
            // Neovim on the import (made by a repeater, as Qt 6.4's Loader
            // refuses a bound component).
            Repeater {
                model: tab.viewModel.source.importTerminal.sessionId !== undefined ? 1 : 0 // qmllint disable type
                delegate: TerminalPane {
                    Layout.fillWidth: true
                    Layout.fillHeight: true
                    objectName: "workflows.nvimImportTerminal"
                    sessionId: tab.viewModel.source.importTerminal.sessionId || "" // qmllint disable type
                    command: tab.viewModel.source.importTerminal.command || "" // qmllint disable type
                    workingDirectory: tab.viewModel.source.importTerminal.workingDirectory || "" // qmllint disable type
                    Component.onCompleted: tab.viewModel.source.attachTerminal(terminal)
                }
            }
            SyntaxHighlightedTextEditor {
                id: editor
                visible: tab.viewModel.source.importTerminal.sessionId === undefined // qmllint disable type
                Layout.fillWidth: true
                Layout.fillHeight: true
                accessibilityIdentifier: "workflows.importEditor." + (tab.selected.name || "")
                language: tab.selected.language || "plainText"
                fontSize: 12
                // Copied in on every change of the file's text (typing
                // would end a binding).
                onTextChanged: if (tab.selected.id !== undefined) tab.viewModel.source.setImportSource(text)
                Component.onCompleted: text = tab.selected.source || ""
            }
        }
    }
}
