pragma ComponentBehavior: Bound

import QtQuick
import QtQuick.Controls as Controls
import Quenlark.Theme
import Quenlark.Runkit
import Quenlark.Controls as Shared
// One dashboard list (runs, workflows, approvals, landings, issues or
// workspaces) over a card list model (rowId, divider and the roles its kind
// of row declares). The shared list keys (through rowKeys, the screen's
// model) walk the rows, Return opens the current one where the row opens at
// all. With a `maxHeight` it scrolls inside that height; without one it is as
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
    // Rows are made as they scroll into view, none ahead: a list may hold
    // ten thousand runs and the screen's first build waits for each row made.
    cacheBuffer: 0
    activeFocusOnTab: true
    highlightFollowsCurrentItem: false
    Controls.ScrollBar.vertical: Controls.ScrollBar {
        policy: list.interactive ? Controls.ScrollBar.AlwaysOn : Controls.ScrollBar.AlwaysOff
    }

    function activate() {
        if (!currentItem)
            return
        if (kind === "run" && runsOpenable)
            openRun((currentItem as Shared.CardListEntry).rowId)
        else if (kind === "workflow" && workflowsOpenable)
            openWorkflow((currentItem as Shared.CardListEntry).rowId)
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

    delegate: kind === "run" ? runDelegate
            : kind === "workflow" ? workflowDelegate
            : kind === "approval" ? approvalDelegate
            : kind === "landing" ? landingDelegate
            : kind === "issue" ? issueDelegate : workspaceDelegate

    Component {
        id: runDelegate
        RunRow {
            id: runRow
            openable: list.runsOpenable
            onOpened: list.openRun(runRow.rowId)
        }
    }
    Component {
        id: workflowDelegate
        WorkflowRow {
            id: workflowRow
            openable: list.workflowsOpenable
            onOpened: list.openWorkflow(workflowRow.rowId)
        }
    }
    Component {
        id: approvalDelegate
        ApprovalRow {}
    }
    Component {
        id: landingDelegate
        Shared.LandingSummaryRow {}
    }
    Component {
        id: issueDelegate
        Shared.IssueSummaryRow {}
    }
    Component {
        id: workspaceDelegate
        WorkspaceSummaryRow {}
    }
}
