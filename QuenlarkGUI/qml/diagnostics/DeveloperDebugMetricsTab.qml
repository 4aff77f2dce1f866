import QtQuick
import QtQuick.Controls
import Quenlark.Theme
import Quenlark.Diagnostics

// The Metrics tab: the ring's runtime rows, the counters, the per-method
// latencies and, after a failed poll, its error.
ScrollView {
    id: root
    objectName: "developerDebug.telemetry.scroll"
    required property DeveloperDebugPanelModel panel
    contentWidth: availableWidth
    ScrollBar.vertical.policy: ScrollBar.AsNeeded

    Column {
        x: 12
        y: 12
        width: root.availableWidth - 24
        spacing: 12
        bottomPadding: 24

        DeveloperDebugSection {
            title: "Runtime"
            DeveloperDebugRows { objectName: "developerDebug.telemetry.runtime"; rows: root.panel.runtimeRows }
        }
        DeveloperDebugSection {
            title: "Counters"
            DeveloperDebugEmptyRow {
                visible: root.panel.counterRows.length === 0
                text: "No counters recorded yet"
            }
            DeveloperDebugRows {
                objectName: "developerDebug.telemetry.counters"
                visible: root.panel.counterRows.length > 0
                rows: root.panel.counterRows
            }
        }
        DeveloperDebugSection {
            title: "Method latency"
            DeveloperDebugEmptyRow {
                visible: root.panel.methods.length === 0
                text: "No method calls observed yet"
            }
            Column {
                width: parent.width
                spacing: 6
                Repeater {
                    model: root.panel.methods
                    delegate: DeveloperMethodLatencyRow { required property var modelData; stat: modelData }
                }
            }
        }
        DeveloperDebugSection {
            title: "Telemetry health"
            visible: root.panel.hasPollError
            DeveloperDebugRows {
                rows: [{ label: "Last poll error", value: root.panel.lastPollError, tone: "danger" }]
            }
        }
    }
}
