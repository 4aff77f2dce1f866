import QtQuick
import QtQuick.Controls as Controls
import Quenlark.Theme
import Quenlark.Controls as Shared
// A compact run row of a card list: status pill, workflow name, short id with
// the node counts, a progress bar while active, and the elapsed time. Its
// roles are those of runRowRoleNames() with the run id as rowId; clicking
// calls opened() when `openable`.
Shared.CardListEntry {
    id: row
    required property string title
    required property string statusLabel
    required property string statusColor
    required property string nodeSummary
    required property bool showsProgress
    required property real progress
    required property real failureRatio
    required property var startedAtMs
    required property var finishedAtMs
    required property bool isActive
    property bool openable: false
    signal opened()

    objectName: "dashboard.run." + rowId

    Controls.AbstractButton {
        id: button
        width: parent.width
        hoverEnabled: true
        implicitHeight: content.implicitHeight + 16
        onClicked: if (row.openable) row.opened()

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
                    label: row.statusLabel
                    colorName: row.statusColor
                }
                Column {
                    anchors.verticalCenter: parent.verticalCenter
                    width: content.width - x - trailing.width - 12
                    spacing: 2
                    Text {
                        width: parent.width
                        text: row.title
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
                            runId: row.rowId
                        }
                        Text {
                            id: summary
                            visible: row.nodeSummary !== ""
                            text: row.nodeSummary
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
                    // Made only for a row that shows it: most runs of a
                    // list are over, and each row made delays the list's frame.
                    Loader {
                        anchors.verticalCenter: parent.verticalCenter
                        active: row.showsProgress
                        visible: active
                        source: "ProgressBar.qml"
                        onLoaded: {
                            const bar = item as ProgressBar
                            bar.width = 60
                            bar.progress = Qt.binding(() => row.progress)
                            bar.failedProgress = Qt.binding(() => row.failureRatio)
                        }
                    }
                    RunElapsedText {
                        anchors.verticalCenter: parent.verticalCenter
                        startedAtMs: row.startedAtMs
                        finishedAtMs: row.finishedAtMs
                        active: row.isActive
                    }
                }
            }
        }
    }
}
