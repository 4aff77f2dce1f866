pragma ComponentBehavior: Bound

import QtQuick
import Quenlark.Controls as Shared
import QtQuick.Controls
import QtQuick.Layouts
import Quenlark.Shell
import Quenlark.Theme

// The sidebar's menus, its rename dialogs and terminate confirmation, and the
// local folder picker. Built by the sidebar's address when one is first
// needed, so that the first screen loads no controls' types; the menus and
// the confirmation are built when first opened, then kept; the rename
// dialogs show while their rename is asked for. Built after the window's
// content, they all draw with the theme's palette.
Item {
    id: popups
    required property SidebarViewModel sidebar

    Component.onCompleted: buildAskedDialogs()

    property var built: ({})
    function builtOnce(name, component) {
        if (!built[name])
            built[name] = component.createObject(popups)
        return built[name]
    }
    readonly property bool terminateAsked: sidebar !== null && sidebar.terminateTerminalID !== ""
    onTerminateAskedChanged: buildAskedDialogs()
    function buildAskedDialogs() {
        if (terminateAsked)
            builtOnce("terminateDialog", terminateDialogComponent)
    }

    function openPaneMenu(row, item) {
        const paneMenu = builtOnce("paneMenu", paneMenuComponent)
        paneMenu.terminalId = row.terminalId
        paneMenu.surfaceId = row.id
        paneMenu.popup(item, 24, item.height / 2)
    }

    Component {
        id: paneMenuComponent
        Menu {
            id: paneMenu
            objectName: "sidebar.paneMenu"
            property string terminalId
            property string surfaceId
            MenuItem {
                objectName: "sidebar.paneMenu.renameSurface"
                text: "Rename surface"
                onTriggered: popups.sidebar.beginRenameSurface(paneMenu.terminalId, paneMenu.surfaceId)
            }
        }
    }

    function closeContextMenu() {
        if (built.contextMenu)
            built.contextMenu.close()
    }

    function openContextMenu(entryId, item) {
        const items = sidebar.contextMenu(entryId)
        if (items.length === 0)
            return
        const contextMenu = builtOnce("contextMenu", contextMenuComponent)
        contextMenu.entryId = entryId
        contextMenu.entries = items
        contextMenu.popup(item, 24, item.height / 2)
    }

    Component {
        id: contextMenuComponent
        Menu {
            id: contextMenu
            objectName: "sidebar.contextMenu"
            property string entryId
            property var entries: []
            Repeater {
                model: contextMenu.entries
                delegate: MenuItem {
                    required property var modelData
                    objectName: modelData.objectName || ("sidebar.contextMenu." + (modelData.id || "divider"))
                    text: modelData.divider ? "" : modelData.text
                    enabled: !modelData.divider && modelData.enabled
                    height: modelData.divider ? 9 : implicitHeight
                    contentItem: modelData.divider ? dividerLine.createObject() : defaultLabel.createObject(null, { "entry": modelData })
                    onTriggered: popups.sidebar.triggerMenuItem(contextMenu.entryId, modelData.id)
                }
            }
        }
    }
    function openRemoteRowMenu(workspaceId, item) {
        const remoteRowMenu = builtOnce("remoteRowMenu", remoteRowMenuComponent)
        remoteRowMenu.workspaceId = workspaceId
        remoteRowMenu.popup(item, 24, item.height / 2)
    }

    Component {
        id: remoteRowMenuComponent
        Menu {
            id: remoteRowMenu
            objectName: "sidebar.remote.rowMenu"
            property string workspaceId
            MenuItem {
                objectName: "sidebar.remote.closeSandbox"
                text: "Close sandbox"
                onTriggered: popups.sidebar.closeRemoteTab(remoteRowMenu.workspaceId)
            }
        }
    }
    Component {
        id: dividerLine
        Item { Rectangle { anchors.centerIn: parent; width: parent.width; height: 1; color: Theme.border } }
    }
    Component {
        id: defaultLabel
        Label {
            property var entry
            text: entry ? entry.text : ""
            color: entry && entry.destructive ? Theme.danger : (entry && entry.enabled ? Theme.textPrimary : Theme.textTertiary)
            font.pixelSize: 12
            leftPadding: 8
        }
    }

    Dialog {
        id: renameDialog
        objectName: "sidebar.renameTerminal"
        parent: Overlay.overlay
        anchors.centerIn: parent
        modal: true
        width: 380
        visible: popups.sidebar !== null && popups.sidebar.renameTerminalID !== ""
        title: "Rename terminal"
        closePolicy: Popup.CloseOnEscape
        onClosed: if (popups.sidebar) popups.sidebar.cancelRename()
        background: Rectangle { color: Theme.surface2; radius: 10; border.color: Theme.border }
        header: Label { text: renameDialog.title; color: Theme.textPrimary; font.pixelSize: 15; font.weight: Font.DemiBold; padding: 18; bottomPadding: 4 }
        contentItem: ColumnLayout {
            spacing: 8
            Label { text: "Enter a new title for this terminal."; color: Theme.textSecondary; font.pixelSize: 12 }
            TextField {
                objectName: "sidebar.renameTerminal.field"
                Layout.fillWidth: true
                placeholderText: "Terminal title"
                text: popups.sidebar ? popups.sidebar.renameTerminalTitle : ""
                onTextEdited: popups.sidebar.renameTerminalTitle = text
                onAccepted: popups.sidebar.saveRename()
                Component.onCompleted: forceActiveFocus()
            }
        }
        footer: DialogButtonBox {
            Button { text: "Save"; objectName: "sidebar.renameTerminal.save"; onClicked: popups.sidebar.saveRename() }
            Button { text: "Cancel"; DialogButtonBox.buttonRole: DialogButtonBox.RejectRole } // qmllint disable type
        }
    }

    // The local folder picker, built when first asked for and by its address,
    // so that its folder list and the platform's paths load only then; kept.
    property QtObject localFolderPicker: null
    function openLocalFolderPicker() {
        if (localFolderPicker === null) {
            const component = Qt.createComponent("qrc:/qt/qml/Quenlark/Shell/FolderPickerDialog.qml")
            localFolderPicker = component.createObject(popups, { "parent": Overlay.overlay })
            if (localFolderPicker === null) {
                console.warn("The folder picker did not load:", component.errorString())
                return
            }
            localFolderPicker.folderChosen.connect(folder => popups.sidebar.openLocalFolder(folder))
        }
        localFolderPicker.open()
    }

    Dialog {
        id: renameSurfaceDialog
        objectName: "sidebar.renameSurface"
        parent: Overlay.overlay
        anchors.centerIn: parent
        modal: true
        width: 380
        visible: popups.sidebar !== null && popups.sidebar.renameSurfaceID !== ""
        title: "Rename surface"
        closePolicy: Popup.CloseOnEscape
        onClosed: if (popups.sidebar) popups.sidebar.cancelSurfaceRename()
        background: Rectangle { color: Theme.surface2; radius: 10; border.color: Theme.border }
        header: Label { text: renameSurfaceDialog.title; color: Theme.textPrimary; font.pixelSize: 15; font.weight: Font.DemiBold; padding: 18; bottomPadding: 4 }
        contentItem: ColumnLayout {
            spacing: 8
            Label { text: "Enter a new title for this surface."; color: Theme.textSecondary; font.pixelSize: 12 }
            TextField {
                objectName: "sidebar.renameSurface.field"
                Layout.fillWidth: true
                placeholderText: "Surface title"
                text: popups.sidebar ? popups.sidebar.renameSurfaceTitle : ""
                onTextEdited: popups.sidebar.renameSurfaceTitle = text
                onAccepted: popups.sidebar.saveSurfaceRename()
                Component.onCompleted: forceActiveFocus()
            }
        }
        footer: Item {
            implicitHeight: renameButtons.implicitHeight + 24
            RowLayout {
                id: renameButtons
                anchors.right: parent.right
                anchors.rightMargin: 18
                anchors.verticalCenter: parent.verticalCenter
                spacing: 8
                Shared.Button {
                    objectName: "sidebar.renameSurface.cancel"
                    title: "Cancel"
                    tintName: "textSecondary"
                    chipHeight: 28
                    onClicked: renameSurfaceDialog.close()
                }
                Shared.Button {
                    objectName: "sidebar.renameSurface.save"
                    title: "Save"
                    chipHeight: 28
                    fillOpacity: 0.2
                    onClicked: popups.sidebar.saveSurfaceRename()
                }
            }
        }
    }

    Component {
        id: terminateDialogComponent
        Shared.ConfirmDialog {
            objectName: "sidebar.terminateTerminal"
            parent: Overlay.overlay
            visible: popups.sidebar !== null && popups.sidebar.terminateTerminalID !== ""
            dialogWidth: 440
            title: "Terminate Terminal?"
            message: popups.sidebar ? popups.sidebar.terminateMessage : ""
            confirmText: "Terminate Terminal"
            confirmObjectName: "sidebar.terminateTerminal.confirm"
            dismissObjectName: "sidebar.terminateTerminal.cancel"
            onConfirmed: popups.sidebar.confirmTerminate()
            onDismissed: if (popups.sidebar) popups.sidebar.cancelTerminate()
        }
    }
}
