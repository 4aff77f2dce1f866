import QtQuick
import Quenlark.Theme
import Quenlark.Controls as Shared
// A repository workflow of the dashboard's card lists: active or inactive
// bolt, its name, its path and an "Active"/"Inactive" badge.
Shared.CardListEntry {
    id: row
    required property string name
    required property string path
    required property bool isActive
    readonly property color tint: isActive ? Theme.success : Theme.textTertiary

    objectName: "vcsDashboard.workflow." + rowId

    Shared.SummaryRowFrame {
        width: parent.width
        symbol: row.isActive ? "bolt.circle.fill" : "bolt.circle"
        iconColor: row.tint
        title: row.name

        Shared.DetailText {
            width: parent.width
            mono: true
            text: row.path
        }

        trailing: Rectangle {
            implicitWidth: badge.implicitWidth + 12
            implicitHeight: badge.implicitHeight + 4
            radius: 4
            color: Qt.rgba(row.tint.r, row.tint.g, row.tint.b, 0.12)
            Text {
                id: badge
                anchors.centerIn: parent
                text: row.isActive ? "Active" : "Inactive"
                color: row.tint
                font.pixelSize: 9
                font.bold: true
            }
        }
    }
}
