import QtQuick
import Quenlark.Controls as Shared
import Quenlark.Shell
import Quenlark.Theme

// A tab's row of the sidebar list: its title with the pinned and unread
// marks and the time, and its preview line; a click shows the tab, the
// context menu key or a right click opens its menu.
SidebarRowButton {
    id: entry
    property SidebarView view: null
    property var row: ({})
    objectName: "workspace." + (row.id || "")
    leftPadding: 8 + 8 + 12 * (row.level || 0)
    rightPadding: 16
    topPadding: 6
    bottomPadding: 6
    contentHeight: Math.ceil(entryTitle.implicitHeight) + (entryPreview.visible ? 3 + Math.ceil(entryPreview.implicitHeight) : 0)
    onClicked: entry.view.sidebar.selectEntry(row.id)
    onMenuAsked: entry.view.openContextMenu(entry.row.id, entry)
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
