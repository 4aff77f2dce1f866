import QtQuick
import Quenlark.Theme
import Quenlark.Controls as Shared
// A workspace of a card list: the desktop icon in its status colour, name,
// status and the creation time as the service wrote it.
Shared.CardListEntry {
    id: row
    required property string colorName
    required property string name
    required property string status
    required property string createdAt

    objectName: "dashboard.workspace." + rowId

    Shared.SummaryRowFrame {
        width: parent.width
        symbol: "desktopcomputer"
        iconColor: Theme[row.colorName]
        title: row.name

        Shared.DetailText {
            caps: true
            tint: Theme[row.colorName]
            text: row.status
        }
        Shared.DetailText {
            text: row.createdAt
        }
    }
}
