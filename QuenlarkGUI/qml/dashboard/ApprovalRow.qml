import QtQuick
import Quenlark.Theme
import Quenlark.Controls as Shared
import Quenlark.Runkit

// An approval gate of a card list: an open circle while pending, its gate (or
// node), the run it holds, and how long it has waited.
Shared.CardListEntry {
    id: row
    required property string icon
    required property string iconColor
    required property string title
    required property string runId
    required property string waitTime

    objectName: "dashboard.approval." + rowId

    Shared.SummaryRowFrame {
        width: parent.width
        symbol: row.icon
        iconColor: Theme[row.iconColor]
        iconSize: 14
        iconFrame: 0
        title: row.title

        RunIdText {
            prefix: "Run: "
            runId: row.runId
        }

        trailing: Shared.DetailText {
            mono: true
            text: row.waitTime
        }
    }
}
