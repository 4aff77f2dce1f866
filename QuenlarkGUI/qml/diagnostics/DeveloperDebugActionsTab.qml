pragma ComponentBehavior: Bound

import QtQuick
import QtQuick.Controls
import Quenlark.Theme
import Quenlark.Diagnostics
import Quenlark.Controls as Shared

// The Actions tab: telemetry actions, the core's minimum level, the
// diagnostics document and the full log viewer, and the last action's feedback.
ScrollView {
    id: root
    required property DeveloperDebugPanelModel panel
    contentWidth: availableWidth

    // A full-width action: symbol and title at the left of a card.
    component ActionRow: Shared.Button {
        title: text
        width: parent ? parent.width : 0
        chipHeight: 0
        leftPadding: 8
        rightPadding: 8
        alignment: Qt.AlignLeft
        spacing: 8
        symbolSize: 14
        titleSize: 12
        titleWeight: Font.Normal
        tint: Theme.textPrimary
        disabledOpacity: 1
        fill: Qt.rgba(Theme.surface2.r, Theme.surface2.g, Theme.surface2.b, 0.7)
        hoverFill: Theme.surface2
        pressedFill: Theme.pillFill
        borderColor: Theme.border
    }

    Column {
        x: 12
        y: 12
        width: root.availableWidth - 24
        spacing: 16
        bottomPadding: 24

        DeveloperDebugSection {
            title: "Telemetry"
            Column {
                width: parent.width
                spacing: 6
                ActionRow { objectName: "developerDebug.actions.poll"; symbol: "arrow.clockwise"; text: "Force poll now"; onClicked: root.panel.forcePollNow() }
                ActionRow { objectName: "developerDebug.actions.clear"; symbol: "trash"; text: "Clear local event buffer"; onClicked: root.panel.clearLocalEventBuffer() }
                ActionRow { objectName: "developerDebug.actions.emit"; symbol: "bolt"; text: "Emit test event"; onClicked: root.panel.emitTestEvent() }
                ActionRow { objectName: "developerDebug.actions.counter"; symbol: "plus.circle"; text: "Increment test counter"; onClicked: root.panel.incrementTestCounter() }
            }
        }
        DeveloperDebugSection {
            title: "Levels"
            Row {
                spacing: 6
                Repeater {
                    model: [["Debug", "debug"], ["Info", "info"], ["Warning", "warning"], ["Error", "error"]]
                    delegate: Button {
                        required property var modelData
                        objectName: "developerDebug.actions.level." + modelData[1]
                        text: modelData[0]
                        font.pixelSize: 11
                        padding: 6
                        onClicked: root.panel.setCoreMinimumLevel(modelData[1])
                    }
                }
            }
        }
        DeveloperDebugSection {
            title: "Diagnostics"
            Column {
                width: parent.width
                spacing: 6
                ActionRow { objectName: "developerDebug.actions.copy"; symbol: "doc.on.doc"; text: "Copy diagnostics JSON"; onClicked: root.panel.copyDiagnosticsJSON() }
                ActionRow { objectName: "developerDebug.actions.openLogs"; symbol: "arrow.up.right.square"; text: "Open full log viewer"; onClicked: root.panel.openFullLogViewer() }
            }
        }
        Text {
            objectName: "developerDebug.actions.feedback"
            visible: root.panel.actionFeedback !== ""
            topPadding: 4
            text: root.panel.actionFeedback
            color: Theme.success
            font.family: Theme.monospaceFamily
            font.pixelSize: 11
        }
    }
}
