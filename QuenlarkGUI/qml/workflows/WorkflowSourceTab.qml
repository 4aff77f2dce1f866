import QtQuick
import QtQuick.Layouts
import Quenlark.Theme
import Quenlark.Editor
import Quenlark.Workflows

// The Workflow tab: the "Modified" strip while the text differs from the
// file, over the highlighted editor of the workflow's source.
ColumnLayout {
    id: tab
    required property WorkflowsViewModel viewModel
    spacing: 0

    function focusEditor() { editor.textArea.forceActiveFocus() }

    Rectangle {
        Layout.fillWidth: true
        Layout.preferredHeight: modified.implicitHeight + 8
        visible: tab.viewModel.sourceModified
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

    SyntaxHighlightedTextEditor {
        id: editor
        Layout.fillWidth: true
        Layout.fillHeight: true
        accessibilityIdentifier: "workflows.sourceEditor"
        language: tab.viewModel.sourceLanguage
        fontSize: 12
        // Typing writes the text back, which would end a binding: the
        // view model's text is copied in whenever it changes instead.
        onTextChanged: tab.viewModel.workflowSource = text
        Component.onCompleted: text = tab.viewModel.workflowSource
    }
    Connections {
        target: tab.viewModel
        function onSourceChanged() {
            if (editor.text !== tab.viewModel.workflowSource)
                editor.text = tab.viewModel.workflowSource
        }
    }
}
