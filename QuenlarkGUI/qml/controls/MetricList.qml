pragma ComponentBehavior: Bound

import QtQuick
import Quenlark.Theme

// The "At A Glance" lines of a dashboard: a MetricRow per {icon, title,
// detail}, a 1 px divider between two.
Column {
    id: list
    property var rows: []

    Repeater {
        model: list.rows
        Column {
            id: glanceRow
            required property var modelData
            required property int index
            width: list.width
            Rectangle {
                width: parent.width
                height: 1
                color: Theme.border
                visible: glanceRow.index > 0
            }
            MetricRow {
                width: parent.width
                icon: glanceRow.modelData.icon
                title: glanceRow.modelData.title
                detail: glanceRow.modelData.detail
            }
        }
    }
}
