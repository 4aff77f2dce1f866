import QtQuick
import QtQuick.Controls as Controls
import Quenlark.Theme
import Quenlark.Runkit
import Quenlark.Controls

// One dashboard list (runs, workflows, approvals, landings, issues or
// workspaces) over a model with the roles fields, rowId and divider. The
// shared list keys (through rowKeys, the screen's model) walk the rows,
// Return opens the current one where the row opens at all. With a `maxHeight` it scrolls inside that height; without one it is as
// tall as its rows and reports the current row so the page can scroll to it.
ListView {
    id: list
    property string kind
    property QtObject rowKeys: null
    property real maxHeight: -1
    property bool runsOpenable: false
    property bool workflowsOpenable: false
    signal openRun(string runId)
    signal openWorkflow(string workflowId)
    signal currentRowMoved(Item row)

    implicitHeight: maxHeight < 0 ? contentHeight : Math.min(contentHeight, maxHeight)
    interactive: maxHeight >= 0 && contentHeight > maxHeight
    boundsBehavior: Flickable.StopAtBounds
    clip: true
    currentIndex: -1
    keyNavigationEnabled: false
    activeFocusOnTab: true
    highlightFollowsCurrentItem: false
    Controls.ScrollBar.vertical: Controls.ScrollBar {
        policy: list.interactive ? Controls.ScrollBar.AlwaysOn : Controls.ScrollBar.AlwaysOff
    }

    function activate() {
        if (!currentItem)
            return
        if (kind === "run" && runsOpenable)
            openRun(currentItem.rowId)
        else if (kind === "workflow" && workflowsOpenable)
            openWorkflow(currentItem.rowId)
    }
    Keys.onReturnPressed: activate()
    Keys.onEnterPressed: activate()
    Keys.onPressed: event => {
        const row = rowKeys ? rowKeys.listRowForKey(currentIndex, count, event.key, event.modifiers) : undefined
        if (row === undefined)
            return
        event.accepted = true
        if (row === currentIndex)
            return
        currentIndex = row
        positionViewAtIndex(currentIndex, ListView.Contain)
        if (currentItem)
            currentRowMoved(currentItem)
    }

    delegate: Item {
        id: entry
        required property int index
        required property var fields
        required property string rowId
        required property bool divider
        readonly property bool current: ListView.isCurrentItem && list.activeFocus

        // Clear of the scroll bar while the list scrolls in its own height.
        width: ListView.view.width - (list.interactive ? 12 : 0)
        height: loader.implicitHeight + (divider ? 1 : 0)

        Rectangle {
            width: parent.width
            height: loader.implicitHeight
            radius: 6
            color: entry.current ? Theme.rowSelected : "transparent"
        }
        Loader {
            id: loader
            width: parent.width
            sourceComponent: list.kind === "run" ? runRow
                           : list.kind === "workflow" ? workflowRow
                           : list.kind === "approval" ? approvalRow
                           : list.kind === "landing" ? landingRow
                           : list.kind === "issue" ? issueRow : workspaceRow
        }
        Rectangle {
            anchors.bottom: parent.bottom
            width: parent.width
            height: 1
            color: Theme.border
            visible: entry.divider
        }

        Component {
            id: runRow
            RunRow {
                run: entry.fields
                openable: list.runsOpenable
                onOpened: list.openRun(entry.rowId)
            }
        }
        Component {
            id: workflowRow
            WorkflowRow {
                workflow: entry.fields
                openable: list.workflowsOpenable
                onOpened: list.openWorkflow(entry.rowId)
            }
        }
        Component {
            id: approvalRow
            ApprovalRow { approval: entry.fields }
        }
        Component {
            id: landingRow
            LandingSummaryRow { landing: entry.fields }
        }
        Component {
            id: issueRow
            IssueSummaryRow { issue: entry.fields }
        }
        Component {
            id: workspaceRow
            WorkspaceSummaryRow { workspace: entry.fields }
        }
    }
}
