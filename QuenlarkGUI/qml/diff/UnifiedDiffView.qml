pragma ComponentBehavior: Bound
import QtQuick
import QtQuick.Controls as Controls
import Quenlark.Theme
import Quenlark.Diff

// A whole diff text of one or more files: a summary row, then a card per file
// with its coloured, numbered lines. One flat, virtualised list, so only the
// rows in sight exist, each a single item that draws itself; the text is
// split once when it changes. `leading`
// (optional) scrolls above the summary. Lines are selected with the mouse
// (press and drag, Shift+click extends) or Ctrl+A; Ctrl+C, Ctrl+Shift+C or
// the context menu's "Copy" copies their text. Lines longer than the view
// scroll sideways together (a horizontal wheel, Shift with the wheel, or
// Left and Right).
ListView {
    id: view
    property string diffText
    property Component leading: null
    property bool showEmptyText: true
    // The corner radius of a file's card.
    readonly property int cardRadius: 8
    readonly property UnifiedDiffModel diffModel: diff
    // F5 while the view has the focus (the status view reloads on it).
    signal refreshRequested()
    // How far the lines' text is scrolled sideways, and how far it can be:
    // the longest line's width beyond the text column (which starts 111 in
    // and ends 25 before the row's right edge).
    property real textScroll: 0
    readonly property real textRoom: Math.max(0, diff.longestLineLength * textMetrics.advanceWidth("0") + 4
                                                 - (width - 136))
    onTextRoomChanged: textScroll = Math.min(textScroll, textRoom)
    function scrollTextBy(delta) {
        textScroll = Math.max(0, Math.min(textRoom, textScroll - delta))
    }

    FontMetrics {
        id: textMetrics
        font.family: Theme.monospaceFamily
        font.pixelSize: 11
    }
    WheelHandler {
        orientation: Qt.Horizontal
        enabled: view.textRoom > 0
        onWheel: event => view.scrollTextBy(event.angleDelta.x / 2)
    }
    WheelHandler {
        orientation: Qt.Vertical
        acceptedModifiers: Qt.ShiftModifier
        enabled: view.textRoom > 0
        onWheel: event => view.scrollTextBy(event.angleDelta.y / 2)
    }
    Controls.Menu {
        id: lineMenu
        Controls.MenuItem {
            text: "Copy"
            enabled: diff.hasSelection
            onTriggered: diff.copySelection()
        }
    }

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
        if (event.matches(StandardKey.Copy)
                || (event.key === Qt.Key_C && event.modifiers === (Qt.ControlModifier | Qt.ShiftModifier))) {
            event.accepted = diff.copySelection()
        } else if (event.key === Qt.Key_Left && view.textScroll > 0) {
            view.scrollTextBy(40)
            event.accepted = true
        } else if (event.key === Qt.Key_Right && view.textScroll < view.textRoom) {
            view.scrollTextBy(-40)
            event.accepted = true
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

    // Parented to the list: a component made in script is otherwise the
    // garbage collector's to take while the list still makes items of it.
    footer: Qt.createComponent("UnifiedDiffFooter.qml", Component.PreferSynchronous, view)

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
        textScroll: view.textScroll
        TapHandler {
            acceptedButtons: Qt.RightButton
            enabled: diffRow.isLine
            onTapped: {
                view.forceActiveFocus()
                if (!diff.hasSelection)
                    diff.selectRow(diffRow.index, false)
                lineMenu.popup()
            }
        }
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
