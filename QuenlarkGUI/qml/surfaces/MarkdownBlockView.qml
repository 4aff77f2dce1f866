import QtQuick
import Quenlark.Theme

// One block of a markdown document as the block list gives it, drawn by the
// view of its kind. The views reach the block through their parent (this
// loader): a component of the file does not see its ids.
Loader {
    id: block
    required property string kind
    required property int level
    required property string text
    required property var items
    signal linkActivated(string link)

    sourceComponent: kind === "codeBlock" ? codeBlock
                   : kind === "unorderedList" || kind === "orderedList" ? list
                   : kind === "blockquote" ? quote
                   : kind === "horizontalRule" ? rule : textBlock

    Component {
        id: textBlock
        TextEdit {
            readonly property MarkdownBlockView block: parent as MarkdownBlockView
            readonly property bool heading: block.kind === "heading"
            width: parent.width
            readOnly: true
            selectByMouse: true
            wrapMode: TextEdit.Wrap
            textFormat: TextEdit.MarkdownText
            onLinkActivated: link => block.linkActivated(link)
            text: block.text
            font.pixelSize: heading ? [20, 17, 15, 14, 13, 13][block.level - 1] : 12
            font.bold: heading
            color: heading ? Theme.textPrimary : Theme.textSecondary
        }
    }

    Component {
        id: codeBlock
        Rectangle {
            id: codeRoot
            readonly property string codeText: (parent as MarkdownBlockView).text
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
        MarkdownListBlock {
            readonly property MarkdownBlockView block: parent as MarkdownBlockView
            ordered: block.kind === "orderedList"
            entries: block.items
            width: parent.width
            onLinkActivated: link => block.linkActivated(link)
        }
    }

    Component {
        id: quote
        Row {
            id: quoteRoot
            readonly property MarkdownBlockView block: parent as MarkdownBlockView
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
                onLinkActivated: link => quoteRoot.block.linkActivated(link)
                text: quoteRoot.block.text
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
