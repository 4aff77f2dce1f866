import QtQuick
import Quenlark.Theme
import Quenlark.Controls as Shared
// A workflow of a card list: branch icon, name, its path below, and its status
// as a badge. Clicking anywhere on it calls opened() when `openable`.
Shared.CardListEntry {
    id: row
    required property string name
    required property string path
    required property string badge
    required property string badgeColor
    property bool openable: false
    signal opened()

    objectName: "dashboard.workflow." + rowId

    Shared.SummaryRowFrame {
        width: parent.width
        symbol: "arrow.triangle.branch"
        iconColor: Theme.accent
        iconFrame: 20
        title: row.name
        onClicked: if (row.openable) row.opened()

        Shared.DetailText {
            width: parent.width
            mono: true
            text: row.path
        }

        trailing: Rectangle {
            readonly property color tint: Theme[row.badgeColor]
            visible: row.badge !== ""
            implicitWidth: badgeText.implicitWidth + 12
            implicitHeight: badgeText.implicitHeight + 4
            radius: 4
            color: Qt.rgba(tint.r, tint.g, tint.b, 0.15)
            Text {
                id: badgeText
                anchors.centerIn: parent
                text: row.badge
                color: parent.tint
                font.pixelSize: 9
                font.bold: true
                textFormat: Text.PlainText
            }
        }
    }
}
