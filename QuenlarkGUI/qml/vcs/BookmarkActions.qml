import QtQuick
import QtQuick.Controls as Controls
import Quenlark.Theme
import Quenlark.Vcs

// "Bookmark Actions": a name field with "Create", and, when the change has
// bookmarks, a picker of them with "Delete" (which asks first).
Column {
    id: actions
    required property ChangesViewModel viewModel
    property var bookmarkNames: []
    spacing: 8

    Text {
        text: "Bookmark Actions"
        color: Theme.textSecondary
        font.pixelSize: 11
        font.weight: Font.DemiBold
    }
    Row {
        spacing: 8
        Controls.TextField {
            id: nameField
            objectName: "changes.bookmarkName"
            width: 220
            height: 30
            placeholderText: "Bookmark name"
            placeholderTextColor: Theme.textTertiary
            text: actions.viewModel.bookmarkName
            onTextEdited: actions.viewModel.bookmarkName = text
            onAccepted: actions.viewModel.createBookmark()
            color: Theme.textPrimary
            font.pixelSize: 12
            leftPadding: 10
            rightPadding: 10
            background: Rectangle {
                radius: 6
                color: Theme.inputBackground
                border.width: 1
                border.color: nameField.activeFocus ? Theme.accent : Theme.border
            }
        }
        Controls.AbstractButton {
            id: create
            objectName: "changes.createBookmark"
            height: 30
            implicitWidth: createRow.implicitWidth + 24
            enabled: actions.viewModel.canCreateBookmark
            focusPolicy: Qt.TabFocus
            onClicked: actions.viewModel.createBookmark()
            background: Rectangle {
                radius: 6
                color: Theme.accent
                opacity: create.enabled ? (create.hovered ? 0.9 : 1) : 0.4
                border.width: create.visualFocus ? 1 : 0
                border.color: Theme.textPrimary
            }
            contentItem: Item { // qmllint disable deferred-property-id
                Row {
                    id: createRow
                    anchors.centerIn: parent
                    spacing: 4
                    Controls.BusyIndicator {
                        visible: actions.viewModel.actionInFlight
                        running: visible
                        width: 10
                        height: 10
                    }
                    Text {
                        text: "Create"
                        color: Theme.textPrimary
                        font.pixelSize: 11
                        font.weight: Font.Medium
                    }
                }
            }
        }
    }
    Row {
        visible: actions.bookmarkNames.length > 0
        spacing: 8
        Controls.ComboBox {
            id: picker
            objectName: "changes.bookmarkDeletePicker"
            width: 220
            height: 28
            model: actions.bookmarkNames
            currentIndex: Math.max(0, actions.bookmarkNames.indexOf(actions.viewModel.bookmarkToDelete))
            onActivated: index => actions.viewModel.bookmarkToDelete = actions.bookmarkNames[index]
            font.pixelSize: 11
            background: Rectangle {
                radius: 6
                color: Theme.inputBackground
                border.width: 1
                border.color: picker.visualFocus ? Theme.accent : Theme.border
            }
            contentItem: Text {
                leftPadding: 10
                verticalAlignment: Text.AlignVCenter
                text: picker.displayText
                color: Theme.textPrimary
                font.pixelSize: 11
                elide: Text.ElideRight
                textFormat: Text.PlainText
            }
        }
        Controls.AbstractButton {
            id: remove
            objectName: "changes.deleteBookmark"
            height: 28
            implicitWidth: removeRow.implicitWidth + 20
            enabled: actions.viewModel.canDeleteBookmark
            focusPolicy: Qt.TabFocus
            onClicked: actions.viewModel.requestBookmarkDelete()
            background: Rectangle {
                radius: 6
                color: Qt.rgba(248 / 255, 113 / 255, 113 / 255, remove.hovered ? 0.2 : 0.12)
                opacity: remove.enabled ? 1 : 0.4
                border.width: remove.visualFocus ? 1 : 0
                border.color: Theme.danger
            }
            contentItem: Item { // qmllint disable deferred-property-id
                Row {
                    id: removeRow
                    anchors.centerIn: parent
                    spacing: 4
                    SymbolIcon {
                        anchors.verticalCenter: parent.verticalCenter
                        width: 11
                        height: 11
                        name: "trash"
                        color: Theme.danger
                    }
                    Text {
                        text: "Delete"
                        color: Theme.danger
                        font.pixelSize: 11
                        font.weight: Font.Medium
                    }
                }
            }
        }
    }
}
