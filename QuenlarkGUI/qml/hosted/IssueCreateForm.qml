import QtQuick
import QtQuick.Layouts
import Quenlark.Theme
import Quenlark.Hosted
import Quenlark.Controls as Shared

// The create form on top of the issue list: title, body, Create and Cancel.
Rectangle {
    id: form
    required property IssuesViewModel viewModel

    // A form button: the label on `fill`, or a bare text button (underlined
    // while hovered) when the fill is transparent; a small spinner while busy.
    component FormButton: Shared.Button {
        chipHeight: 28
        leftPadding: 12
        rightPadding: 12
        spacing: 6
        tint: Theme.textPrimary
        disabledOpacity: 0.45
        fill: "transparent"
        hoverFill: fill
        borderColor: "transparent"
        underlineOnHover: fill.a === 0
    }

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
            FormButton {
                objectName: "issues.create.submit"
                title: "Create"
                fill: Theme.accent
                busy: form.viewModel.isCreating
                enabled: form.viewModel.canSubmitCreate
                onClicked: form.viewModel.submitCreate()
            }
            FormButton {
                objectName: "issues.create.cancel"
                title: "Cancel"
                tint: Theme.textSecondary
                titleWeight: Font.Normal
                leftPadding: 4
                rightPadding: 4
                onClicked: form.viewModel.cancelCreate()
            }
        }
    }
    Rectangle { anchors.bottom: parent.bottom; width: parent.width; height: 1; color: Theme.border }
}
