pragma ComponentBehavior: Bound

import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Quenlark.Theme
import Quenlark.Surfaces

// Markdown drawn natively, block by block, without a web view: headings,
// paragraphs, code, lists, quotes and rules; inline emphasis, code and links
// through Qt's own markdown text.
Flickable {
    id: root
    property string content
    // Links open on a click, and only web and mail links.
    function openLink(link) {
        if (/^(https?|mailto):/i.test(link))
            Qt.openUrlExternally(link)
    }
    contentHeight: column.implicitHeight
    clip: true
    boundsBehavior: Flickable.StopAtBounds

    MarkdownBlockList {
        id: blocks
        content: root.content
    }

    Column {
        id: column
        width: root.width
        spacing: 10

        Repeater {
            model: blocks
            delegate: MarkdownBlockView {
                width: column.width
                onLinkActivated: link => root.openLink(link)
            }
        }
    }
}
