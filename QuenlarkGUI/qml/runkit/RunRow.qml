import QtQuick
import QtQuick.Controls as Controls
import Quenlark.Theme
import Quenlark.Controls as Shared

// A compact run row: status pill, workflow name, short id with the node
// counts, a progress bar while active, and the elapsed time. `run` is the map
// of runRowFields(); clicking calls opened(run) when `openable`.
Controls.AbstractButton {
    id: row
    property var run: ({})
    property bool openable: false
    signal opened(var run)

    objectName: "dashboard.run." + (run.runId || "")
    hoverEnabled: true
    implicitHeight: content.implicitHeight + 16
    onClicked: if (openable) row.opened(run)

    background: Shared.RowHover { cornerRadius: 6 }
    contentItem: Item { // qmllint disable deferred-property-id
        Row {
            id: content
            anchors.left: parent.left
            anchors.right: parent.right
            anchors.verticalCenter: parent.verticalCenter
            spacing: 12

            Shared.StatusPill {
                anchors.verticalCenter: parent.verticalCenter
                label: row.run.statusLabel || ""
                colorName: row.run.statusColor || "textTertiary"
            }
            Column {
                anchors.verticalCenter: parent.verticalCenter
                width: content.width - x - trailing.width - 12
                spacing: 2
                Text {
                    width: parent.width
                    text: row.run.title || ""
                    color: Theme.textPrimary
                    font.pixelSize: 12
                    font.weight: Font.Medium
                    elide: Text.ElideRight
                    textFormat: Text.PlainText
                }
                Row {
                    width: parent.width
                    spacing: 8
                    RunIdText {
                        width: Math.min(implicitWidth, parent.width - (summary.visible ? summary.width + 8 : 0))
                        runId: row.run.runId || ""
                    }
                    Text {
                        id: summary
                        visible: (row.run.nodeSummary || "") !== ""
                        text: row.run.nodeSummary || ""
                        color: Theme.textTertiary
                        font.pixelSize: 10
                        textFormat: Text.PlainText
                    }
                }
            }
            Row {
                id: trailing
                anchors.verticalCenter: parent.verticalCenter
                spacing: 12
                ProgressBar {
                    anchors.verticalCenter: parent.verticalCenter
                    width: 60
                    visible: row.run.showsProgress === true
                    progress: row.run.progress || 0
                    failedProgress: row.run.failureRatio || 0
                }
                RunElapsedText {
                    anchors.verticalCenter: parent.verticalCenter
                    startedAtMs: row.run.startedAtMs
                    finishedAtMs: row.run.finishedAtMs
                    active: row.run.isActive === true
                }
            }
        }
    }
}
