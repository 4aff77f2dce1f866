import QtQuick

// What a DashboardPage shows under its tab bar (its overview or one list tab):
// a column with the page's 20 px padding that the page builds with the
// screen's properties and its scrolling page. `list` is what a click on a tab
// gives the keyboard (none: the keyboard stays where it was); reveal()
// scrolls the page so that a row of a list as tall as its rows shows.
Column {
    id: tab
    // The screen's scrolling page.
    required property Flickable page
    property Item list: null
    padding: 20

    function reveal(row: Item) {
        const top = row.mapToItem(tab.page.contentItem, 0, 0).y
        if (top < tab.page.contentY)
            tab.page.contentY = top
        else if (top + row.height > tab.page.contentY + tab.page.height)
            tab.page.contentY = top + row.height - tab.page.height
    }
}
