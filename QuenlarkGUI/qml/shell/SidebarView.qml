import QtQuick
import Quenlark.Controls as Shared
import QtQuick.Controls
import QtQuick.Layouts
import Quenlark.Shell
import Quenlark.Theme

// The main window's sidebar: the local section with its folders and tabs,
// the remote section while remote mode is available, the developer section,
// and the footer with Settings and the versions.
Rectangle {
    id: root
    objectName: "sidebar"
    color: Theme.sidebarBackground

    property SidebarViewModel sidebar: null

    Component.onCompleted: {
        if (sidebar)
            sidebar.appeared()
        buildAskedDialogs()
    }

    // The menus and the terminate confirmation below are built when first
    // needed and then kept, so that the sidebar's first frame does not wait
    // for them. (The two rename dialogs are built with the sidebar: popups
    // take the window's palette when they are built, and these have always
    // been drawn with the palette from before the theme's was set.)
    property var built: ({})
    function builtOnce(name, component) {
        if (!built[name])
            built[name] = component.createObject(root)
        return built[name]
    }
    readonly property bool terminateAsked: sidebar !== null && sidebar.terminateTerminalID !== ""
    onTerminateAskedChanged: buildAskedDialogs()
    function buildAskedDialogs() {
        if (terminateAsked)
            builtOnce("terminateDialog", terminateDialogComponent)
    }

    component SectionTitle: RowLayout {
        property alias text: label.text
        default property alias accessory: accessoryHolder.data
        Layout.fillWidth: true
        Layout.leftMargin: 16
        Layout.rightMargin: 16
        Layout.topMargin: 16
        Layout.bottomMargin: 6
        Label {
            id: label
            textFormat: Text.PlainText
            color: Theme.textTertiary
            font.pixelSize: 11
            font.weight: Font.DemiBold
        }
        Item { Layout.fillWidth: true }
        Item {
            id: accessoryHolder
            implicitWidth: childrenRect.width
            implicitHeight: childrenRect.height
        }
    }

    component NavRow: ItemDelegate {
        id: navRow
        property string symbol
        property string label
        property bool isSelected: false
        objectName: "nav." + label.replace(/ /g, "")
        Layout.fillWidth: true
        Layout.leftMargin: 8
        Layout.rightMargin: 8
        leftPadding: 8
        rightPadding: 8
        topPadding: 6
        bottomPadding: 6
        background: Shared.SidebarRowBackground {
            cornerRadius: 6
            isSelected: navRow.isSelected
        }
        contentItem: RowLayout {
            spacing: 8
            SymbolIcon {
                Layout.preferredWidth: 16
                Layout.preferredHeight: 12
                name: navRow.symbol
                color: navRow.isSelected ? Theme.accent : Theme.textSecondary
            }
            Label {
                Layout.fillWidth: true
                text: navRow.label
                elide: Text.ElideRight
                color: navRow.isSelected ? Theme.accent : Theme.textSecondary
                font.pixelSize: 12
                font.weight: navRow.isSelected ? Font.DemiBold : Font.Normal
            }
        }
    }

    ColumnLayout {
        anchors.fill: parent
        spacing: 0

        ScrollView {
            Layout.fillWidth: true
            Layout.fillHeight: true
            contentWidth: availableWidth
            ScrollBar.vertical.policy: ScrollBar.AsNeeded

            ColumnLayout {
                width: parent.width
                spacing: 0

                // Local section.
                SectionTitle {
                    text: root.sidebar ? root.sidebar.localTitle : "Quenlark"
                    ToolButton {
                        objectName: "sidebar.newTabPlus"
                        implicitWidth: 20
                        implicitHeight: 20
                        ToolTip.visible: hovered
                        ToolTip.text: root.sidebar ? root.sidebar.newTabToolTip : ""
                        onClicked: root.sidebar.newTab()
                        contentItem: SymbolIcon {
                            name: "plus"
                            color: Theme.textTertiary
                        }
                        background: Item {}
                    }
                }
                // With the remote section shown: a local folder opens as a terminal tab.
                ItemDelegate {
                    objectName: "sidebar.local.openFolder"
                    Layout.fillWidth: true
                    visible: root.sidebar !== null && root.sidebar.remoteVisible
                    leftPadding: 16
                    rightPadding: 16
                    topPadding: 6
                    bottomPadding: 6
                    onClicked: root.openLocalFolderPicker()
                    background: Item {}
                    contentItem: RowLayout {
                        spacing: 7
                        SymbolIcon {
                            Layout.preferredWidth: 12
                            Layout.preferredHeight: 10
                            name: "folder.badge.plus"
                            color: Theme.accent
                        }
                        Label {
                            Layout.fillWidth: true
                            text: "Open local folder…"
                            color: Theme.textPrimary
                            font.pixelSize: 11
                            font.weight: Font.Medium
                        }
                    }
                }
                Label {
                    Layout.leftMargin: 12
                    Layout.topMargin: 8
                    Layout.bottomMargin: 8
                    visible: root.sidebar !== null && root.sidebar.rows.length === 0
                    text: "No workspaces yet"
                    color: Theme.textTertiary
                    font.pixelSize: 11
                }
                Repeater {
                    model: root.sidebar ? root.sidebar.rows : []
                    delegate: Loader {
                        required property var modelData
                        Layout.fillWidth: true
                        sourceComponent: modelData.kind === "folder" ? folderRow
                                       : modelData.kind === "pane" ? paneRow : entryRow
                        onLoaded: item.row = modelData
                    }
                }

                // Remote section.
                ColumnLayout {
                    objectName: "sidebar.remote.section"
                    Layout.fillWidth: true
                    spacing: 0
                    visible: root.sidebar !== null && root.sidebar.remoteVisible
                    readonly property var status: root.sidebar ? root.sidebar.remoteStatus : ({})
                    SectionTitle { text: "REMOTE" }
                    RowLayout {
                        objectName: "sidebar.remote.statusRow"
                        Layout.fillWidth: true
                        Layout.leftMargin: 16
                        Layout.rightMargin: 16
                        Layout.topMargin: 6
                        Layout.bottomMargin: 6
                        spacing: 8
                        SymbolIcon {
                            Layout.preferredWidth: 16
                            Layout.preferredHeight: 11
                            name: parent.parent.status.symbol || ""
                            color: parent.parent.status.color || Theme.textTertiary
                        }
                        Label {
                            Layout.fillWidth: true
                            text: parent.parent.status.text || ""
                            textFormat: Text.PlainText
                            wrapMode: Text.Wrap
                            maximumLineCount: 2
                            color: Theme.textSecondary
                            font.pixelSize: 11
                        }
                        Button {
                            readonly property string kind: parent.parent.status.button || ""
                            objectName: kind === "cancel" ? "sidebar.remote.cancelBoot"
                                        : kind === "signIn" ? "sidebar.remote.signIn" : "sidebar.remote.signOut"
                            flat: true
                            onClicked: root.sidebar.remoteButton()
                            background: Item {}
                            contentItem: Label {
                                text: parent.kind === "cancel" ? "Cancel" : parent.kind === "signIn" ? "Sign in" : "Sign out"
                                color: parent.kind === "cancel" ? Theme.danger
                                       : parent.kind === "signIn" ? Theme.accent : Theme.textTertiary
                                font.pixelSize: 10
                                font.weight: Font.DemiBold
                            }
                        }
                    }
                    Label {
                        objectName: "sidebar.remote.blocked"
                        visible: parent.status.listPart === "booting"
                        Layout.leftMargin: 16
                        Layout.topMargin: 6
                        Layout.bottomMargin: 6
                        text: "Waiting for first remote snapshot\u2026"
                        color: Theme.textTertiary
                        font.pixelSize: 11
                    }
                    Label {
                        objectName: "sidebar.remote.empty"
                        visible: parent.status.listPart === "connected" && (parent.status.tabs || []).length === 0
                        Layout.leftMargin: 16
                        Layout.topMargin: 6
                        Layout.bottomMargin: 6
                        text: "No remote sandboxes open"
                        color: Theme.textTertiary
                        font.pixelSize: 11
                    }
                    Repeater {
                        model: parent.status.listPart === "connected" ? (parent.status.tabs || []) : []
                        delegate: ItemDelegate {
                            id: remoteRow
                            required property var modelData
                            objectName: "sidebar.remote.row." + modelData.workspaceId
                            Layout.fillWidth: true
                            leftPadding: 16
                            rightPadding: 16
                            topPadding: 4
                            bottomPadding: 4
                            onClicked: root.sidebar.browseSandboxes()
                            background: Shared.SidebarRowBackground { cornerRadius: 0 }
                            contentItem: RowLayout {
                                spacing: 7
                                SymbolIcon {
                                    Layout.preferredWidth: 12
                                    Layout.preferredHeight: 10
                                    name: "cloud.fill"
                                    color: Theme.accent
                                }
                                Label {
                                    Layout.fillWidth: true
                                    text: remoteRow.modelData.name
                                    textFormat: Text.PlainText
                                    elide: Text.ElideRight
                                    maximumLineCount: 1
                                    color: Theme.textPrimary
                                    font.pixelSize: 11
                                    font.weight: Font.Medium
                                }
                            }
                            TapHandler {
                                acceptedButtons: Qt.RightButton
                                onTapped: root.openRemoteRowMenu(remoteRow.modelData.workspaceId, remoteRow)
                            }
                            Keys.onMenuPressed: root.openRemoteRowMenu(remoteRow.modelData.workspaceId, remoteRow)
                        }
                    }
                    NavRow {
                        visible: parent.status.listPart === "booting" || parent.status.listPart === "connected"
                        symbol: "rectangle.stack"
                        label: "Browse sandboxes"
                        isSelected: root.sidebar !== null && root.sidebar.browseSandboxesSelected
                        onClicked: root.sidebar.browseSandboxes()
                    }
                    Label {
                        visible: parent.status.listPart === "booting"
                        Layout.leftMargin: 16
                        Layout.topMargin: 4
                        Layout.bottomMargin: 4
                        text: "Sandbox picker unlocks after initial sync."
                        color: Theme.textTertiary
                        font.pixelSize: 10
                    }
                }

                // Developer section.
                ColumnLayout {
                    Layout.fillWidth: true
                    spacing: 0
                    visible: root.sidebar !== null && root.sidebar.developerVisible
                    SectionTitle { text: "DEVELOPER" }
                    NavRow {
                        symbol: "wrench.and.screwdriver"
                        label: "Developer Debug"
                        isSelected: root.sidebar !== null && root.sidebar.developerSelected
                        onClicked: root.sidebar.toggleDeveloperPanel()
                    }
                }
            }
        }

        // Footer.
        Rectangle {
            Layout.fillWidth: true
            Layout.preferredHeight: 1
            color: Theme.border
        }
        RowLayout {
            Layout.fillWidth: true
            Layout.leftMargin: 8
            Layout.rightMargin: 8
            Layout.topMargin: 7
            Layout.bottomMargin: 7
            spacing: 8
            ItemDelegate {
                id: settingsRow
                objectName: "nav.Settings"
                readonly property bool isSelected: root.sidebar !== null && root.sidebar.settingsSelected
                leftPadding: 8
                rightPadding: 8
                topPadding: 6
                bottomPadding: 6
                onClicked: root.sidebar.openSettings()
                background: Shared.SidebarRowBackground {
                    cornerRadius: 6
                    isSelected: settingsRow.isSelected
                }
                contentItem: Row {
                    spacing: 8
                    SymbolIcon {
                        anchors.verticalCenter: parent.verticalCenter
                        width: 16
                        height: 12
                        name: "gearshape"
                        color: settingsRow.isSelected ? Theme.accent : Theme.textSecondary
                    }
                    Label {
                        anchors.verticalCenter: parent.verticalCenter
                        text: "Settings"
                        color: settingsRow.isSelected ? Theme.accent : Theme.textSecondary
                        font.pixelSize: 12
                        font.weight: settingsRow.isSelected ? Font.DemiBold : Font.Normal
                    }
                }
            }
            Item { Layout.fillWidth: true; Layout.minimumWidth: 4 }
            ColumnLayout {
                Layout.maximumWidth: 128
                spacing: 1
                Label {
                    objectName: "sidebar.quenlarkVersion"
                    Layout.alignment: Qt.AlignRight
                    visible: text !== ""
                    text: root.sidebar ? root.sidebar.engineVersionLine : ""
                    textFormat: Text.PlainText
                    elide: Text.ElideRight
                    color: root.sidebar && root.sidebar.engineVersionWarning ? Theme.danger : Theme.textTertiary
                    font.family: Theme.monospaceFamily
                    font.pixelSize: 9
                }
                Label {
                    objectName: "sidebar.quenlarkVersionWarning"
                    Layout.alignment: Qt.AlignRight
                    visible: root.sidebar !== null && root.sidebar.engineVersionWarning
                    text: "Update >= 0.16.0"
                    color: Theme.danger
                    font.pixelSize: 8
                    font.weight: Font.DemiBold
                }
                Label {
                    objectName: "sidebar.guiVersion"
                    Layout.alignment: Qt.AlignRight
                    text: root.sidebar ? root.sidebar.guiVersionLine : ""
                    color: Theme.textTertiary
                    font.family: Theme.monospaceFamily
                    font.pixelSize: 9
                }
            }
        }
    }

    Component {
        id: folderRow
        ItemDelegate {
            property var row: ({})
            objectName: "workspace.folder." + (row.id || "")
            leftPadding: 12 + 12 * (row.level || 0)
            rightPadding: 8
            topPadding: (row.level || 0) === 0 ? 10 : 4
            bottomPadding: 4
            onClicked: root.sidebar.toggleFolder(row.id)
            background: Item {}
            contentItem: RowLayout {
                spacing: 6
                SymbolIcon {
                    Layout.preferredWidth: 10
                    Layout.preferredHeight: 8
                    name: parent.parent.row.isExpanded ? "chevron.down" : "chevron.right"
                    color: Theme.textTertiary
                }
                SymbolIcon {
                    Layout.preferredWidth: 12
                    Layout.preferredHeight: 10
                    name: "folder"
                    color: Theme.textTertiary
                }
                Label {
                    Layout.fillWidth: true
                    text: parent.parent.row.title || ""
                    textFormat: Text.PlainText
                    elide: Text.ElideRight
                    color: Theme.textTertiary
                    font.pixelSize: 10
                    font.weight: Font.DemiBold
                }
            }
        }
    }

    Component {
        id: entryRow
        ItemDelegate {
            id: entry
            property var row: ({})
            objectName: "workspace." + (row.id || "")
            leftPadding: 8 + 8 + 12 * (row.level || 0)
            rightPadding: 16
            topPadding: 6
            bottomPadding: 6
            onClicked: root.sidebar.selectEntry(row.id)
            background: Shared.SidebarRowBackground {
                anchors.fill: parent
                anchors.leftMargin: 8
                anchors.rightMargin: 8
                cornerRadius: 6
                isSelected: entry.row.isSelected
            }
            contentItem: ColumnLayout {
                spacing: 3
                RowLayout {
                    spacing: 7
                    Label {
                        Layout.fillWidth: true
                        text: entry.row.title || ""
                        textFormat: Text.PlainText
                        elide: Text.ElideRight
                        color: Theme.textPrimary
                        font.pixelSize: 11
                        font.weight: entry.row.isUnread ? Font.DemiBold : Font.Medium
                    }
                    SymbolIcon {
                        objectName: "workspace.pinned." + (entry.row.id || "")
                        visible: entry.row.isPinned === true
                        Layout.preferredWidth: 8
                        Layout.preferredHeight: 8
                        name: "pin.fill"
                        color: Theme.textTertiary
                    }
                    Rectangle {
                        objectName: "workspace.unread." + (entry.row.id || "")
                        visible: entry.row.isUnread === true
                        width: 6
                        height: 6
                        radius: 3
                        color: Theme.accent
                    }
                    Label {
                        text: entry.row.timestamp || ""
                        color: Theme.textTertiary
                        font.pixelSize: 9
                    }
                }
                Label {
                    Layout.fillWidth: true
                    visible: (entry.row.preview || "") !== ""
                    text: entry.row.preview || ""
                    textFormat: Text.PlainText
                    elide: Text.ElideRight
                    color: Theme.textTertiary
                    font.pixelSize: 10
                }
            }
            TapHandler {
                acceptedButtons: Qt.RightButton
                onTapped: root.openContextMenu(entry.row.id, entry)
            }
            Keys.onMenuPressed: root.openContextMenu(entry.row.id, entry)
        }
    }

    // One pane of a split terminal tab, under the tab's row: a guide line and
    // the surface's title; a click shows the tab with that pane focused.
    Component {
        id: paneRow
        ItemDelegate {
            id: pane
            property var row: ({})
            objectName: "workspace.pane." + (row.tabId || "") + "." + (row.id || "")
            leftPadding: 8 + 8
            rightPadding: 16
            topPadding: 4
            bottomPadding: 4
            onClicked: root.sidebar.selectPane(row.terminalId, row.id)
            background: Shared.SidebarRowBackground {
                anchors.fill: parent
                anchors.leftMargin: 8
                anchors.rightMargin: 8
                cornerRadius: 6
                isSelected: pane.row.isSelected
            }
            contentItem: RowLayout {
                spacing: 7
                Item {
                    Layout.preferredWidth: 10 + 12 * (pane.row.level || 0) + 1
                    Layout.preferredHeight: 14
                    Rectangle {
                        x: parent.width - 1
                        width: 1
                        height: 14
                        color: Theme.border
                    }
                }
                Label {
                    Layout.fillWidth: true
                    text: pane.row.title || ""
                    textFormat: Text.PlainText
                    elide: Text.ElideRight
                    color: Theme.textPrimary
                    font.pixelSize: 11
                    font.weight: pane.row.isSelected ? Font.DemiBold : Font.Normal
                }
            }
            TapHandler {
                acceptedButtons: Qt.RightButton
                onTapped: root.openPaneMenu(pane.row, pane)
            }
            Keys.onMenuPressed: root.openPaneMenu(pane.row, pane)
        }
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
                onTriggered: root.sidebar.beginRenameSurface(paneMenu.terminalId, paneMenu.surfaceId)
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
                    onTriggered: root.sidebar.triggerMenuItem(contextMenu.entryId, modelData.id)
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
                onTriggered: root.sidebar.closeRemoteTab(remoteRowMenu.workspaceId)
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
        visible: root.sidebar !== null && root.sidebar.renameTerminalID !== ""
        title: "Rename terminal"
        closePolicy: Popup.CloseOnEscape
        onClosed: if (root.sidebar) root.sidebar.cancelRename()
        background: Rectangle { color: Theme.surface2; radius: 10; border.color: Theme.border }
        header: Label { text: renameDialog.title; color: Theme.textPrimary; font.pixelSize: 15; font.weight: Font.DemiBold; padding: 18; bottomPadding: 4 }
        contentItem: ColumnLayout {
            spacing: 8
            Label { text: "Enter a new title for this terminal."; color: Theme.textSecondary; font.pixelSize: 12 }
            TextField {
                objectName: "sidebar.renameTerminal.field"
                Layout.fillWidth: true
                placeholderText: "Terminal title"
                text: root.sidebar ? root.sidebar.renameTerminalTitle : ""
                onTextEdited: root.sidebar.renameTerminalTitle = text
                onAccepted: root.sidebar.saveRename()
                Component.onCompleted: forceActiveFocus()
            }
        }
        footer: DialogButtonBox {
            Button { text: "Save"; objectName: "sidebar.renameTerminal.save"; onClicked: root.sidebar.saveRename() }
            Button { text: "Cancel"; DialogButtonBox.buttonRole: DialogButtonBox.RejectRole }
        }
    }

    // The local folder picker, built when first asked for and by its address,
    // so that its folder list and the platform's paths load only then; kept.
    property QtObject localFolderPicker: null
    function openLocalFolderPicker() {
        if (localFolderPicker === null) {
            const component = Qt.createComponent("qrc:/qt/qml/Quenlark/Shell/FolderPickerDialog.qml")
            localFolderPicker = component.createObject(root, { "parent": Overlay.overlay })
            if (localFolderPicker === null) {
                console.warn("The folder picker did not load:", component.errorString())
                return
            }
            localFolderPicker.folderChosen.connect(folder => root.sidebar.openLocalFolder(folder))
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
        visible: root.sidebar !== null && root.sidebar.renameSurfaceID !== ""
        title: "Rename surface"
        closePolicy: Popup.CloseOnEscape
        onClosed: if (root.sidebar) root.sidebar.cancelSurfaceRename()
        background: Rectangle { color: Theme.surface2; radius: 10; border.color: Theme.border }
        header: Label { text: renameSurfaceDialog.title; color: Theme.textPrimary; font.pixelSize: 15; font.weight: Font.DemiBold; padding: 18; bottomPadding: 4 }
        contentItem: ColumnLayout {
            spacing: 8
            Label { text: "Enter a new title for this surface."; color: Theme.textSecondary; font.pixelSize: 12 }
            TextField {
                objectName: "sidebar.renameSurface.field"
                Layout.fillWidth: true
                placeholderText: "Surface title"
                text: root.sidebar ? root.sidebar.renameSurfaceTitle : ""
                onTextEdited: root.sidebar.renameSurfaceTitle = text
                onAccepted: root.sidebar.saveSurfaceRename()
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
                    onClicked: root.sidebar.saveSurfaceRename()
                }
            }
        }
    }

    Component {
        id: terminateDialogComponent
        Shared.ConfirmDialog {
            objectName: "sidebar.terminateTerminal"
            parent: Overlay.overlay
            visible: root.sidebar !== null && root.sidebar.terminateTerminalID !== ""
            dialogWidth: 440
            title: "Terminate Terminal?"
            message: root.sidebar ? root.sidebar.terminateMessage : ""
            confirmText: "Terminate Terminal"
            confirmObjectName: "sidebar.terminateTerminal.confirm"
            dismissObjectName: "sidebar.terminateTerminal.cancel"
            onConfirmed: root.sidebar.confirmTerminate()
            onDismissed: if (root.sidebar) root.sidebar.cancelTerminate()
        }
    }
}
