import QtQuick
import Quenlark.Controls as Shared
import Quenlark.Shell
import Quenlark.Theme

// One pane of a split terminal tab, under the tab's row: a guide line and
// the surface's title; a click shows the tab with that pane focused.
SidebarRowButton {
    id: pane
    property SidebarView view: null
    property var row: ({})
    objectName: "workspace.pane." + (row.tabId || "") + "." + (row.id || "")
    leftPadding: 8 + 8
    rightPadding: 16
    topPadding: 4
    bottomPadding: 4
    contentHeight: Math.max(14, Math.ceil(paneTitle.implicitHeight))
    onClicked: pane.view.sidebar.selectPane(row.terminalId, row.id)
    onMenuAsked: pane.view.openPaneMenu(pane.row, pane)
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
