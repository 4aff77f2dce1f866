pragma ComponentBehavior: Bound

import QtQuick
import QtQuick.Controls as Controls
import Quenlark.Theme
import Quenlark.Controls as Shared
// One list of the version-control dashboard (changes, landings, issues,
// tickets or workflows) over a card list model (rowId, divider and the roles
// its kind of row declares), as tall as its rows. The shared list keys
// (through rowKeys, the screen's model) walk the rows, Return opens the
// current change.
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
            openChange((currentItem as Shared.CardListEntry).rowId)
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
