pragma ComponentBehavior: Bound

import QtQuick
import Quenlark.Theme

// A markdown list: a bullet or the item's number, then the item's inline
// markdown.
Column {
    id: listRoot
    property bool ordered
    property var entries: []
    signal linkActivated(string link)

    leftPadding: 4
    spacing: 4
    Repeater {
        model: listRoot.entries
        delegate: Row {
            id: entry
            required property int index
            required property string modelData
            spacing: 8
            Text {
                width: listRoot.ordered ? 20 : implicitWidth
                horizontalAlignment: Text.AlignRight
                text: listRoot.ordered ? (entry.index + 1) + "." : "•"
                font.family: listRoot.ordered ? Theme.monospaceFamily : ""
                font.pixelSize: 12
                color: Theme.textTertiary
            }
            TextEdit {
                width: listRoot.width - 40
                readOnly: true
                selectByMouse: true
                wrapMode: TextEdit.Wrap
                textFormat: TextEdit.MarkdownText
                onLinkActivated: link => listRoot.linkActivated(link)
                text: entry.modelData
                font.pixelSize: 12
                color: Theme.textSecondary
            }
        }
    }
}
