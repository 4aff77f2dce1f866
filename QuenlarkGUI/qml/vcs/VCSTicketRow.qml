import QtQuick
import Quenlark.Theme
import Quenlark.Controls as Shared

// A ticket of the dashboard: its status symbol and colour, the id, the first
// line of its content and its status as a badge.
Shared.SummaryRowFrame {
    id: row
    property var ticket: ({})

    objectName: "vcsDashboard.ticket." + (ticket.id || "")
    symbol: ticket.icon || "ticket"
    iconColor: Theme[ticket.color || "warning"]
    title: ticket.id || ""

    Shared.DetailText {
        width: parent.width
        text: row.ticket.content || ""
    }

    trailing: Rectangle {
        readonly property color tint: Theme[row.ticket.color || "warning"]
        visible: row.ticket.hasStatus === true
        implicitWidth: visible ? badge.implicitWidth + 12 : 0
        implicitHeight: badge.implicitHeight + 4
        radius: 4
        color: Qt.rgba(tint.r, tint.g, tint.b, 0.12)
        Text {
            id: badge
            anchors.centerIn: parent
            text: row.ticket.status || ""
            color: parent.tint
            font.pixelSize: 9
            font.bold: true
            textFormat: Text.PlainText
        }
    }
}
