import QtQuick
import Quenlark.Theme

// A landing request of a card list: its state symbol and colour, title,
// number and state.
CardListEntry {
    id: row
    required property string icon
    required property string colorName
    required property string title
    required property string number
    required property string stateLabel

    objectName: "dashboard.landing." + rowId

    SummaryRowFrame {
        width: parent.width
        symbol: row.icon
        iconColor: Theme[row.colorName]
        title: row.title

        DetailText {
            mono: true
            text: row.number
        }
        DetailText {
            caps: true
            tint: Theme[row.colorName]
            text: row.stateLabel
        }
    }
}
