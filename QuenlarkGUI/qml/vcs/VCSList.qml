pragma ComponentBehavior: Bound

import QtQuick
import QtQuick.Controls as Controls
import Quenlark.Theme
import Quenlark.Controls as Shared

// One list of the version-control dashboard (changes, landings, issues,
// tickets or workflows) over a model with the roles fields, rowId and
// divider, as tall as its rows. The shared list keys (through rowKeys, the
// screen's model) walk the rows, Return opens the current change.
ListView {
    id: list
    property string kind
    property QtObject rowKeys: null
    signal openChange(string changeId)
    signal currentRowMoved(Item row)
    signal refreshRequested()

    implicitHeight: contentHeight
    interactive: false
    currentIndex: -1
    keyNavigationEnabled: false
    activeFocusOnTab: true
    highlightFollowsCurrentItem: false

    function activate() {
        if (currentItem && kind === "change")
            openChange((currentItem as VCSListEntry).rowId)
    }
    Keys.onReturnPressed: activate()
    Keys.onEnterPressed: activate()
    Keys.onPressed: event => {
        if (event.key === Qt.Key_F5) {
            refreshRequested()
            event.accepted = true
            return
        }
        const row = rowKeys ? rowKeys.listRowForKey(currentIndex, count, event.key, event.modifiers) : undefined
        if (row === undefined)
            return
        event.accepted = true
        if (row === currentIndex)
            return
        currentIndex = row
        if (currentItem)
            currentRowMoved(currentItem)
    }

    delegate: kind === "change" ? changeDelegate
            : kind === "landing" ? landingDelegate
            : kind === "issue" ? issueDelegate
            : kind === "ticket" ? ticketDelegate : workflowDelegate

    Component {
        id: changeDelegate
        VCSListEntry {
            id: changeEntry
            VCSChangeRow {
                width: parent.width
                change: changeEntry.fields
                onOpened: list.openChange(changeEntry.rowId)
            }
        }
    }
    Component {
        id: landingDelegate
        VCSListEntry {
            id: landingEntry
            Shared.LandingSummaryRow { width: parent.width; landing: landingEntry.fields }
        }
    }
    Component {
        id: issueDelegate
        VCSListEntry {
            id: issueEntry
            Shared.IssueSummaryRow { width: parent.width; issue: issueEntry.fields }
        }
    }
    Component {
        id: ticketDelegate
        VCSListEntry {
            id: ticketEntry
            VCSTicketRow { width: parent.width; ticket: ticketEntry.fields }
        }
    }
    Component {
        id: workflowDelegate
        VCSListEntry {
            id: workflowEntry
            VCSWorkflowRow { width: parent.width; workflow: workflowEntry.fields }
        }
    }
}
