pragma ComponentBehavior: Bound

import QtQuick
import Quenlark.Workspaces

// One node of a workspace's split tree: a leaf shows its surface (nothing
// when the surface is missing); a split shows its two children with a
// divider between them (WorkspaceSplitView).
Item {
    id: root

    required property TerminalWorkspace workspace
    // {"kind": "leaf", "surfaceId"} or {"kind": "split", "id", "axis", "first", "second"}.
    required property var node
    property bool restartAvailable: false

    readonly property bool isSplit: node !== undefined && node !== null && node.kind === "split"

    // One loader for both shapes, so a node that changes shape lets the old
    // one go before the new one is built. Loaded by file, as Qt 6.4's Loader
    // refuses a bound file's own components.
    Loader {
        id: shape
        anchors.fill: parent
        readonly property string kind: root.isSplit ? "split" : (root.node && root.node.surfaceId ? "leaf" : "")
        // The kind the loader holds now.
        property string built

        function build() {
            if (kind === built)
                return
            built = kind
            if (kind === "split")
                setSource("WorkspaceSplitView.qml", {
                    "workspace": root.workspace,
                    "node": root.node,
                    "restartAvailable": root.restartAvailable
                })
            else if (kind === "leaf")
                setSource("WorkspaceSurfaceContainer.qml", {
                    "workspace": root.workspace,
                    "surfaceId": root.node.surfaceId,
                    "restartAvailable": root.restartAvailable
                })
            else
                source = ""
        }

        onKindChanged: build()
        Component.onCompleted: build()
        onLoaded: {
            if (built === "split") {
                const split = item as WorkspaceSplitView
                split.workspace = Qt.binding(() => root.workspace)
                split.node = Qt.binding(() => root.node)
                split.restartAvailable = Qt.binding(() => root.restartAvailable)
            } else {
                const surface = item as WorkspaceSurfaceContainer
                surface.workspace = Qt.binding(() => root.workspace)
                // A node that is no leaf any more has let its surface go;
                // until it is deleted, that view keeps the id it had.
                surface.surfaceId = Qt.binding(() => root.node && root.node.surfaceId ? root.node.surfaceId
                                                                                      : surface.surfaceId)
                surface.restartAvailable = Qt.binding(() => root.restartAvailable)
            }
        }
    }
}
