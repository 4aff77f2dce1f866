import QtQuick

// One list tab of a DashboardPage: its placeholder ({message, symbol}, from
// the screen's model), or the screen's list, laid after it, while there is no
// placeholder (`showsRows`).
DashboardPageTab {
    id: tab
    property var placeholder
    property string placeholderObjectName
    readonly property bool showsRows: placeholder === undefined
    spacing: 0

    EmptyState {
        objectName: tab.placeholderObjectName
        width: parent.width - 40
        visible: !tab.showsRows
        message: tab.placeholder ? tab.placeholder.message : ""
        symbol: tab.placeholder ? tab.placeholder.symbol : ""
    }
}
