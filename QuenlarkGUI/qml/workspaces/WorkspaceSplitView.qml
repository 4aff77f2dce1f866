pragma ComponentBehavior: Bound

import QtQuick
import QtQuick.Controls
import Quenlark.Workspaces

// A split of a workspace's tree: its two children side by side (horizontal)
// or stacked (vertical) with a divider to drag, neither smaller than 280 by
// 180 per pane in a row or column of panes; when the window has less room
// than that, the minimums shrink in proportion, so the panes always fit.
SplitView {
    id: split

    required property TerminalWorkspace workspace
    // {"kind": "split", "id", "axis", "first", "second"}.
    required property var node
    property bool restartAvailable: false

    objectName: "workspace.split." + node.id
    orientation: node.axis === "vertical" ? Qt.Vertical : Qt.Horizontal
    // Built by the split view in its own context, this file's: the one
    // context a bound component may be built in.
    handle: Rectangle {
        objectName: "workspace.split.handle"
        implicitWidth: 1
        implicitHeight: 1
        color: SplitHandle.pressed || SplitHandle.hovered ? Qt.rgba(1, 1, 1, 0.25) : Qt.rgba(1, 1, 1, 0.1)
    }

    ChildNode {
        part: "first"
        splitNode: split.node
        workspace: split.workspace
        restartAvailable: split.restartAvailable
        SplitView.fillWidth: false
        SplitView.fillHeight: false
    }
    ChildNode {
        part: "second"
        splitNode: split.node
        workspace: split.workspace
        restartAvailable: split.restartAvailable
        SplitView.fillWidth: true
        SplitView.fillHeight: true
    }

    // One child of the split: a node view, loaded by file so it can nest.
    component ChildNode: Loader {
        id: child
        required property string part
        required property var splitNode
        required property TerminalWorkspace workspace
        required property bool restartAvailable
        readonly property var childNode: splitNode ? splitNode[part] : null
        readonly property var otherNode: splitNode ? splitNode[part === "first" ? "second" : "first"] : null
        readonly property real room: !SplitView.view ? 0
                                     : (SplitView.view.orientation === Qt.Horizontal ? SplitView.view.width
                                                                                     : SplitView.view.height) - 1

        // How many panes a node lines up along an axis: side by side for
        // "horizontal", stacked for "vertical".
        function span(tree, axis) {
            if (!tree || tree.kind !== "split")
                return 1
            const first = span(tree.first, axis), second = span(tree.second, axis)
            return tree.axis === axis ? first + second : Math.max(first, second)
        }
        // A child's smallest size along its split: its panes' minimums, or its
        // share of the room when the room is smaller than every pane's minimum.
        function fittedMinimum(perPane, childSpan, totalSpan, room) {
            return Math.min(perPane * childSpan, Math.max(0, room) * childSpan / Math.max(1, totalSpan))
        }

        SplitView.minimumWidth: fittedMinimum(280, span(childNode, "horizontal"), span(splitNode, "horizontal"), room)
        SplitView.minimumHeight: fittedMinimum(180, span(childNode, "vertical"), span(splitNode, "vertical"), room)
        // Halves at first, less when the other side needs more for its own
        // panes; a drag of the divider takes over from here.
        SplitView.preferredWidth: SplitView.view && SplitView.view.orientation === Qt.Horizontal
                                  ? Math.max(SplitView.minimumWidth, Math.min(SplitView.view.width / 2,
                                        room - fittedMinimum(280, span(otherNode, "horizontal"),
                                                             span(splitNode, "horizontal"), room)))
                                  : -1
        SplitView.preferredHeight: SplitView.view && SplitView.view.orientation === Qt.Vertical
                                   ? Math.max(SplitView.minimumHeight, Math.min(SplitView.view.height / 2,
                                         room - fittedMinimum(180, span(otherNode, "vertical"),
                                                              span(splitNode, "vertical"), room)))
                                   : -1
        Component.onCompleted: setSource("WorkspaceSplitNodeView.qml", {
            "workspace": workspace,
            "node": childNode,
            "restartAvailable": restartAvailable
        })
        onLoaded: {
            const view = item as WorkspaceSplitNodeView
            view.workspace = Qt.binding(() => child.workspace)
            view.node = Qt.binding(() => child.childNode)
            view.restartAvailable = Qt.binding(() => child.restartAvailable)
        }
    }
}
