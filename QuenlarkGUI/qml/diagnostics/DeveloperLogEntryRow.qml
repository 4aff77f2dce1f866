import QtQuick
import Quenlark.Theme

// One log entry in the debug panel: time, level and category; the message;
// its metadata line.
Rectangle {
    id: row
    property string time
    property string level
    property string category
    property string message
    property string metadata
    height: column.height + 16
    radius: 6
    color: LevelColors.withAlpha(Theme.surface2, 0.7)
    Column {
        id: column
        x: 8
        y: 8
        width: row.width - 16
        spacing: 5
        Row {
            spacing: 6
            Text {
                anchors.verticalCenter: parent.verticalCenter
                text: row.time
                color: Theme.textTertiary
                font.family: Theme.monospaceFamily
                font.pixelSize: 10
            }
            Text {
                anchors.verticalCenter: parent.verticalCenter
                text: row.level.toUpperCase()
                color: LevelColors.of(row.level)
                font.family: Theme.monospaceFamily
                font.pixelSize: 9
                font.bold: true
            }
            Text {
                anchors.verticalCenter: parent.verticalCenter
                text: row.category
                color: Theme.textTertiary
                font.family: Theme.monospaceFamily
                font.pixelSize: 10
            }
        }
        SelectableText {
            width: parent.width
            text: row.message
            maxLines: 4
        }
        SelectableText {
            width: parent.width
            visible: row.metadata !== ""
            text: row.metadata
            color: Theme.textTertiary
            font.pixelSize: 10
            maxLines: 3
        }
    }
}
