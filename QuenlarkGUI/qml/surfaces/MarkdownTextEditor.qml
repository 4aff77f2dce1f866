pragma ComponentBehavior: Bound

import QtQuick
import QtQuick.Controls
import Quenlark.Theme
import Quenlark.Surfaces

// The markdown editor: a monospaced, wrapping, scrolling text area on the
// base background, styled by MarkdownTextHighlighter a moment after each
// edit. `text` follows every keystroke; a text set from outside replaces the
// editor's, is styled at once and keeps the selection (clamped to the new
// text), and is not echoed back.
Item {
    id: root
    property string text
    property string accessibilityIdentifier: "markdownEditor"
    readonly property alias textArea: area
    readonly property alias highlighter: highlighter
    property bool updatingFromOutside: false

    objectName: accessibilityIdentifier

    onTextChanged: {
        if (area.text === root.text)
            return
        updatingFromOutside = true
        const start = area.selectionStart
        const end = area.selectionEnd
        area.text = root.text
        highlighter.highlightNow()
        const clamped = highlighter.clampSelection(start, end, root.text.length)
        area.select(clamped[0], clamped[1])
        updatingFromOutside = false
    }

    Rectangle {
        anchors.fill: parent
        color: Theme.base
    }

    ScrollView {
        anchors.fill: parent
        ScrollBar.horizontal.policy: ScrollBar.AlwaysOff
        ScrollBar.vertical.policy: ScrollBar.AsNeeded

        TextArea {
            id: area
            objectName: root.accessibilityIdentifier + ".text"
            text: root.text
            textFormat: TextEdit.PlainText
            wrapMode: TextEdit.Wrap
            selectByMouse: true
            persistentSelection: true
            font.family: Theme.monospaceFamily
            font.pixelSize: 12
            color: Theme.textPrimary
            selectionColor: Qt.rgba(76 / 255, 141 / 255, 1, 0.25)
            selectedTextColor: Theme.textPrimary
            padding: 12
            background: null
            cursorDelegate: Rectangle {
                width: 2
                color: Theme.accent
                visible: area.activeFocus && !area.readOnly && area.selectionStart === area.selectionEnd
            }
            onTextChanged: if (!root.updatingFromOutside) root.text = text
        }
    }

    MarkdownTextHighlighter {
        id: highlighter
        document: area.textDocument
        fontFamily: Theme.monospaceFamily
    }
}
