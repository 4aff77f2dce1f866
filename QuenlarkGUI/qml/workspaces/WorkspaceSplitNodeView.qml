import QtQuick
import QtQuick.Controls
import Quenlark.Workspaces

// One node of a workspace's split tree: a leaf shows its surface (nothing
// when the surface is missing); a split shows its two children side by side
// (horizontal) or stacked (vertical) with a divider to drag, neither smaller
// than 280 by 180.
Item {
    id: root

    required property TerminalWorkspace workspace
    // {"kind": "leaf", "surfaceId"} or {"kind": "split", "id", "axis", "first", "second"}.
    required property var node
    property bool restartAvailable: false


    readonly property bool isSplit: node !== undefined && node !== null && node.kind === "split"

    Loader {
        anchors.fill: parent
        sourceComponent: root.isSplit ? splitComponent : (root.node && root.node.surfaceId ? leafComponent : null)
    }

    Component {
        id: leafComponent
        WorkspaceSurfaceContainer {
            workspace: root.workspace
            surfaceId: root.node.surfaceId
            restartAvailable: root.restartAvailable
        }
    }

    Component {
        id: splitComponent
        SplitView {
            id: split
            objectName: "workspace.split." + root.node.id
            orientation: root.node.axis === "vertical" ? Qt.Vertical : Qt.Horizontal
            handle: Rectangle {
                implicitWidth: 1
                implicitHeight: 1
                color: SplitHandle.pressed || SplitHandle.hovered ? Qt.rgba(1, 1, 1, 0.25) : Qt.rgba(1, 1, 1, 0.1)
            }
            ChildNode { part: "first"; SplitView.fillWidth: false; SplitView.fillHeight: false }
            ChildNode { part: "second"; SplitView.fillWidth: true; SplitView.fillHeight: true }
        }
    }

    // One child of a split: this same view, loaded by file so it can nest.
    component ChildNode: Loader {
        id: child
        required property string part
        SplitView.minimumWidth: 280
        SplitView.minimumHeight: 180
        // Halves at first; a drag of the divider takes over from here.
        SplitView.preferredWidth: SplitView.view && SplitView.view.orientation === Qt.Horizontal
                                  ? SplitView.view.width / 2 : -1
        SplitView.preferredHeight: SplitView.view && SplitView.view.orientation === Qt.Vertical
                                   ? SplitView.view.height / 2 : -1
        Component.onCompleted: setSource("WorkspaceSplitNodeView.qml", {
            "workspace": root.workspace,
            "node": root.node ? root.node[part] : null,
            "restartAvailable": root.restartAvailable
        })
        onLoaded: {
            item.workspace = Qt.binding(() => root.workspace)
            item.node = Qt.binding(() => root.node ? root.node[child.part] : null)
            item.restartAvailable = Qt.binding(() => root.restartAvailable)
        }
    }
}
