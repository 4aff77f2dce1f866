pragma ComponentBehavior: Bound

import QtQuick
import Quenlark.Shell
import Quenlark.Theme
import Quenlark.Workspaces
import QtQuick.Controls
import QtQml.Models

// One chip per surface of the active terminal workspace, in layout order;
// the focused surface's chip is highlighted and a click focuses a surface.
// Chips that do not fit the width the toolbar gives are folded into a "+N"
// button at the end, whose menu lists them.
Item {
    id: root
    objectName: "toolbar.workspace.title"

    property ToolbarWorkspace workspace: null
    readonly property var surfaces: workspace ? workspace.orderedSurfaces : []

    implicitWidth: chips.implicitWidth
    implicitHeight: Math.max(chips.implicitHeight, overflow.implicitHeight)

    // The chips' room once the overflow button has its place.
    readonly property real room: width - overflow.implicitWidth - 6
    // How many chips fit (all when they all fit the whole width).
    readonly property int shownCount: {
        if (chips.implicitWidth <= width)
            return surfaces.length
        let count = 0
        for (let i = 0; i < chipRepeater.count; ++i) {
            const chip = chipRepeater.itemAt(i)
            if (!chip || chip.x + chip.width > room)
                break
            ++count
        }
        return count
    }

    Row {
        id: chips
        anchors.verticalCenter: parent.verticalCenter
        spacing: 6
        Repeater {
            id: chipRepeater
            model: root.surfaces
            delegate: WorkspaceToolbarSurfaceChip {
                required property var modelData
                required property int index
                anchors.verticalCenter: parent ? parent.verticalCenter : undefined
                // Folded chips keep their place in the row (the fit is measured on it).
                opacity: index < root.shownCount ? 1 : 0
                enabled: index < root.shownCount
                surfaceId: modelData.id
                title: modelData.title
                subtitle: modelData.subtitle || ""
                isFocused: root.workspace !== null && root.workspace.focusedSurfaceId !== ""
                           && root.workspace.focusedSurfaceId === modelData.id
                onSelect: root.workspace.focusSurface(modelData.id)
            }
        }
    }

    AbstractButton {
        id: overflow
        objectName: "toolbar.workspace.overflow"
        visible: root.shownCount < root.surfaces.length
        x: root.shownCount > 0 && chipRepeater.itemAt(root.shownCount - 1)
           ? chipRepeater.itemAt(root.shownCount - 1).x + chipRepeater.itemAt(root.shownCount - 1).width + 6 : 0
        anchors.verticalCenter: parent.verticalCenter
        focusPolicy: Qt.NoFocus
        leftPadding: 8
        rightPadding: 8
        topPadding: 4
        bottomPadding: 4
        Accessible.name: (root.surfaces.length - root.shownCount) + " more surfaces"
        onClicked: hiddenMenu.open()
        background: Rectangle {
            radius: 6
            color: overflow.hovered ? Theme.rowHover : "transparent"
            border.width: 1
            border.color: Theme.border
        }
        contentItem: Label {
            text: "+" + Math.max(1, root.surfaces.length - root.shownCount)
            textFormat: Text.PlainText
            color: Theme.textSecondary
            font.pixelSize: 12
            font.weight: Font.DemiBold
        }
        Menu {
            id: hiddenMenu
            y: overflow.height + 2
            Instantiator {
                model: root.surfaces.slice(root.shownCount)
                delegate: MenuItem {
                    required property var modelData
                    text: modelData.title + (modelData.subtitle ? "  " + modelData.subtitle : "")
                    onTriggered: root.workspace.focusSurface(modelData.id)
                }
                onObjectAdded: (index, object) => hiddenMenu.insertItem(index, object)
                onObjectRemoved: (index, object) => hiddenMenu.removeItem(object)
            }
        }
    }
}
