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

    // Line rows, nearly all of a long diff, hold a fill, the card's side
    // borders and three texts; the summary and card headers come from a
    // loader that only they activate.
    delegate: Item {
        id: row
        required property string kind
        required property string text
        required property string lineKind
        required property string gutter
        required property string marker
        required property string status
        required property string statusColor
        required property int additions
        required property int deletions
        required property bool lastInCard
        readonly property bool isLine: kind === "line"
        readonly property bool hunk: lineKind === "hunk"
        readonly property color ink: lineKind === "addition" ? Theme.diffAddedText
            : lineKind === "deletion" ? Theme.diffRemovedText
            : hunk ? Theme.diffHunkText : Qt.rgba(1, 1, 1, 0.88 * 0.75)

        width: view.width
        height: (kind === "summary" ? 40 : kind === "header" ? 34 : 17) + (lastInCard ? 16 : 0)

        Rectangle {
            visible: row.isLine
            x: 16
            width: parent.width - 32
            height: 17
            color: row.lineKind === "addition" ? Theme.diffAddedBackground
                 : row.lineKind === "deletion" ? Theme.diffRemovedBackground
                 : row.hunk ? Theme.diffHunkBackground : "transparent"
        }
        Rectangle { visible: row.isLine; x: 16; width: 1; height: 17; color: Theme.border }
        Rectangle { visible: row.isLine; x: parent.width - 17; width: 1; height: 17; color: Theme.border }
        Rectangle {
            visible: row.isLine && row.lastInCard
            x: 16
            y: 16
            width: parent.width - 32
            height: 1
            color: Theme.border
        }
        Text {
            x: 17
            y: 1
            width: row.hunk ? 80 : 76
            horizontalAlignment: row.hunk ? Text.AlignHCenter : Text.AlignRight
            text: row.gutter
            color: Theme.diffLineNumber
            font.family: Theme.monospaceFamily
            font.pixelSize: 10
            font.preferShaping: false
            renderType: Text.NativeRendering
        }
        Text {
            x: 97
            y: 1
            text: row.marker
            color: row.ink
            font.family: Theme.monospaceFamily
            font.pixelSize: 11
            font.bold: true
            font.preferShaping: false
            renderType: Text.NativeRendering
        }
        Text {
            x: row.hunk ? 97 : 111
            y: 1
            width: parent.width - x - 25
            text: row.isLine ? row.text : ""
            color: row.ink
            font.family: Theme.monospaceFamily
            font.pixelSize: 11
            font.preferShaping: false
            renderType: Text.NativeRendering
            elide: Text.ElideRight
            textFormat: Text.PlainText
        }

        Loader {
            width: parent.width
            active: !row.isLine
            sourceComponent: row.kind === "summary" ? summaryRow : headerRow
        }

        Component {
            id: summaryRow
            Row {
                x: 16
                y: 16
                spacing: 12
                Text {
                    text: row.text
                    color: Theme.textSecondary
                    font.pixelSize: 11
                    font.weight: Font.Medium
                }
                Text {
                    visible: row.additions > 0
                    text: "+" + row.additions
                    color: Theme.diffAddedText
                    font.family: Theme.monospaceFamily
                    font.pixelSize: 11
                    font.bold: true
                }
                Text {
                    visible: row.deletions > 0
                    text: "-" + row.deletions
                    color: Theme.diffRemovedText
                    font.family: Theme.monospaceFamily
                    font.pixelSize: 11
                    font.bold: true
                }
            }
        }

        // A card's header: badge, file name and counts, with the card's top
        // border (and its bottom one when the file has no lines).
        Component {
            id: headerRow
            Item {
                readonly property color tint: Theme[row.statusColor]
                height: 34
                Rectangle {
                    x: 16
                    width: parent.width - 32
                    height: 34
                    color: Theme.diffHeaderBackground
                    border.width: 1
                    border.color: Theme.border
                }
                Rectangle {
                    x: 28
                    y: 8
                    width: 18
                    height: 18
                    radius: 4
                    color: Qt.rgba(parent.tint.r, parent.tint.g, parent.tint.b, 0.15)
                    Text {
                        anchors.centerIn: parent
                        text: row.status
                        color: parent.parent.tint
                        font.family: Theme.monospaceFamily
                        font.pixelSize: 9
                        font.bold: true
                    }
                }
                Text {
                    x: 54
                    width: counts.x - x - 8
                    height: 34
                    verticalAlignment: Text.AlignVCenter
                    text: row.text
                    color: Theme.diffHeaderText
                    font.family: Theme.monospaceFamily
                    font.pixelSize: 12
                    font.weight: Font.DemiBold
                    elide: Text.ElideMiddle
                    textFormat: Text.PlainText
                }
                Row {
                    id: counts
                    x: parent.width - 28 - width
                    height: 34
                    spacing: 6
                    Text {
                        anchors.verticalCenter: parent.verticalCenter
                        visible: row.additions > 0
                        text: "+" + row.additions
                        color: Theme.diffAddedText
                        font.family: Theme.monospaceFamily
                        font.pixelSize: 10
                        font.bold: true
                    }
                    Text {
                        anchors.verticalCenter: parent.verticalCenter
                        visible: row.deletions > 0
                        text: "-" + row.deletions
                        color: Theme.diffRemovedText
                        font.family: Theme.monospaceFamily
                        font.pixelSize: 10
                        font.bold: true
                    }
                }
            }
        }
    }
}
