import QtQuick
import Quenlark.Theme
import Quenlark.Controls

// A workspace: the desktop icon in its status colour, name, status and the
// creation time as the service wrote it.
SummaryRowFrame {
    id: row
    property var workspace: ({})

    objectName: "dashboard.workspace." + (workspace.id || "")
    symbol: "desktopcomputer"
    iconColor: Theme[workspace.color || "textTertiary"]
    title: workspace.name || ""

    DetailText {
        caps: true
        tint: Theme[row.workspace.color || "textTertiary"]
        text: row.workspace.status || ""
    }
    DetailText {
        text: row.workspace.createdAt || ""
    }
}
