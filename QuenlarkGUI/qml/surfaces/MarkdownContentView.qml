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
            delegate: Loader {
                required property string kind
                required property int level
                required property string text
                required property var items
                width: column.width
                sourceComponent: kind === "codeBlock" ? codeBlock
                               : kind === "unorderedList" || kind === "orderedList" ? list
                               : kind === "blockquote" ? quote
                               : kind === "horizontalRule" ? rule : textBlock
            }
        }
    }

    Component {
        id: textBlock
        TextEdit {
            readonly property bool heading: parent.kind === "heading"
            width: parent.width
            readOnly: true
            selectByMouse: true
            wrapMode: TextEdit.Wrap
            textFormat: TextEdit.MarkdownText
            onLinkActivated: link => root.openLink(link)
            text: parent.text
            font.pixelSize: heading ? [20, 17, 15, 14, 13, 13][parent.level - 1] : 12
            font.bold: heading
            color: heading ? Theme.textPrimary : Theme.textSecondary
        }
    }

    Component {
        id: codeBlock
        Rectangle {
            id: codeRoot
            readonly property string codeText: parent.text
            width: parent.width
            height: code.implicitHeight + 24
            radius: 6
            color: Qt.rgba(1, 1, 1, 0.06)
            border.width: 1
            border.color: Theme.border
            clip: true
            Flickable {
                anchors { fill: parent; margins: 12 }
                contentWidth: code.implicitWidth
                flickableDirection: Flickable.HorizontalFlick
                TextEdit {
                    id: code
                    readOnly: true
                    selectByMouse: true
                    textFormat: TextEdit.PlainText
                    text: codeRoot.codeText
                    font.family: Theme.monospaceFamily
                    font.pixelSize: 11
                    color: Qt.rgba(1, 1, 1, 0.80)
                }
            }
        }
    }

    Component {
        id: list
        Column {
            id: listRoot
            readonly property bool ordered: parent.kind === "orderedList"
            readonly property var entries: parent.items
            width: parent.width
            leftPadding: 4
            spacing: 4
            Repeater {
                model: listRoot.entries
                delegate: Row {
                    required property int index
                    required property string modelData
                    spacing: 8
                    Text {
                        width: listRoot.ordered ? 20 : implicitWidth
                        horizontalAlignment: Text.AlignRight
                        text: listRoot.ordered ? (index + 1) + "." : "•"
                        font.family: listRoot.ordered ? Theme.monospaceFamily : ""
                        font.pixelSize: 12
                        color: Theme.textTertiary
                    }
                    TextEdit {
                        width: root.width - 40
                        readOnly: true
                        selectByMouse: true
                        wrapMode: TextEdit.Wrap
                        textFormat: TextEdit.MarkdownText
                        onLinkActivated: link => root.openLink(link)
                        text: modelData
                        font.pixelSize: 12
                        color: Theme.textSecondary
                    }
                }
            }
        }
    }

    Component {
        id: quote
        Row {
            id: quoteRoot
            readonly property string quoteBody: parent.text
            width: parent.width
            Rectangle {
                width: 3
                height: quoteText.implicitHeight
                radius: 1
                color: Theme.accent
            }
            TextEdit {
                id: quoteText
                width: parent.width - 3
                leftPadding: 10
                readOnly: true
                selectByMouse: true
                wrapMode: TextEdit.Wrap
                textFormat: TextEdit.MarkdownText
                onLinkActivated: link => root.openLink(link)
                text: quoteRoot.quoteBody
                font.pixelSize: 12
                color: Theme.textTertiary
            }
        }
    }

    Component {
        id: rule
        Rectangle {
            width: parent.width
            height: 1
            color: Theme.border
        }
    }
}
