pragma ComponentBehavior: Bound

import QtQuick
import Quenlark.Controls as Shared

// One list of the version-control dashboard (changes, landings, issues,
// tickets or workflows), as tall as its rows: the shared card list with the
// rows of its kind. Return opens the current change; F5 asks for a reload.
Shared.CardList {
    id: list
    property string kind
    signal openChange(string changeId)

    refreshesOnF5: true
    onActivated: rowId => {
        if (kind === "change")
            openChange(rowId)
    }

    delegate: kind === "change" ? changeDelegate
            : kind === "landing" ? landingDelegate
            : kind === "issue" ? issueDelegate
            : kind === "ticket" ? ticketDelegate : workflowDelegate

    Component {
        id: changeDelegate
        VCSChangeRow {
            id: changeRow
            onOpened: list.openChange(changeRow.rowId)
        }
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
        id: ticketDelegate
        VCSTicketRow {}
    }
    Component {
        id: workflowDelegate
        VCSWorkflowRow {}
    }
}
