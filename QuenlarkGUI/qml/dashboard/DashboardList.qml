pragma ComponentBehavior: Bound

import QtQuick
import Quenlark.Runkit
import Quenlark.Controls as Shared

// One dashboard list (runs, workflows, approvals, landings, issues or
// workspaces): the shared card list with the rows of its kind. Return opens
// the current run or workflow where the screen can open it.
Shared.CardList {
    id: list
    property string kind
    property bool runsOpenable: false
    property bool workflowsOpenable: false
    signal openRun(string runId)
    signal openWorkflow(string workflowId)

    onActivated: rowId => {
        if (kind === "run" && runsOpenable)
            openRun(rowId)
        else if (kind === "workflow" && workflowsOpenable)
            openWorkflow(rowId)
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
