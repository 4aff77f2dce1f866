import QtQuick
import Quenlark.Theme

// One telemetry event: time, source and level badges, subsystem and
// duration; the name; its fields.
Rectangle {
    id: row
    property string time
    property string source
    property string level
    property string subsystem
    property string name
    property string duration
    property string fields
    height: column.height + 10
    radius: 6
    color: LevelColors.withAlpha(Theme.surface2, 0.7)
    Column {
        id: column
        x: 8
        y: 5
        width: row.width - 16
        spacing: 3
        Item {
            width: parent.width
            height: header.height
            Row {
                id: header
                spacing: 6
                width: parent.width - durationText.width - 6
                Text {
                    anchors.verticalCenter: parent.verticalCenter
                    text: row.time
                    color: Theme.textTertiary
                    font.family: Theme.monospaceFamily
                    font.pixelSize: 9
                }
                DeveloperDebugBadge {
                    anchors.verticalCenter: parent.verticalCenter
                    text: row.source.toUpperCase()
                    tint: row.source === "app" ? Theme.success : Theme.accent
                    pixelSize: 8
                    fill: 0.15
                    horizontalPadding: 4
                    verticalPadding: 1
                    radius: 3
                }
                DeveloperDebugBadge {
                    anchors.verticalCenter: parent.verticalCenter
                    text: row.level.toUpperCase()
                    tint: LevelColors.of(row.level)
                    pixelSize: 8
                    fill: 0.15
                    horizontalPadding: 4
                    verticalPadding: 1
                    radius: 3
                }
                Text {
                    anchors.verticalCenter: parent.verticalCenter
                    text: row.subsystem
                    textFormat: Text.PlainText
                    elide: Text.ElideRight
                    color: Theme.textTertiary
                    font.family: Theme.monospaceFamily
                    font.pixelSize: 9
                }
            }
            Text {
                id: durationText
                anchors.right: parent.right
                anchors.verticalCenter: parent.verticalCenter
                visible: row.duration !== ""
                text: row.duration
                color: Theme.textSecondary
                font.family: Theme.monospaceFamily
                font.pixelSize: 9
            }
        }
        SelectableText {
            width: parent.width
            text: row.name
            font.weight: Font.DemiBold
        }
        SelectableText {
            width: parent.width
            visible: row.fields !== ""
            text: row.fields
            color: Theme.textTertiary
            font.pixelSize: 10
            maxLines: 2
        }
    }
}
