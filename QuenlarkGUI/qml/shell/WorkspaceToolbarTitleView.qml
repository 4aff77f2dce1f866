import QtQuick
import Quenlark.Shell
import Quenlark.Workspaces
import QtQuick.Controls

// One chip per surface of the active terminal workspace, in layout order;
// the focused surface's chip is highlighted and a click focuses a surface.
Row {
    id: row
    objectName: "toolbar.workspace.title"
    spacing: 6

    property ToolbarWorkspace workspace: null

    Repeater {
        model: row.workspace ? row.workspace.orderedSurfaces : []
        delegate: WorkspaceToolbarSurfaceChip {
            required property var modelData
            anchors.verticalCenter: parent ? parent.verticalCenter : undefined
            surfaceId: modelData.id
            title: modelData.title
            subtitle: modelData.subtitle || ""
            isFocused: row.workspace !== null && row.workspace.focusedSurfaceId !== ""
                       && row.workspace.focusedSurfaceId === modelData.id
            onSelect: row.workspace.focusSurface(modelData.id)
        }
    }
}
