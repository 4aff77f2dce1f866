import QtQuick
import Quenlark.Theme

// An issue of a card list: open circle or check mark, title, number and
// comment count.
CardListEntry {
    id: row
    required property string icon
    required property string colorName
    required property string title
    required property string number
    required property string comments

    objectName: "dashboard.issue." + rowId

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
            text: row.comments
        }
    }
}
