import QtQuick
import QtQuick.Controls as Controls

// A card list: a ListView over a card list model (rowId, divider and the
// roles of its kind of row), its delegates the screen's rows (a
// CardListEntry each). The shared list keys (through `rowKeys`, the screen's
// model, controls/KeyboardList) walk the rows; Return or Enter on the current
// row emits activated(rowId). With a `maxHeight` it scrolls inside that
// height; without one it is as tall as its rows and reports the current row
// so the page can scroll to it. With `refreshesOnF5`, F5 emits
// refreshRequested().
ListView {
    id: list
    property QtObject rowKeys: null
    property real maxHeight: -1
    property bool refreshesOnF5: false
    signal activated(string rowId)
    signal currentRowMoved(Item row)
    signal refreshRequested()

    implicitHeight: maxHeight < 0 ? contentHeight : Math.min(contentHeight, maxHeight)
    interactive: maxHeight >= 0 && contentHeight > maxHeight
    boundsBehavior: Flickable.StopAtBounds
    clip: true
    currentIndex: -1
    keyNavigationEnabled: false
    // Rows are made as they scroll into view, none ahead: a list may hold
    // ten thousand runs and the screen's first build waits for each row made.
    cacheBuffer: 0
    activeFocusOnTab: true
    highlightFollowsCurrentItem: false
    Controls.ScrollBar.vertical: Controls.ScrollBar {
        policy: list.interactive ? Controls.ScrollBar.AlwaysOn : Controls.ScrollBar.AlwaysOff
    }

    function activate() {
        const row = currentItem as CardListEntry
        if (row)
            activated(row.rowId)
    }
    Keys.onReturnPressed: activate()
    Keys.onEnterPressed: activate()
    Keys.onPressed: event => {
        if (refreshesOnF5 && event.key === Qt.Key_F5) {
            refreshRequested()
            event.accepted = true
            return
        }
        const row = rowKeys ? rowKeys.listRowForKey(currentIndex, count, event.key, event.modifiers) : undefined
        if (row === undefined)
            return
        event.accepted = true
        if (row === currentIndex)
            return
        currentIndex = row
        positionViewAtIndex(currentIndex, ListView.Contain)
        if (currentItem)
            currentRowMoved(currentItem)
    }
}
