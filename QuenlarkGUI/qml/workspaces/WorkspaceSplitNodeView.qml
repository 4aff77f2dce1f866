import QtQuick
import QtQuick.Controls
import Quenlark.Workspaces

// One node of a workspace's split tree: a leaf shows its surface (nothing
// when the surface is missing); a split shows its two children side by side
// (horizontal) or stacked (vertical) with a divider to drag, neither smaller
// than 280 by 180 per pane in a row or column of panes; when the window has
// less room than that, the minimums shrink in proportion, so the panes
// always fit.
Item {
    id: root

    required property TerminalWorkspace workspace
    // {"kind": "leaf", "surfaceId"} or {"kind": "split", "id", "axis", "first", "second"}.
    required property var node
    property bool restartAvailable: false


    readonly property bool isSplit: node !== undefined && node !== null && node.kind === "split"

    // How many panes a node lines up along an axis: side by side for
    // "horizontal", stacked for "vertical".
    function span(part, axis) {
        if (!part || part.kind !== "split")
            return 1
        const first = span(part.first, axis), second = span(part.second, axis)
        return part.axis === axis ? first + second : Math.max(first, second)
    }
    // A child's smallest size along its split: its panes' minimums, or its
    // share of the room when the room is smaller than every pane's minimum.
    function fittedMinimum(perPane, childSpan, totalSpan, room) {
        return Math.min(perPane * childSpan, Math.max(0, room) * childSpan / Math.max(1, totalSpan))
    }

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
        readonly property var childNode: root.node ? root.node[part] : null
        readonly property real room: !SplitView.view ? 0
                                     : (SplitView.view.orientation === Qt.Horizontal ? SplitView.view.width
                                                                                     : SplitView.view.height) - 1
        SplitView.minimumWidth: root.fittedMinimum(280, root.span(childNode, "horizontal"),
                                                   root.span(root.node, "horizontal"), room)
        SplitView.minimumHeight: root.fittedMinimum(180, root.span(childNode, "vertical"),
                                                    root.span(root.node, "vertical"), room)
        readonly property var otherNode: root.node ? root.node[part === "first" ? "second" : "first"] : null
        // Halves at first, less when the other side needs more for its own
        // panes; a drag of the divider takes over from here.
        SplitView.preferredWidth: SplitView.view && SplitView.view.orientation === Qt.Horizontal
                                  ? Math.max(SplitView.minimumWidth, Math.min(SplitView.view.width / 2,
                                        room - root.fittedMinimum(280, root.span(otherNode, "horizontal"),
                                                                  root.span(root.node, "horizontal"), room)))
                                  : -1
        SplitView.preferredHeight: SplitView.view && SplitView.view.orientation === Qt.Vertical
                                   ? Math.max(SplitView.minimumHeight, Math.min(SplitView.view.height / 2,
                                         room - root.fittedMinimum(180, root.span(otherNode, "vertical"),
                                                                   root.span(root.node, "vertical"), room)))
                                   : -1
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
