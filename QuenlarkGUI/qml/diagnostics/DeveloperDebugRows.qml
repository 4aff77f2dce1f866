pragma ComponentBehavior: Bound

import QtQuick
import Quenlark.Theme

// Label and value lines (value coloured by its tone) on a rounded card.
Rectangle {
    id: card
    property var rows: []
    width: parent ? parent.width : 0
    height: column.height
    radius: 6
    color: "transparent"
    border.color: Theme.border
    border.width: 1
    clip: true

    Column {
        id: column
        width: card.width
        spacing: 1
        Repeater {
            model: card.rows
            delegate: Rectangle {
                id: debugRow
                required property var modelData
                width: column.width
                height: Math.max(label.implicitHeight, value.height) + 10
                color: LevelColors.withAlpha(Theme.surface2, 0.7)
                Text {
                    id: label
                    x: 8
                    y: 5
                    width: 128
                    text: debugRow.modelData.label
                    color: Theme.textTertiary
                    font.pixelSize: 11
                    font.weight: Font.Medium
                    elide: Text.ElideRight
                }
                SelectableText {
                    id: value
                    objectName: "developerDebug.row." + debugRow.modelData.label
                    x: 8 + 128 + 8
                    y: 5
                    width: parent.width - x - 8
                    text: debugRow.modelData.value
                    color: LevelColors.tone(debugRow.modelData.tone)
                }
            }
        }
    }
}
