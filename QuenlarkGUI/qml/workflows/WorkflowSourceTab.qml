pragma ComponentBehavior: Bound

import QtQuick
import QtQuick.Layouts
import Quenlark.Theme
import Quenlark.Editor
import Quenlark.Terminal
import Quenlark.Workflows

// The Workflow tab: the "Modified" strip while the text differs from the
// file, over the highlighted editor of the workflow's source; in vim mode
// Neovim on the file in a terminal instead. The editor is entered by a click
// or by Return on the tab (focusEditor), never by Tab.
ColumnLayout {
    id: tab
    required property WorkflowsViewModel viewModel
    spacing: 0

    readonly property bool inNeovim: viewModel.source.sourceTerminal.sessionId !== undefined // qmllint disable type
    function focusEditor() {
        const pane = neovim.count > 0 ? neovim.itemAt(0) as TerminalPane : null
        if (inNeovim && pane) pane.terminal.forceActiveFocus()
        else editor.textArea.forceActiveFocus()
    }

    Rectangle {
        Layout.fillWidth: true
        Layout.preferredHeight: modified.implicitHeight + 8
        visible: tab.viewModel.source.sourceModified && !tab.inNeovim
        color: Qt.rgba(251 / 255, 191 / 255, 36 / 255, 0.08)
        Row {
            id: modified
            x: 12
            anchors.verticalCenter: parent.verticalCenter
            spacing: 6
            Rectangle {
                anchors.verticalCenter: parent.verticalCenter
                width: 6
                height: 6
                radius: 3
                color: Theme.warning
            }
            Text {
                text: "Modified"
                color: Theme.warning
                font.pixelSize: 10
            }
        }
    }

    // Neovim in vim mode: one terminal while the source is edited there
    // (made by a repeater, as Qt 6.4's Loader refuses a bound component).
    Repeater {
        id: neovim
        model: tab.inNeovim ? 1 : 0
        delegate: TerminalPane {
            Layout.fillWidth: true
            Layout.fillHeight: true
            objectName: "workflows.nvimTerminal"
            sessionId: tab.viewModel.source.sourceTerminal.sessionId || "" // qmllint disable type
            command: tab.viewModel.source.sourceTerminal.command || "" // qmllint disable type
            workingDirectory: tab.viewModel.source.sourceTerminal.workingDirectory || "" // qmllint disable type
            Component.onCompleted: tab.viewModel.source.attachTerminal(terminal)
        }
    }

    SyntaxHighlightedTextEditor {
        id: editor
        visible: !tab.inNeovim
        Layout.fillWidth: true
        Layout.fillHeight: true
        accessibilityIdentifier: "workflows.sourceEditor"
        // Tab indents in the editor, so walking the screen with Tab never enters it.
        tabStop: false
        language: tab.viewModel.source.sourceLanguage
        fontSize: 12
        // Typing writes the text back, which would end a binding: the
        // view model's text is copied in whenever it changes instead.
        onTextChanged: tab.viewModel.source.workflowSource = text
        Component.onCompleted: text = tab.viewModel.source.workflowSource
    }
    Connections {
        target: tab.viewModel.source
        function onSourceChanged() {
            if (editor.text !== tab.viewModel.source.workflowSource)
                editor.text = tab.viewModel.source.workflowSource
        }
    }
}
