import QtQuick
import QtQuick.Controls as Controls
import Quenlark.Theme
import Quenlark.Diff

// The peer of the diff view in the figures: the same list with its rows made
// of QML items (a fill, the card's borders, three texts and a mouse area per
// line row; loaders for the summary, headers and a card's last line), as the
// view drew them before its rows were drawn by one item each.
ListView {
    id: view
    property string diffText
    property Component leading: null
    property bool showEmptyText: true
    // The corner radius of a file's card.
    readonly property int cardRadius: 8
    // F5 while the view has the focus (the status view reloads on it).
    signal refreshRequested()

    objectName: "vcs.diffViewOfItems"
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
        if (event.matches(StandardKey.Copy)) {
            event.accepted = diff.copySelection()
        } else if (event.matches(StandardKey.SelectAll)) {
            diff.selectAll()
            event.accepted = true
        } else if (event.key === Qt.Key_Escape && diff.hasSelection) {
            diff.clearSelection()
            event.accepted = true
        } else if (event.key === Qt.Key_PageDown) {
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
            objectName: "vcs.diffViewOfItems.noChanges"
            anchors.centerIn: parent
            visible: diff.empty && view.showEmptyText
            text: "(no changes)"
            color: Theme.textTertiary
            font.pixelSize: 12
        }
    }

    // Line rows, nearly all of a long diff, hold a fill, the card's side
    // borders and three texts; the summary, the card headers and a card's
    // last row (its bottom corners rounded) come from a loader that only
    // they activate.
    delegate: Item {
        id: row
        required property int index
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
        required property bool selected
        readonly property bool isLine: kind === "line"
        readonly property bool hunk: lineKind === "hunk"
        readonly property color ink: lineKind === "addition" ? Theme.diffAddedText
            : lineKind === "deletion" ? Theme.diffRemovedText
            : hunk ? Theme.diffHunkText : Qt.rgba(1, 1, 1, 0.88 * 0.75)
        readonly property color fill: {
            const base = lineKind === "addition" ? Theme.diffAddedBackground
                : lineKind === "deletion" ? Theme.diffRemovedBackground
                : hunk ? Theme.diffHunkBackground : "transparent"
            return selected ? Qt.tint(base, Theme.rowSelected) : base
        }

        width: view.width
        height: (kind === "summary" ? 40 : kind === "header" ? 34 : 17) + (lastInCard ? 16 : 0)

        Rectangle {
            visible: row.isLine && !row.lastInCard
            x: 16
            width: parent.width - 32
            height: 17
            color: row.fill
            Rectangle { width: 1; height: 17; color: Theme.border }
            Rectangle { x: parent.width - 1; width: 1; height: 17; color: Theme.border }
        }
        Loader {
            width: parent.width
            active: !row.isLine || row.lastInCard
            sourceComponent: row.kind === "summary" ? summaryRow : row.kind === "header" ? headerRow : lastLineRow
            readonly property Item owner: row
        }
        MouseArea {
            width: parent.width
            height: parent.height
            enabled: row.isLine
            preventStealing: true
            cursorShape: Qt.IBeamCursor
            onPressed: mouse => {
                view.forceActiveFocus()
                diff.selectRow(row.index, (mouse.modifiers & Qt.ShiftModifier) !== 0)
            }
            onPositionChanged: mouse => {
                const point = mapToItem(view.contentItem, mouse.x, mouse.y)
                const at = view.indexAt(point.x, point.y)
                if (at >= 0)
                    diff.selectRow(at, true)
            }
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
    }

    // The loaded rows reach their delegate through the loader's `owner`.
    Component {
        id: lastLineRow
        Item {
            id: lastLine
            readonly property Item row: parent.owner
            height: 17
            Item {
                x: 16
                width: parent.width - 32
                height: 17
                clip: true
                Rectangle {
                    y: -view.cardRadius - 2
                    width: parent.width
                    height: parent.height - y
                    radius: view.cardRadius
                    color: lastLine.row.fill
                    border.width: 1
                    border.color: Theme.border
                }
            }
        }
    }

    Component {
        id: summaryRow
        Row {
            readonly property Item row: parent.owner
            x: 16
            y: 16
            spacing: 12
            Text {
                text: parent.row.text
                color: Theme.textSecondary
                font.pixelSize: 11
                font.weight: Font.Medium
            }
            Text {
                visible: parent.row.additions > 0
                text: "+" + parent.row.additions
                color: Theme.diffAddedText
                font.family: Theme.monospaceFamily
                font.pixelSize: 11
                font.bold: true
            }
            Text {
                visible: parent.row.deletions > 0
                text: "-" + parent.row.deletions
                color: Theme.diffRemovedText
                font.family: Theme.monospaceFamily
                font.pixelSize: 11
                font.bold: true
            }
        }
    }

    // A card's header: badge, file name and counts, with the card's rounded
    // top (its whole outline when the file has no lines).
    Component {
        id: headerRow
        Item {
            id: header
            readonly property Item row: parent.owner
            readonly property color tint: Theme[row.statusColor]
            width: parent.width
            height: 34
            Item {
                x: 16
                width: parent.width - 32
                height: 34
                clip: true
                Rectangle {
                    width: parent.width
                    height: header.row.lastInCard ? 34 : 34 + view.cardRadius + 2
                    radius: view.cardRadius
                    color: Theme.diffHeaderBackground
                    border.width: 1
                    border.color: Theme.border
                }
                Rectangle {
                    visible: !header.row.lastInCard
                    y: 33
                    width: parent.width
                    height: 1
                    color: Theme.border
                }
            }
            Rectangle {
                x: 28
                y: 8
                width: 18
                height: 18
                radius: 4
                color: Qt.rgba(header.tint.r, header.tint.g, header.tint.b, 0.15)
                Text {
                    anchors.centerIn: parent
                    text: header.row.status
                    color: header.tint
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
                text: header.row.text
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
                    visible: header.row.additions > 0
                    text: "+" + header.row.additions
                    color: Theme.diffAddedText
                    font.family: Theme.monospaceFamily
                    font.pixelSize: 10
                    font.bold: true
                }
                Text {
                    anchors.verticalCenter: parent.verticalCenter
                    visible: header.row.deletions > 0
                    text: "-" + header.row.deletions
                    color: Theme.diffRemovedText
                    font.family: Theme.monospaceFamily
                    font.pixelSize: 10
                    font.bold: true
                }
            }
        }
    }
}
