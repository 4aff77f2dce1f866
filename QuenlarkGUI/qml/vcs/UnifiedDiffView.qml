import QtQuick
import QtQuick.Controls as Controls
import Quenlark.Theme
import Quenlark.Vcs

// A whole diff text of one or more files: a summary row, then a card per file
// with its coloured, numbered lines. One flat, virtualised list, so only the
// rows in sight exist; the text is split once when it changes. `leading`
// (optional) scrolls above the summary.
ListView {
    id: view
    property string diffText
    property Component leading: null
    property bool showEmptyText: true
    // F5 while the view has the focus (the status view reloads on it).
    signal refreshRequested()

    objectName: "vcs.diffView"
    clip: true
    boundsBehavior: Flickable.StopAtBounds
    activeFocusOnTab: true
    reuseItems: true
    cacheBuffer: 400
    header: leading
    model: UnifiedDiffModel { id: diff; diffText: view.diffText }
    Controls.ScrollBar.vertical: Controls.ScrollBar { policy: Controls.ScrollBar.AsNeeded }

    Keys.onUpPressed: flick(0, 800)
    Keys.onDownPressed: flick(0, -800)
    Keys.onPressed: event => {
        if (event.key === Qt.Key_PageDown) {
            contentY = Math.min(contentY + height, Math.max(originY, contentHeight + originY - height))
            event.accepted = true
        } else if (event.key === Qt.Key_PageUp) {
            contentY = Math.max(originY, contentY - height)
            event.accepted = true
        } else if (event.key === Qt.Key_F5) {
            refreshRequested()
            event.accepted = true
        }
    }

    footer: Item {
        width: view.width
        height: diff.empty && view.showEmptyText ? 120 : 16
        Text {
            objectName: "vcs.diffView.noChanges"
            anchors.centerIn: parent
            visible: diff.empty && view.showEmptyText
            text: "(no changes)"
            color: Theme.textTertiary
            font.pixelSize: 12
        }
    }

    delegate: Item {
        id: row
        required property string kind
        required property string text
        required property var lineKind
        required property var oldNumber
        required property var newNumber
        required property var status
        required property var statusColor
        required property var additions
        required property var deletions
        required property var lastInCard

        readonly property bool isLine: kind === "line"
        readonly property color background: !isLine ? Theme.diffHeaderBackground
            : lineKind === "addition" ? Theme.diffAddedBackground
            : lineKind === "deletion" ? Theme.diffRemovedBackground
            : lineKind === "hunk" ? Theme.diffHunkBackground : "transparent"
        readonly property color ink: lineKind === "addition" ? Theme.diffAddedText
            : lineKind === "deletion" ? Theme.diffRemovedText
            : lineKind === "hunk" ? Theme.diffHunkText
            : Qt.rgba(1, 1, 1, 0.88 * 0.75)

        width: view.width
        height: kind === "summary" ? 40 : (kind === "header" ? 34 : 17) + (lastInCard ? 16 : 0)

        // Summary: "3 files changed  +12  -4".
        Row {
            visible: row.kind === "summary"
            x: 16
            y: 16
            spacing: 12
            Text {
                text: row.kind === "summary" ? row.text : ""
                color: Theme.textSecondary
                font.pixelSize: 11
                font.weight: Font.Medium
            }
            Text {
                visible: row.kind === "summary" && row.additions > 0
                text: "+" + row.additions
                color: Theme.diffAddedText
                font.family: Theme.monospaceFamily
                font.pixelSize: 11
                font.bold: true
            }
            Text {
                visible: row.kind === "summary" && row.deletions > 0
                text: "-" + row.deletions
                color: Theme.diffRemovedText
                font.family: Theme.monospaceFamily
                font.pixelSize: 11
                font.bold: true
            }
        }

        // A card's slice: its background, side borders, the header's top and
        // the last line's bottom border.
        Item {
            id: card
            visible: row.kind !== "summary"
            x: 16
            width: parent.width - 32
            height: row.kind === "header" ? 34 : 17
            Rectangle { anchors.fill: parent; color: row.background }
            Rectangle { width: 1; height: parent.height; color: Theme.border }
            Rectangle { x: parent.width - 1; width: 1; height: parent.height; color: Theme.border }
            Rectangle { visible: row.kind === "header"; width: parent.width; height: 1; color: Theme.border }
            Rectangle {
                visible: row.lastInCard === true
                y: parent.height - 1
                width: parent.width
                height: 1
                color: Theme.border
            }

            // Card header: badge, file name, counts.
            Row {
                visible: row.kind === "header"
                x: 12
                anchors.verticalCenter: parent.verticalCenter
                width: parent.width - 24
                spacing: 8
                Rectangle {
                    readonly property color tint: Theme[row.statusColor || "textTertiary"]
                    width: 18
                    height: 18
                    radius: 4
                    color: Qt.rgba(tint.r, tint.g, tint.b, 0.15)
                    Text {
                        anchors.centerIn: parent
                        text: row.status || ""
                        color: parent.tint
                        font.family: Theme.monospaceFamily
                        font.pixelSize: 9
                        font.bold: true
                    }
                }
                Text {
                    width: parent.width - 26 - counts.width - 8
                    anchors.verticalCenter: parent.verticalCenter
                    text: row.kind === "header" ? row.text : ""
                    color: Theme.diffHeaderText
                    font.family: Theme.monospaceFamily
                    font.pixelSize: 12
                    font.weight: Font.DemiBold
                    elide: Text.ElideMiddle
                    textFormat: Text.PlainText
                }
                Row {
                    id: counts
                    anchors.verticalCenter: parent.verticalCenter
                    spacing: 6
                    Text {
                        visible: row.kind === "header" && row.additions > 0
                        text: "+" + row.additions
                        color: Theme.diffAddedText
                        font.family: Theme.monospaceFamily
                        font.pixelSize: 10
                        font.bold: true
                    }
                    Text {
                        visible: row.kind === "header" && row.deletions > 0
                        text: "-" + row.deletions
                        color: Theme.diffRemovedText
                        font.family: Theme.monospaceFamily
                        font.pixelSize: 10
                        font.bold: true
                    }
                }
            }

            // Line: gutter, marker, text.
            Row {
                visible: row.isLine
                x: 1
                y: 1
                width: parent.width - 10
                Item {
                    visible: row.lineKind !== "hunk"
                    width: 80
                    height: 15
                    Text {
                        width: 38
                        horizontalAlignment: Text.AlignRight
                        text: row.isLine ? row.oldNumber : ""
                        color: Theme.diffLineNumber
                        font.family: Theme.monospaceFamily
                        font.pixelSize: 10
                    }
                    Text {
                        x: 38
                        width: 38
                        horizontalAlignment: Text.AlignRight
                        text: row.isLine ? row.newNumber : ""
                        color: Theme.diffLineNumber
                        font.family: Theme.monospaceFamily
                        font.pixelSize: 10
                    }
                }
                Text {
                    visible: row.lineKind === "hunk"
                    width: 80
                    horizontalAlignment: Text.AlignHCenter
                    text: "\u00B7\u00B7\u00B7"
                    color: Theme.diffLineNumber
                    font.family: Theme.monospaceFamily
                    font.pixelSize: 10
                }
                Text {
                    visible: row.lineKind !== "hunk"
                    width: 14
                    text: row.lineKind === "addition" ? "+" : row.lineKind === "deletion" ? "-" : " "
                    color: row.ink
                    font.family: Theme.monospaceFamily
                    font.pixelSize: 11
                    font.bold: true
                }
                Text {
                    width: parent.width - 94
                    text: row.isLine ? row.text : ""
                    color: row.ink
                    font.family: Theme.monospaceFamily
                    font.pixelSize: 11
                    elide: Text.ElideRight
                    maximumLineCount: 1
                    textFormat: Text.PlainText
                }
            }
        }
    }
}
