pragma ComponentBehavior: Bound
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
    function closeContextMenu() { if (popups) builtPopups().closeContextMenu() }
    function openContextMenu(entryId, item) { builtPopups().openContextMenu(entryId, item) }
    function openRemoteRowMenu(workspaceId, item) { builtPopups().openRemoteRowMenu(workspaceId, item) }
    function openLocalFolderPicker() { builtPopups().openLocalFolderPicker() }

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

        // The header and footer are files of their own: Qt 6.4's ListView
        // makes neither of a component bound to this file.
        // Parented to the list: a component made in script is otherwise the
        // garbage collector's to take while the list still makes items of it.
        header: Qt.createComponent("SidebarListHeader.qml", Component.PreferSynchronous, scroller)
        footer: Qt.createComponent("SidebarListFooter.qml", Component.PreferSynchronous, scroller)

        // Each kind of row is a file of its own, given the row and this view:
        // a Loader makes no inline component bound to this file.
        delegate: Loader {
            id: rowLoader
            required property var row
            required property string kind
            readonly property string rowFile: kind === "folder" ? "SidebarFolderRow.qml"
                                                                : kind === "pane" ? "SidebarPaneRow.qml" : "SidebarEntryRow.qml"
            property string builtFile: ""
            width: scroller.width
            onRowFileChanged: build()
            Component.onCompleted: build()
            function build() {
                if (builtFile === rowFile)
                    return
                builtFile = rowFile
                setSource("qrc:/qt/qml/Quenlark/Shell/" + rowFile,
                          { "view": root, "row": Qt.binding(() => rowLoader.row) })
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

        SidebarRowButton {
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
}
