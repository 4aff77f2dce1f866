import QtQuick
import Quenlark.Theme
import QtQuick.Layouts
import Quenlark.Terminal
import Quenlark.Workspaces

// One terminal workspace: its split tree over the whole area. When it comes
// on screen its focused surface becomes the notification store's focus.
Rectangle {
    id: root
    objectName: "workspace.terminal.root"
    color: Theme.base

    required property TerminalWorkspace workspace
    property bool restartAvailable: false


    WorkspaceSplitNodeView {
        anchors.fill: parent
        workspace: root.workspace
        node: root.workspace.layoutTree
        restartAvailable: root.restartAvailable
    }

    Component.onCompleted: workspace.announceFocusedSurface()
}
