import QtQuick
import Quenlark.Theme
import Quenlark.Controls as Shared
import Quenlark.Runkit

// An approval gate: an open circle while pending, its gate (or node), the run
// it holds, and how long it has waited.
Shared.SummaryRowFrame {
    id: row
    property var approval: ({})

    objectName: "dashboard.approval." + (approval.id || "")
    symbol: approval.icon || "circle"
    iconColor: Theme[approval.iconColor || "warning"]
    iconSize: 14
    iconFrame: 0
    title: approval.title || ""

    RunIdText {
        prefix: "Run: "
        runId: row.approval.runId || ""
    }

    trailing: Shared.DetailText {
        mono: true
        text: row.approval.waitTime || ""
    }
}
