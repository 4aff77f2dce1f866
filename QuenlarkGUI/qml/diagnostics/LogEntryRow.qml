import QtQuick
import Quenlark.Theme

// One line of the log viewer: time, level badge, category, then the message
// (three lines at most) over its metadata (two).
Item {
    id: row
    property string time
    property string level
    property string category
    property string message
    property string metadata
    implicitHeight: Math.max(texts.height, badge.implicitHeight) + 6

    Text {
        id: timeText
        x: 4
        y: 3
        width: 80
        text: row.time
        color: Theme.textTertiary
        font.family: Theme.monospaceFamily
        font.pixelSize: 10
    }
    LevelBadge {
        id: badge
        x: timeText.x + 80 + 8
        y: 3
        level: row.level
    }
    Text {
        id: categoryText
        x: badge.x + 36 + 8
        y: 3
        width: 80
        text: row.category.toUpperCase()
        elide: Text.ElideRight
        color: Theme.textTertiary
        font.family: Theme.monospaceFamily
        font.pixelSize: 9
        font.weight: Font.Medium
    }
    Column {
        id: texts
        x: categoryText.x + 80 + 8
        y: 3
        width: row.width - x - 4
        spacing: 2
        SelectableText {
            objectName: "logs.entry.message"
            width: parent.width
            text: row.message
            maxLines: 3
        }
        SelectableText {
            width: parent.width
            visible: row.metadata !== ""
            text: row.metadata
            color: Theme.textTertiary
            font.pixelSize: 10
            maxLines: 2
        }
    }
}
