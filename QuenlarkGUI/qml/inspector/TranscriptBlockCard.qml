pragma ComponentBehavior: Bound
import QtQuick
import QtQuick.Layouts
import Quenlark.Theme

// One transcript block, styled by its role: assistant cards, prompt cards,
// tool-call rows behind a wrench, tinted tool-result and stderr boxes, and a
// plain dim row for every other role. Prose and fenced code are separate
// segments, each limited to the style's line count until expanded. Engine
// text is shown as plain text, never as markup.
Item {
    id: block

    required property string blockId
    required property string normalizedRole
    required property string styleName
    required property string headerLabel
    required property string headerSymbol
    required property string timestamp
    required property var segments
    required property bool isEmptyText
    required property bool collapsible
    required property int lineLimit
    required property string accessibilityLabel

    property bool isExpanded: false
    // Only a press of the expand control animates the segments' heights.
    property bool animatingExpansion: false

    // Expands or collapses the block, the text growing or shrinking over 0.15 s.
    function toggleExpanded() {
        animatingExpansion = true
        isExpanded = !isExpanded
        animatingExpansion = false
    }

    readonly property bool hasHeader: headerLabel.length > 0
    readonly property color tint: styleName === "assistant" ? Theme.accent
                                : styleName === "prompt" ? Theme.success
                                : styleName === "toolCall" ? Theme.warning
                                : styleName === "toolResult" ? Theme.info
                                : styleName === "stderr" ? Theme.danger : Theme.textTertiary
    readonly property color bodyColor: styleName === "assistant" ? Theme.textPrimary
                                     : styleName === "prompt" || styleName === "toolResult" ? Theme.textSecondary
                                     : styleName === "toolCall" ? Theme.textTertiary
                                     : styleName === "stderr" ? Theme.danger
                                     : Qt.rgba(1, 1, 1, 0.45 * 0.8)
    readonly property int bodySize: styleName === "assistant" ? 13 : styleName === "prompt" ? 11 : 10
    readonly property bool bodyMono: styleName === "toolCall" || styleName === "toolResult" || styleName === "stderr"
    readonly property int padding: styleName === "assistant" ? 12 : styleName === "prompt" ? 10
                                 : styleName === "toolResult" || styleName === "stderr" ? 8 : 0

    objectName: "logs.block.role." + normalizedRole
    implicitHeight: frame.implicitHeight
    Accessible.role: Accessible.Grouping
    Accessible.name: accessibilityLabel

    Rectangle {
        id: frame
        width: parent.width
        implicitHeight: content.implicitHeight + (block.styleName === "toolCall" ? 4 : 2 * block.padding)
        radius: block.styleName === "assistant" ? 10 : block.styleName === "prompt" ? 8
              : block.padding > 0 ? 6 : 0
        color: block.styleName === "assistant" ? Theme.bubbleAssistant
             : block.styleName === "prompt" ? Qt.rgba(76 / 255, 141 / 255, 1, 0.12 * 0.5)
             : block.styleName === "toolResult" ? Qt.rgba(26 / 255, 32 / 255, 48 / 255, 0.55)
             : block.styleName === "stderr" ? Qt.rgba(248 / 255, 113 / 255, 113 / 255, 0.10) : "transparent"
        border.width: block.styleName === "assistant" ? 1 : 0
        border.color: Qt.rgba(76 / 255, 141 / 255, 1, 0.25)

        // Positioners, not layouts, below the header: a block's height follows
        // its text as the text wraps, expands and collapses.
        Row {
            id: content
            x: block.styleName === "toolCall" || block.styleName === "other" ? 4 : block.padding
            y: block.styleName === "toolCall" ? 2 : block.padding
            width: parent.width - 2 * x
            spacing: 6

            SymbolIcon {
                id: wrench
                visible: block.styleName === "toolCall"
                name: "wrench"
                color: block.tint
                y: 2
                width: 8
                height: 8
            }

            Column {
                width: content.width - (wrench.visible ? wrench.width + content.spacing : 0)
                spacing: block.styleName === "assistant" ? 6 : 4

                RowLayout {
                    visible: block.hasHeader
                    width: parent.width
                    spacing: 5

                    SymbolIcon {
                        visible: block.headerSymbol.length > 0
                        name: block.headerSymbol || "circle"
                        color: block.tint
                        Layout.preferredWidth: 9
                        Layout.preferredHeight: 9
                    }
                    Text {
                        text: block.headerLabel
                        textFormat: Text.PlainText
                        font.pixelSize: 9
                        font.bold: true
                        color: block.tint
                    }
                    Item { Layout.fillWidth: true }
                    Text {
                        visible: block.timestamp.length > 0
                        text: block.timestamp
                        textFormat: Text.PlainText
                        font.family: Theme.monospaceFamily
                        font.pixelSize: 9
                        color: Theme.textTertiary
                    }
                }

                Column {
                    width: parent.width
                    spacing: 2

                    Text {
                        visible: block.isEmptyText
                        text: "[empty]"
                        textFormat: Text.PlainText
                        font.pixelSize: block.bodySize
                        font.family: block.bodyMono ? Theme.monospaceFamily : Qt.application.font.family // qmllint disable type
                        font.italic: true
                        color: Theme.textTertiary
                    }

                    Column {
                        visible: !block.isEmptyText
                        width: parent.width
                        spacing: 6

                        Repeater {
                            model: block.isEmptyText ? [] : block.segments

                            // A file per kind of segment: Qt 6.4's Loader
                            // makes no component bound to this file.
                            delegate: Loader {
                                required property var modelData
                                width: parent ? parent.width : 0
                                Component.onCompleted: setSource(modelData.isCode ? "TranscriptCodeSegment.qml"
                                                                                  : "TranscriptTextSegment.qml",
                                                                 { "block": block, "segment": modelData })
                            }
                        }
                    }

                    Text {
                        objectName: "logs.block.expand"
                        visible: block.collapsible
                        text: block.isExpanded ? "[collapse]" : "[expand]"
                        textFormat: Text.PlainText
                        font.family: Theme.monospaceFamily
                        font.pixelSize: 10
                        color: block.tint
                        Accessible.role: Accessible.Button
                        Accessible.name: text
                        MouseArea {
                            anchors.fill: parent
                            cursorShape: Qt.PointingHandCursor
                            onClicked: block.toggleExpanded()
                        }
                    }
                }
            }
        }
    }
}
