import QtQuick
import QtQuick.Controls as Controls
import Quenlark.Theme
import Quenlark.Controls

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
            openChange(currentItem.rowId)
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

    delegate: Item {
        id: entry
        required property int index
        required property var fields
        required property string rowId
        required property bool divider
        readonly property bool current: ListView.isCurrentItem && list.activeFocus

        width: ListView.view.width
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
            sourceComponent: list.kind === "change" ? changeRow
                           : list.kind === "landing" ? landingRow
                           : list.kind === "issue" ? issueRow
                           : list.kind === "ticket" ? ticketRow : workflowRow
        }
        Rectangle {
            anchors.bottom: parent.bottom
            width: parent.width
            height: 1
            color: Theme.border
            visible: entry.divider
        }

        Component {
            id: changeRow
            VCSChangeRow {
                change: entry.fields
                onOpened: list.openChange(entry.rowId)
            }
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
            id: ticketRow
            VCSTicketRow { ticket: entry.fields }
        }
        Component {
            id: workflowRow
            VCSWorkflowRow { workflow: entry.fields }
        }
    }
}
