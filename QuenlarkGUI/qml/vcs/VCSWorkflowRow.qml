import QtQuick
import Quenlark.Theme
import Quenlark.Controls as Shared

// A repository workflow: active or inactive bolt, its name, its path and an
// "Active"/"Inactive" badge.
Shared.SummaryRowFrame {
    id: row
    property var workflow: ({})
    readonly property color tint: workflow.isActive ? Theme.success : Theme.textTertiary

    objectName: "vcsDashboard.workflow." + (workflow.id || "")
    symbol: workflow.isActive ? "bolt.circle.fill" : "bolt.circle"
    iconColor: tint
    title: workflow.name || ""

    Shared.DetailText {
        width: parent.width
        mono: true
        text: row.workflow.path || ""
    }

    trailing: Rectangle {
        implicitWidth: badge.implicitWidth + 12
        implicitHeight: badge.implicitHeight + 4
        radius: 4
        color: Qt.rgba(row.tint.r, row.tint.g, row.tint.b, 0.12)
        Text {
            id: badge
            anchors.centerIn: parent
            text: row.workflow.isActive ? "Active" : "Inactive"
            color: row.tint
            font.pixelSize: 9
            font.bold: true
        }
    }
}
