import QtQuick
import Quenlark.Theme
import Quenlark.Controls as Shared

// A workflow: branch icon, name, its path below, and its status as a badge.
// Clicking anywhere on it calls opened() when `openable`.
Shared.SummaryRowFrame {
    id: row
    property var workflow: ({})
    property bool openable: false
    signal opened()

    objectName: "dashboard.workflow." + (workflow.id || "")
    symbol: "arrow.triangle.branch"
    iconColor: Theme.accent
    iconFrame: 20
    title: workflow.name || ""
    onClicked: if (openable) row.opened()

    Shared.DetailText {
        width: parent.width
        mono: true
        text: row.workflow.path || ""
    }

    trailing: Rectangle {
        readonly property color tint: Theme[row.workflow.badgeColor || "textTertiary"]
        visible: (row.workflow.badge || "") !== ""
        implicitWidth: badge.implicitWidth + 12
        implicitHeight: badge.implicitHeight + 4
        radius: 4
        color: Qt.rgba(tint.r, tint.g, tint.b, 0.15)
        Text {
            id: badge
            anchors.centerIn: parent
            text: row.workflow.badge || ""
            color: parent.tint
            font.pixelSize: 9
            font.bold: true
            textFormat: Text.PlainText
        }
    }
}
