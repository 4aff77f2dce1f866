import QtQuick
import Quenlark.Shell
import Quenlark.Theme

// A folder's row of the sidebar list: its chevron, its icon and its title; a
// click folds or unfolds it.
SidebarRowButton {
    id: folder
    property SidebarView view: null
    property var row: ({})
    objectName: "workspace.folder." + (row.id || "")
    leftPadding: 12 + 12 * (row.level || 0)
    rightPadding: 8
    topPadding: (row.level || 0) === 0 ? 10 : 4
    bottomPadding: 4
    contentHeight: Math.max(10, Math.ceil(folderTitle.implicitHeight))
    onClicked: folder.view.sidebar.toggleFolder(row.id)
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
