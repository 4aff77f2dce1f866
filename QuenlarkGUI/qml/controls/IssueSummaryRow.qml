import QtQuick
import Quenlark.Theme

// An issue: open circle or check mark, title, number and comment count.
SummaryRowFrame {
    id: row
    property var issue: ({})

    objectName: "dashboard.issue." + (issue.id || "")
    symbol: issue.icon || "circle"
    iconColor: Theme[issue.color || "textTertiary"]
    title: issue.title || ""

    DetailText {
        mono: true
        text: row.issue.number || ""
    }
    DetailText {
        text: row.issue.comments || ""
    }
}
