import QtQuick
import Quenlark.Theme
import Quenlark.Controls as Shared
// A ticket of the dashboard's card lists: its status symbol and colour, the
// id, the first line of its content and its status as a badge.
Shared.CardListEntry {
    id: row
    required property string icon
    required property string colorName
    required property string content
    required property string status
    required property bool hasStatus

    objectName: "vcsDashboard.ticket." + rowId

    Shared.SummaryRowFrame {
        width: parent.width
        symbol: row.icon
        iconColor: Theme[row.colorName]
        title: row.rowId

        Shared.DetailText {
            width: parent.width
            text: row.content
        }

        trailing: Rectangle {
            readonly property color tint: Theme[row.colorName]
            visible: row.hasStatus
            implicitWidth: visible ? badge.implicitWidth + 12 : 0
            implicitHeight: badge.implicitHeight + 4
            radius: 4
            color: Qt.rgba(tint.r, tint.g, tint.b, 0.12)
            Text {
                id: badge
                anchors.centerIn: parent
                text: row.status
                color: parent.tint
                font.pixelSize: 9
                font.bold: true
                textFormat: Text.PlainText
            }
        }
    }
}
