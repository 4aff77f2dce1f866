import QtQuick
import QtQuick.Layouts
import Quenlark.Theme
import Quenlark.Hosted
import Quenlark.Controls as Shared

// The create form on top of the landing list: title, description, target
// bookmark, Create and Cancel.
Rectangle {
    id: form
    required property LandingsViewModel viewModel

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

    objectName: "landings.create.form"
    implicitHeight: visible ? column.implicitHeight + 32 : 0
    color: Qt.rgba(12 / 255, 14 / 255, 22 / 255, 0.5)
    onVisibleChanged: if (visible) title.forceActiveFocus()

    ColumnLayout {
        id: column
        x: 16
        y: 16
        width: parent.width - 32
        spacing: 8
        Text { text: "NEW LANDING"; color: Theme.textTertiary; font.pixelSize: 10; font.bold: true }
        InputField {
            id: title
            objectName: "landings.create.title"
            Layout.fillWidth: true
            placeholderText: "Title"
            text: form.viewModel.newTitle
            onTextEdited: form.viewModel.newTitle = text
        }
        InputArea {
            objectName: "landings.create.body"
            Layout.fillWidth: true
            Layout.preferredHeight: 64
            text: form.viewModel.newBody
            onEdited: form.viewModel.newBody = text
        }
        InputField {
            objectName: "landings.create.target"
            Layout.fillWidth: true
            placeholderText: "Target bookmark (optional)"
            text: form.viewModel.newTarget
            onTextEdited: form.viewModel.newTarget = text
        }
        Row {
            spacing: 8
            FormButton {
                objectName: "landings.create.submit"
                title: "Create"
                fill: Theme.accent
                busy: form.viewModel.isCreating
                enabled: form.viewModel.canSubmitCreate
                onClicked: form.viewModel.submitCreate()
            }
            FormButton {
                objectName: "landings.create.cancel"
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
