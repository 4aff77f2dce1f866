import QtQuick
import Quenlark.Theme

// A landing request: its state symbol and colour, title, number and state.
SummaryRowFrame {
    id: row
    property var landing: ({})

    objectName: "dashboard.landing." + (landing.id || "")
    symbol: landing.icon || "circle"
    iconColor: Theme[landing.color || "textTertiary"]
    title: landing.title || ""

    DetailText {
        mono: true
        text: row.landing.number || ""
    }
    DetailText {
        caps: true
        tint: Theme[row.landing.color || "textTertiary"]
        text: row.landing.state || ""
    }
}
