pragma ComponentBehavior: Bound

import QtQuick
import QtQuick.Controls
import Quenlark.Theme

// One method's latency: name, errors and calls; average, last, max and p99;
// a histogram of its buckets.
Rectangle {
    id: row
    property var stat: ({})
    readonly property bool failing: stat.errors !== ""
    width: parent ? parent.width : 0
    height: column.height + 10
    radius: 6
    color: LevelColors.withAlpha(Theme.surface2, 0.7)
    border.width: 1
    border.color: failing ? LevelColors.withAlpha(Theme.danger, 0.4) : Theme.border

    Column {
        id: column
        x: 8
        y: 5
        width: row.width - 16
        spacing: 4
        Item {
            width: parent.width
            height: name.implicitHeight
            Text {
                id: name
                width: parent.width - counts.width - 8
                text: row.stat.id
                textFormat: Text.PlainText
                elide: Text.ElideMiddle
                color: Theme.textPrimary
                font.family: Theme.monospaceFamily
                font.pixelSize: 11
                font.weight: Font.DemiBold
            }
            Row {
                id: counts
                anchors.right: parent.right
                anchors.verticalCenter: parent.verticalCenter
                spacing: 6
                Text {
                    visible: row.failing
                    text: row.stat.errors
                    color: Theme.danger
                    font.family: Theme.monospaceFamily
                    font.pixelSize: 10
                    font.bold: true
                }
                Text {
                    text: row.stat.count
                    color: Theme.textTertiary
                    font.family: Theme.monospaceFamily
                    font.pixelSize: 10
                }
            }
        }
        Row {
            spacing: 10
            Repeater {
                model: row.stat.figures
                delegate: Text {
                    required property string modelData
                    text: modelData
                    color: Theme.textTertiary
                    font.family: Theme.monospaceFamily
                    font.pixelSize: 10
                }
            }
        }
        Row {
            id: histogram
            width: parent.width
            height: 6
            spacing: 1
            readonly property int barCount: row.stat.bars ? row.stat.bars.length : 0
            readonly property real available: Math.max(0, width - Math.max(0, barCount - 1) * spacing)
            Repeater {
                model: row.stat.bars
                delegate: Rectangle {
                    required property var modelData
                    width: Math.max(1, histogram.available * modelData.share)
                    height: 6
                    color: LevelColors.withAlpha(Theme.accent, modelData.opacity)
                    HoverHandler { id: hover }
                    ToolTip.visible: hover.hovered
                    ToolTip.text: modelData.help
                }
            }
        }
    }
}
