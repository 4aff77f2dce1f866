import QtQuick
import QtQuick.Controls as Controls
import Quenlark.Theme
import Quenlark.Diff

// A whole diff text of one or more files: a summary row, then a card per file
// with its coloured, numbered lines. One flat, virtualised list, so only the
// rows in sight exist, each a single item that draws itself; the text is
// split once when it changes. `leading`
// (optional) scrolls above the summary. Lines are selected with the mouse
// (press and drag, Shift+click extends) or Ctrl+A; Ctrl+C copies their text.
ListView {
    id: view
    property string diffText
    property Component leading: null
    property bool showEmptyText: true
    // The corner radius of a file's card.
    readonly property int cardRadius: 8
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
            objectName: "vcs.diffView.noChanges"
            anchors.centerIn: parent
            visible: diff.empty && view.showEmptyText
            text: "(no changes)"
            color: Theme.textTertiary
            font.pixelSize: 12
        }
    }

    // Every row (the summary, a card's header, a line) is one item that
    // draws itself from the model's row.
    delegate: UnifiedDiffRow {
        id: diffRow
        required property int index
        width: view.width
        diffModel: diff
        row: index
        cardRadius: view.cardRadius
        monospaceFamily: Theme.monospaceFamily
        onLinePressed: extend => {
            view.forceActiveFocus()
            diff.selectRow(diffRow.index, extend)
        }
        onLineDragged: point => {
            const at = mapToItem(view.contentItem, point.x, point.y)
            const under = view.indexAt(at.x, at.y)
            if (under >= 0)
                diff.selectRow(under, true)
        }
    }
}
