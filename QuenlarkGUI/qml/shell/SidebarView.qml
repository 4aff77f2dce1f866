import QtQuick
import Quenlark.Controls as Shared
import Quenlark.Shell
import Quenlark.Theme

// The main window's sidebar: the local section with its folders and tabs,
// the remote section while remote mode is available, the developer section,
// and the footer with Settings and the versions. What the first screen shows
// is plain items, so that it loads no controls' types; the remote section,
// the menus, the dialogs and the scroll bar are built by their address when
// first needed.
Rectangle {
    id: root
    objectName: "sidebar"
    color: Theme.sidebarBackground

    property SidebarViewModel sidebar: null

    Component.onCompleted: {
        if (sidebar)
            sidebar.appeared()
        buildAskedPopups()
    }

    // The menus, the rename dialogs and the terminate confirmation
    // (SidebarPopups), built with the first that is needed and then kept.
    property Item popups: null
    function builtPopups() {
        if (popups === null) {
            const component = Qt.createComponent("qrc:/qt/qml/Quenlark/Shell/SidebarPopups.qml")
            popups = component.createObject(root, { "sidebar": root.sidebar })
            if (popups === null)
                console.warn("The sidebar's menus did not load:", component.errorString())
        }
        return popups
    }
    readonly property bool popupAsked: sidebar !== null
                                      && (sidebar.terminateTerminalID !== "" || sidebar.renameTerminalID !== ""
                                          || sidebar.renameSurfaceID !== "")
    onPopupAskedChanged: buildAskedPopups()
    function buildAskedPopups() {
        if (popupAsked)
            builtPopups()
    }
    function openPaneMenu(row, item) { builtPopups().openPaneMenu(row, item) }
    function closeContextMenu() { if (popups) popups.closeContextMenu() }
    function openContextMenu(entryId, item) { builtPopups().openContextMenu(entryId, item) }
    function openRemoteRowMenu(workspaceId, item) { builtPopups().openRemoteRowMenu(workspaceId, item) }
    function openLocalFolderPicker() { builtPopups().openLocalFolderPicker() }

    // A section's title and, at its trailing side, its accessory.
    component SectionTitle: Item {
        property alias text: label.text
        default property alias accessory: accessoryHolder.data
        width: parent ? parent.width : 0
        implicitHeight: 16 + titleRow.height + 6
        Item {
            id: titleRow
            x: 16
            y: 16
            width: parent.width - 32
            height: Math.max(Math.ceil(label.implicitHeight), accessoryHolder.height)
            Text {
                id: label
                height: Math.ceil(implicitHeight)
                y: Math.round((parent.height - height) / 2)
                textFormat: Text.PlainText
                color: Theme.textTertiary
                font.pixelSize: 11
                font.weight: Font.DemiBold
            }
            Item {
                id: accessoryHolder
                anchors.right: parent.right
                y: Math.round((parent.height - height) / 2)
                width: childrenRect.width
                height: childrenRect.height
            }
        }
    }

    // A row pressed by a click: what a row shows lies in its padded area. The
    // rows and titles here take their texts' heights rounded up, as a layout
    // would.
    component RowButton: Item {
        id: rowButton
        property real leftPadding: 0
        property real rightPadding: 0
        property real topPadding: 0
        property real bottomPadding: 0
        property real contentHeight: 0
        // The padded area's width.
        readonly property real availableWidth: width - leftPadding - rightPadding
        signal clicked
        signal menuAsked
        implicitHeight: contentHeight + topPadding + bottomPadding
        Accessible.role: Accessible.Button
        Accessible.onPressAction: clicked()
        Keys.onMenuPressed: menuAsked()
        MouseArea {
            anchors.fill: parent
            acceptedButtons: Qt.LeftButton | Qt.RightButton
            onClicked: mouse => {
                if (mouse.button === Qt.RightButton)
                    rowButton.menuAsked()
                else
                    rowButton.clicked()
            }
        }
    }

    // The local section's rows are the list's own (made as they scroll into
    // view, changed row by row); the local title is its header, the remote
    // and developer sections its footer.
    ListView {
        id: scroller
        objectName: "sidebar.rows"
        anchors.top: parent.top
        anchors.bottom: footerDivider.top
        width: parent.width
        clip: true
        boundsBehavior: Flickable.StopAtBounds
        // No rows made ahead of the scroll: a dashboard load may open a
        // thousand run tabs, and the frame after it waits for each row made.
        cacheBuffer: 0
        model: root.sidebar ? root.sidebar.rowModel : null

        // Its scroll bar, built when the pointer first comes near the
        // trailing edge or the sidebar is first scrolled (it shows only then).
        property bool scrollBarBuilt: false
        function buildScrollBar() {
            if (scrollBarBuilt)
                return
            scrollBarBuilt = true
            Qt.createComponent("qrc:/qt/qml/Quenlark/Controls/LateScrollBar.qml")
              .createObject(scroller, { "flickable": scroller })
        }
        onMovingVerticallyChanged: buildScrollBar()
        HoverHandler {
            onPointChanged: if (hovered && point.position.x > scroller.width - 24) scroller.buildScrollBar()
        }

        header: Column {
            id: sections
            width: scroller.width

            // Local section.
            SectionTitle {
                text: root.sidebar ? root.sidebar.localTitle : "Quenlark"
                Item {
                    id: newTabPlus
                    objectName: "sidebar.newTabPlus"
                    readonly property string helpText: root.sidebar ? root.sidebar.newTabToolTip : ""
                    readonly property bool hovered: plusMouse.containsMouse
                    signal clicked
                    width: 20
                    height: 20
                    activeFocusOnTab: true
                    Accessible.role: Accessible.Button
                    Accessible.name: helpText
                    Accessible.onPressAction: clicked()
                    Keys.onSpacePressed: event => { if (!event.isAutoRepeat) clicked() }
                    onClicked: root.sidebar.newTab()
                    onHoveredChanged: {
                        if (hovered && plusTip.status === Loader.Null)
                            plusTip.setSource("qrc:/qt/qml/Quenlark/Shell/HoverToolTip.qml", {
                                "button": newTabPlus,
                                "shown": Qt.binding(() => newTabPlus.hovered),
                                "text": Qt.binding(() => newTabPlus.helpText)
                            })
                    }
                    SymbolIcon {
                        x: 6
                        y: 6
                        width: 8
                        height: 8
                        name: "plus"
                        color: Theme.textTertiary
                    }
                    MouseArea {
                        id: plusMouse
                        anchors.fill: parent
                        hoverEnabled: true
                        onPressed: newTabPlus.forceActiveFocus(Qt.MouseFocusReason)
                        onClicked: newTabPlus.clicked()
                    }
                    Loader { id: plusTip }
                }
            }
            // With the remote section shown: a local folder opens as a terminal tab.
            RowButton {
                objectName: "sidebar.local.openFolder"
                width: sections.width
                visible: root.sidebar !== null && root.sidebar.remoteVisible
                leftPadding: 16
                rightPadding: 16
                topPadding: 6
                bottomPadding: 6
                contentHeight: Math.max(10, Math.ceil(openFolderLabel.implicitHeight))
                onClicked: root.openLocalFolderPicker()
                SymbolIcon {
                    x: 16
                    y: Math.round((parent.height - height) / 2)
                    width: 12
                    height: 10
                    name: "folder.badge.plus"
                    color: Theme.accent
                }
                Text {
                    id: openFolderLabel
                    height: Math.ceil(implicitHeight)
                    x: 16 + 12 + 7
                    y: Math.round((parent.height - height) / 2)
                    width: sections.width - x - 16
                    text: "Open local folder\u2026"
                    color: Theme.textPrimary
                    font.pixelSize: 11
                    font.weight: Font.Medium
                }
            }
            Item {
                width: sections.width
                height: Math.ceil(noWorkspaces.implicitHeight) + 16
                visible: root.sidebar !== null && root.sidebar.rowModel.count === 0
                Text {
                    id: noWorkspaces
                    height: Math.ceil(implicitHeight)
                    x: 12
                    y: 8
                    text: "No workspaces yet"
                    color: Theme.textTertiary
                    font.pixelSize: 11
                }
            }
        }

        delegate: Loader {
            required property var row
            required property string kind
            width: scroller.width
            sourceComponent: kind === "folder" ? folderRow : kind === "pane" ? paneRow : entryRow
            onLoaded: item.row = Qt.binding(() => row)
        }

        footer: Column {
            id: footerSections
            width: scroller.width

            // Remote section, by its address when first shown.
            Loader {
                id: remoteSection
                objectName: "sidebar.remote.section"
                width: footerSections.width
                readonly property bool shown: root.sidebar !== null && root.sidebar.remoteVisible
                visible: shown
                onShownChanged: build()
                Component.onCompleted: build()
                function build() {
                    if (shown && status === Loader.Null)
                        setSource("qrc:/qt/qml/Quenlark/Shell/SidebarRemoteSection.qml",
                                  { "view": root, "sidebar": Qt.binding(() => root.sidebar) })
                }
            }

            // Developer section.
            Column {
                width: footerSections.width
                visible: root.sidebar !== null && root.sidebar.developerVisible
                SectionTitle { text: "DEVELOPER" }
                SidebarNavRow {
                    x: 8
                    width: footerSections.width - 16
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
        id: footerDivider
        anchors.bottom: footer.top
        width: parent.width
        height: 1
        color: Theme.border
    }
    Item {
        id: footer
        anchors.bottom: parent.bottom
        width: parent.width
        height: Math.max(Math.ceil(settingsRow.implicitHeight), versions.implicitHeight) + 14

        RowButton {
            id: settingsRow
            objectName: "nav.Settings"
            readonly property bool isSelected: root.sidebar !== null && root.sidebar.settingsSelected
            x: 8
            y: Math.round((parent.height - height) / 2)
            width: Math.ceil(8 + 16 + 8 + settingsLabel.implicitWidth + 8)
            leftPadding: 8
            rightPadding: 8
            topPadding: 6
            bottomPadding: 6
            contentHeight: Math.max(12, settingsLabel.implicitHeight)
            onClicked: root.sidebar.openSettings()
            Shared.SidebarRowBackground {
                anchors.fill: parent
                cornerRadius: 6
                isSelected: settingsRow.isSelected
            }
            SymbolIcon {
                x: 8
                anchors.verticalCenter: parent.verticalCenter
                width: 16
                height: 12
                name: "gearshape"
                color: settingsRow.isSelected ? Theme.accent : Theme.textSecondary
            }
            Text {
                id: settingsLabel
                x: 8 + 16 + 8
                anchors.verticalCenter: parent.verticalCenter
                text: "Settings"
                color: settingsRow.isSelected ? Theme.accent : Theme.textSecondary
                font.pixelSize: 12
                font.weight: settingsRow.isSelected ? Font.DemiBold : Font.Normal
            }
        }
        Column {
            id: versions
            anchors.right: parent.right
            anchors.rightMargin: 8
            y: Math.round((parent.height - height) / 2)
            // The widest of its lines, at most 128 and what the row leaves it.
            readonly property real linesWidth: Math.max(engineLine.visible ? Math.ceil(engineLine.implicitWidth) : 0,
                                                         engineWarning.visible ? Math.ceil(engineWarning.implicitWidth) : 0,
                                                         Math.ceil(guiLine.implicitWidth))
            width: Math.max(0, Math.min(128, linesWidth, footer.width - 16 - settingsRow.width - 8 - 4 - 8))
            spacing: 1
            Text {
                id: engineLine
                objectName: "sidebar.quenlarkVersion"
                anchors.right: parent.right
                width: Math.min(Math.ceil(implicitWidth), versions.width)
                height: Math.ceil(implicitHeight)
                visible: text !== ""
                text: root.sidebar ? root.sidebar.engineVersionLine : ""
                textFormat: Text.PlainText
                elide: Text.ElideRight
                color: root.sidebar && root.sidebar.engineVersionWarning ? Theme.danger : Theme.textTertiary
                font.family: Theme.monospaceFamily
                font.pixelSize: 9
            }
            Text {
                id: engineWarning
                objectName: "sidebar.quenlarkVersionWarning"
                anchors.right: parent.right
                width: Math.min(Math.ceil(implicitWidth), versions.width)
                height: Math.ceil(implicitHeight)
                visible: root.sidebar !== null && root.sidebar.engineVersionWarning
                text: "Update >= 0.16.0"
                color: Theme.danger
                font.pixelSize: 8
                font.weight: Font.DemiBold
            }
            Text {
                id: guiLine
                objectName: "sidebar.guiVersion"
                anchors.right: parent.right
                width: Math.min(Math.ceil(implicitWidth), versions.width)
                height: Math.ceil(implicitHeight)
                text: root.sidebar ? root.sidebar.guiVersionLine : ""
                color: Theme.textTertiary
                font.family: Theme.monospaceFamily
                font.pixelSize: 9
            }
        }
    }

    Component {
        id: folderRow
        RowButton {
            id: folder
            property var row: ({})
            objectName: "workspace.folder." + (row.id || "")
            leftPadding: 12 + 12 * (row.level || 0)
            rightPadding: 8
            topPadding: (row.level || 0) === 0 ? 10 : 4
            bottomPadding: 4
            contentHeight: Math.max(10, Math.ceil(folderTitle.implicitHeight))
            onClicked: root.sidebar.toggleFolder(row.id)
            Item {
                x: folder.leftPadding
                y: folder.topPadding
                width: folder.availableWidth
                height: folder.contentHeight
                SymbolIcon {
                    y: Math.round((parent.height - height) / 2)
                    width: 10
                    height: 8
                    name: folder.row.isExpanded ? "chevron.down" : "chevron.right"
                    color: Theme.textTertiary
                }
                SymbolIcon {
                    x: 10 + 6
                    y: Math.round((parent.height - height) / 2)
                    width: 12
                    height: 10
                    name: "folder"
                    color: Theme.textTertiary
                }
                Text {
                    id: folderTitle
                    height: Math.ceil(implicitHeight)
                    x: 10 + 6 + 12 + 6
                    y: Math.round((parent.height - height) / 2)
                    width: parent.width - x
                    text: folder.row.title || ""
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
        RowButton {
            id: entry
            property var row: ({})
            objectName: "workspace." + (row.id || "")
            leftPadding: 8 + 8 + 12 * (row.level || 0)
            rightPadding: 16
            topPadding: 6
            bottomPadding: 6
            contentHeight: Math.ceil(entryTitle.implicitHeight) + (entryPreview.visible ? 3 + Math.ceil(entryPreview.implicitHeight) : 0)
            onClicked: root.sidebar.selectEntry(row.id)
            onMenuAsked: root.openContextMenu(entry.row.id, entry)
            Shared.SidebarRowBackground {
                anchors.fill: parent
                anchors.leftMargin: 8
                anchors.rightMargin: 8
                cornerRadius: 6
                isSelected: entry.row.isSelected
            }
            Item {
                x: entry.leftPadding
                y: entry.topPadding
                width: entry.availableWidth
                height: Math.ceil(entryTitle.implicitHeight)
                Text {
                    id: entryTitle
                    height: Math.ceil(implicitHeight)
                    width: parent.width - (entryTrail.width > 0 ? entryTrail.width + 7 : 0)
                    text: entry.row.title || ""
                    textFormat: Text.PlainText
                    elide: Text.ElideRight
                    color: Theme.textPrimary
                    font.pixelSize: 11
                    font.weight: entry.row.isUnread ? Font.DemiBold : Font.Medium
                }
                Row {
                    id: entryTrail
                    anchors.right: parent.right
                    height: parent.height
                    spacing: 7
                    SymbolIcon {
                        objectName: "workspace.pinned." + (entry.row.id || "")
                        y: Math.round((parent.height - height) / 2)
                        visible: entry.row.isPinned === true
                        width: 8
                        height: 8
                        name: "pin.fill"
                        color: Theme.textTertiary
                    }
                    Rectangle {
                        objectName: "workspace.unread." + (entry.row.id || "")
                        y: Math.round((parent.height - height) / 2)
                        visible: entry.row.isUnread === true
                        width: 6
                        height: 6
                        radius: 3
                        color: Theme.accent
                    }
                    Text {
                        y: Math.round((parent.height - height) / 2)
                        width: Math.ceil(implicitWidth)
                        height: Math.ceil(implicitHeight)
                        text: entry.row.timestamp || ""
                        color: Theme.textTertiary
                        font.pixelSize: 9
                    }
                }
            }
            Text {
                id: entryPreview
                height: Math.ceil(implicitHeight)
                x: entry.leftPadding
                y: entry.topPadding + Math.ceil(entryTitle.implicitHeight) + 3
                width: entry.availableWidth
                visible: (entry.row.preview || "") !== ""
                text: entry.row.preview || ""
                textFormat: Text.PlainText
                elide: Text.ElideRight
                color: Theme.textTertiary
                font.pixelSize: 10
            }
        }
    }

    // One pane of a split terminal tab, under the tab's row: a guide line and
    // the surface's title; a click shows the tab with that pane focused.
    Component {
        id: paneRow
        RowButton {
            id: pane
            property var row: ({})
            objectName: "workspace.pane." + (row.tabId || "") + "." + (row.id || "")
            leftPadding: 8 + 8
            rightPadding: 16
            topPadding: 4
            bottomPadding: 4
            contentHeight: Math.max(14, Math.ceil(paneTitle.implicitHeight))
            onClicked: root.sidebar.selectPane(row.terminalId, row.id)
            onMenuAsked: root.openPaneMenu(pane.row, pane)
            Shared.SidebarRowBackground {
                anchors.fill: parent
                anchors.leftMargin: 8
                anchors.rightMargin: 8
                cornerRadius: 6
                isSelected: pane.row.isSelected
            }
            Item {
                x: pane.leftPadding
                y: pane.topPadding
                width: pane.availableWidth
                height: pane.contentHeight
                Rectangle {
                    id: guide
                    x: 10 + 12 * (pane.row.level || 0)
                    y: Math.round((parent.height - height) / 2)
                    width: 1
                    height: 14
                    color: Theme.border
                }
                Text {
                    id: paneTitle
                    height: Math.ceil(implicitHeight)
                    x: guide.x + 1 + 7
                    y: Math.round((parent.height - height) / 2)
                    width: parent.width - x
                    text: pane.row.title || ""
                    textFormat: Text.PlainText
                    elide: Text.ElideRight
                    color: Theme.textPrimary
                    font.pixelSize: 11
                    font.weight: pane.row.isSelected ? Font.DemiBold : Font.Normal
                }
            }
        }
    }
}
