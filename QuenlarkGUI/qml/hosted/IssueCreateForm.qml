import QtQuick
import QtQuick.Layouts
import Quenlark.Theme
import Quenlark.Hosted

// The create form on top of the issue list: title, body, Create and Cancel.
Rectangle {
    id: form
    required property IssuesViewModel viewModel

    objectName: "issues.create.form"
    implicitHeight: visible ? column.implicitHeight + 32 : 0
    color: Qt.rgba(12 / 255, 14 / 255, 22 / 255, 0.5)
    onVisibleChanged: if (visible) title.forceActiveFocus()

    ColumnLayout {
        id: column
        x: 16
        y: 16
        width: parent.width - 32
        spacing: 8
        Text { text: "NEW ISSUE"; color: Theme.textTertiary; font.pixelSize: 10; font.bold: true }
        InputField {
            id: title
            objectName: "issues.create.title"
            Layout.fillWidth: true
            placeholderText: "Title"
            text: form.viewModel.newTitle
            onTextEdited: form.viewModel.newTitle = text
        }
        InputArea {
            objectName: "issues.create.body"
            Layout.fillWidth: true
            Layout.preferredHeight: 60
            text: form.viewModel.newBody
            onEdited: form.viewModel.newBody = text
        }
        Row {
            spacing: 8
            TextButton {
                objectName: "issues.create.submit"
                label: "Create"
                fill: Theme.accent
                busy: form.viewModel.isCreating
                enabled: form.viewModel.canSubmitCreate
                onClicked: form.viewModel.submitCreate()
            }
            TextButton {
                objectName: "issues.create.cancel"
                label: "Cancel"
                textColor: Theme.textSecondary
                weight: Font.Normal
                sidePadding: 4
                onClicked: form.viewModel.cancelCreate()
            }
        }
    }
    Rectangle { anchors.bottom: parent.bottom; width: parent.width; height: 1; color: Theme.border }
}
