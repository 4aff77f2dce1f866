import QtQuick
import Quenlark.Theme
import Quenlark.Controls as Shared

// A workspace: the desktop icon in its status colour, name, status and the
// creation time as the service wrote it.
Shared.SummaryRowFrame {
    id: row
    property var workspace: ({})

    objectName: "dashboard.workspace." + (workspace.id || "")
    symbol: "desktopcomputer"
    iconColor: Theme[workspace.color || "textTertiary"]
    title: workspace.name || ""

    Shared.DetailText {
        caps: true
        tint: Theme[row.workspace.color || "textTertiary"]
        text: row.workspace.status || ""
    }
    Shared.DetailText {
        text: row.workspace.createdAt || ""
    }
}
