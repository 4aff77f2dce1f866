pragma ComponentBehavior: Bound

import QtQuick
import Quenlark.Controls as Shared
import QtQuick.Controls
import QtQuick.Layouts
import Qt.labs.folderlistmodel
import Qt.labs.platform as Platform
import Quenlark.Theme

// Picks a project folder: Open takes the folder shown. Its subfolders are
// listed to go into (double click, or Return on the one selected); the path
// above the list is the folder shown and can be typed; Backspace in the list
// goes up. Drawn with the theme, so every text is readable on it.
Dialog {
    id: dialog
    objectName: "folderPicker"
    title: "Open"
    modal: true
    anchors.centerIn: Overlay.overlay
    width: Math.min(620, parent ? parent.width - 80 : 620)
    height: Math.min(460, parent ? parent.height - 80 : 460)
    padding: 16
    topPadding: 8

    // The folder shown (a file URL).
    property url folder: Platform.StandardPaths.writableLocation(Platform.StandardPaths.HomeLocation)
    signal folderChosen(url folder)

    function localPath(url) { return decodeURIComponent(url.toString().replace(/^file:\/\//, "")) }
    function goTo(url) {
        folder = url
        list.currentIndex = -1
    }
    function goUp() {
        const path = localPath(folder)
        if (path === "/" || path === "")
            return
        const parent = path.replace(/\/[^\/]*\/?$/, "")
        goTo("file://" + (parent === "" ? "/" : parent))
    }

    onAccepted: folderChosen(folder)
    onOpened: list.forceActiveFocus()

    background: Rectangle {
        color: Theme.surface1
        radius: 10
        border.color: Theme.border
    }
    header: Label {
        text: dialog.title
        color: Theme.textPrimary
        font.pixelSize: 15
        font.weight: Font.DemiBold
        padding: 16
        bottomPadding: 4
    }

    contentItem: ColumnLayout { // qmllint disable deferred-property-id
        spacing: 8
        RowLayout {
            spacing: 8
            Button {
                id: upButton
                objectName: "folderPicker.up"
                text: "Up"
                enabled: dialog.localPath(dialog.folder) !== "/"
                focusPolicy: Qt.TabFocus
                onClicked: dialog.goUp()
                contentItem: Label {
                    text: upButton.text
                    color: upButton.enabled ? Theme.textPrimary : Theme.textTertiary
                    horizontalAlignment: Text.AlignHCenter
                    verticalAlignment: Text.AlignVCenter
                }
                background: Rectangle {
                    implicitWidth: 48
                    implicitHeight: 28
                    radius: 6
                    color: upButton.down ? Theme.rowSelected : Theme.surface2
                    border.color: Theme.border
                }
            }
            TextField {
                id: pathField
                objectName: "folderPicker.path"
                Layout.fillWidth: true
                text: dialog.localPath(dialog.folder)
                color: Theme.textPrimary
                selectionColor: Theme.rowSelected
                selectedTextColor: Theme.textPrimary
                font.family: Theme.monospaceFamily
                font.pixelSize: 12
                onAccepted: if (text.startsWith("/")) dialog.goTo("file://" + text)
                background: Rectangle {
                    implicitHeight: 28
                    radius: 6
                    color: Theme.base
                    border.color: pathField.activeFocus ? Theme.accent : Theme.border
                }
            }
        }
        Rectangle {
            Layout.fillWidth: true
            Layout.fillHeight: true
            color: Theme.base
            radius: 6
            border.color: Theme.border
            ListView {
                id: list
                objectName: "folderPicker.list"
                anchors.fill: parent
                anchors.margins: 1
                clip: true
                currentIndex: -1
                model: FolderListModel {
                    id: folders
                    folder: dialog.folder
                    showFiles: false
                    showDirsFirst: true
                    sortCaseSensitive: false
                }
                delegate: ItemDelegate {
                    id: row
                    required property int index
                    required property string fileName
                    required property url fileUrl
                    width: ListView.view.width
                    highlighted: ListView.isCurrentItem
                    onClicked: list.currentIndex = index
                    onDoubleClicked: dialog.goTo(fileUrl)
                    contentItem: Label {
                        text: row.fileName
                        color: Theme.textPrimary
                        font.pixelSize: 12
                        elide: Text.ElideRight
                    }
                    background: Shared.SidebarRowBackground {
                        cornerRadius: 0
                        isSelected: row.highlighted
                    }
                }
                // Return goes into the folder selected; with none selected it opens the folder shown.
                function activate() {
                    if (currentIndex >= 0)
                        dialog.goTo(folders.get(currentIndex, "fileUrl"))
                    else
                        dialog.accept()
                }
                Keys.onReturnPressed: activate()
                Keys.onEnterPressed: activate()
                Keys.onPressed: event => {
                    if (event.key === Qt.Key_Backspace) {
                        dialog.goUp()
                        event.accepted = true
                    }
                }
                Label {
                    anchors.centerIn: parent
                    visible: list.count === 0
                    text: "No folders inside"
                    color: Theme.textTertiary
                    font.pixelSize: 12
                }
            }
        }
    }

    footer: DialogButtonBox {
        padding: 16
        topPadding: 0
        alignment: Qt.AlignRight
        background: null
        Button {
            objectName: "folderPicker.open"
            text: "Open"
            DialogButtonBox.buttonRole: DialogButtonBox.AcceptRole // qmllint disable type
        }
        Button {
            objectName: "folderPicker.cancel"
            text: "Cancel"
            DialogButtonBox.buttonRole: DialogButtonBox.RejectRole // qmllint disable type
        }
    }
}
