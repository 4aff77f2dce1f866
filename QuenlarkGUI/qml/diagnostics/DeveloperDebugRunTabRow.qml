import QtQuick
import Quenlark.Theme

// One open run tab: title and its whole run id, then the preview.
Rectangle {
    id: row
    property var tab: ({})
    width: parent ? parent.width : 0
    height: column.height + 20
    radius: 6
    color: LevelColors.withAlpha(Theme.surface2, 0.7)
    Column {
        id: column
        x: 10
        y: 10
        width: row.width - 20
        spacing: 5
        Item {
            width: parent.width
            height: title.implicitHeight
            SelectableText {
                id: title
                width: parent.width - runId.width - 8
                mono: false
                wrapMode: TextEdit.NoWrap
                text: row.tab.title
                font.pixelSize: 12
                font.weight: Font.DemiBold
                maxLines: 1
            }
            SelectableText {
                id: runId
                anchors.right: parent.right
                width: implicitWidth
                wrapMode: TextEdit.NoWrap
                // Whole: a cut id (run-1000 of run-10000) would name another run.
                text: row.tab.id
                font.pixelSize: 10
                color: Theme.textTertiary
            }
        }
        SelectableText {
            width: parent.width
            mono: false
            text: row.tab.preview
            color: Theme.textSecondary
            maxLines: 2
        }
    }
}
