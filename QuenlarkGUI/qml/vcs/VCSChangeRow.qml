import QtQuick
import Quenlark.Theme
import Quenlark.Controls as Shared
// A change of the dashboard's card lists: working-copy or plain marker, the
// description (or the id), the first 12 characters of the id, the author and
// the bookmarks, and "WC" for the working copy. Clicking it opens the change.
Shared.CardListEntry {
    id: row
    required property string title
    required property string shortId
    required property string author
    required property string bookmarks
    required property bool isWorkingCopy
    signal opened()

    objectName: "vcsDashboard.change." + rowId

    Shared.SummaryRowFrame {
        width: parent.width
        symbol: row.isWorkingCopy ? "pencil.circle.fill" : "circle.fill"
        iconColor: row.isWorkingCopy ? Theme.warning : Theme.accent
        iconSize: 10
        title: row.title
        onClicked: row.opened()

        Shared.DetailText {
            mono: true
            text: row.shortId
        }
        Shared.DetailText {
            text: row.author
        }
        Shared.DetailText {
            font.weight: Font.Medium
            tint: Theme.accent
            text: row.bookmarks
        }

        trailing: Rectangle {
            visible: row.isWorkingCopy
            implicitWidth: visible ? wc.implicitWidth + 12 : 0
            implicitHeight: wc.implicitHeight + 4
            radius: 4
            color: Qt.rgba(251 / 255, 191 / 255, 36 / 255, 0.12)
            Text {
                id: wc
                anchors.centerIn: parent
                text: "WC"
                color: Theme.warning
                font.pixelSize: 9
                font.bold: true
            }
        }
    }
}
