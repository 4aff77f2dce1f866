import QtQuick
import Quenlark.Editor
import Quenlark.Theme
import QtQuick.Controls

// The code editor of workflow and prompt sources: a monospaced, scrolling,
// wrapping text area on the base background, coloured by language. `text`
// follows every keystroke; a text set from outside keeps the selection,
// clamped into the new text, is coloured at once and is not echoed back.
Item {
    id: root
    objectName: accessibilityIdentifier

    property string text
    property string language: "plainText"
    property real fontSize: 12
    property bool isEditable: true
    property string accessibilityIdentifier: "sourceEditor"
    // Whether Tab walks into the editor (inside it Tab indents, so it is a
    // place the keyboard cannot leave by Tab).
    property bool tabStop: true
    readonly property alias textArea: area
    readonly property alias highlighter: highlighter

    property bool updatingFromView: false

    onTextChanged: {
        if (area.text === root.text)
            return
        updatingFromView = true
        const start = area.selectionStart
        const end = area.selectionEnd
        area.text = root.text
        const clamped = highlighter.clampSelection(start, end, root.text.length)
        area.select(clamped[0], clamped[1])
        updatingFromView = false
        // A text from outside is coloured at once; only typing waits.
        highlighter.highlightNow()
    }

    Rectangle {
        anchors.fill: parent
        color: Theme.base
    }

    ScrollView {
        id: scroll
        anchors.fill: parent
        ScrollBar.horizontal.policy: ScrollBar.AlwaysOff

        TextArea {
            id: area
            objectName: root.accessibilityIdentifier + ".text"
            text: root.text
            textFormat: TextEdit.PlainText
            wrapMode: TextEdit.Wrap
            readOnly: !root.isEditable
            activeFocusOnTab: root.tabStop
            selectByMouse: true
            persistentSelection: true
            font.family: Theme.monospaceFamily
            font.pixelSize: root.fontSize
            color: Theme.textPrimary
            selectionColor: Qt.rgba(76 / 255, 141 / 255, 1, 0.35)
            selectedTextColor: Theme.textPrimary
            padding: 8
            tabStopDistance: 4 * fontMetrics.maximumCharacterWidth
            background: null
            onTextChanged: if (!root.updatingFromView) root.text = text

            FontMetrics {
                id: fontMetrics
                font: area.font
            }
        }
    }

    SourceCodeHighlighter {
        id: highlighter
        document: area.textDocument
        language: root.language
        fontSize: root.fontSize
    }
}
