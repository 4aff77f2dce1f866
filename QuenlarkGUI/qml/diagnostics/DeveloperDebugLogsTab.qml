pragma ComponentBehavior: Bound

import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Quenlark.Theme
import Quenlark.Diagnostics
import Quenlark.Controls as Shared

// The Logs tab: the log file's rows, level and text filters and the way to
// the full viewer, then the newest entries (oldest first), following new ones.
ColumnLayout {
    id: root
    required property DeveloperDebugPanelModel panel
    spacing: 0

    ColumnLayout {
        Layout.fillWidth: true
        Layout.margins: 12
        spacing: 10
        DeveloperDebugRows {
            objectName: "developerDebug.logs.rows"
            Layout.fillWidth: true
            rows: root.panel.logRows
        }
        RowLayout {
            Layout.fillWidth: true
            spacing: 8
            DebugLevelPicker {
                objectName: "developerDebug.logs.levelFilter"
                Layout.preferredWidth: 110
                value: root.panel.logLevelFilter
                onPicked: (level) => root.panel.logLevelFilter = level
            }
            DebugSearchField {
                objectName: "developerDebug.logs.search"
                Layout.fillWidth: true
                placeholderText: "Search logs"
                text: root.panel.logSearchText
                onTextEdited: root.panel.logSearchText = text
            }
            Shared.IconButton {
                flat: true
                side: 26
                symbolSize: 14
                objectName: "developerDebug.logs.openFull"
                symbol: "arrow.up.right.square"
                helpText: "Open full log viewer"
                fill: Theme.rowHover
                borderColor: Theme.border
                onClicked: root.panel.openFullLogViewer()
            }
        }
    }
    Rectangle { Layout.fillWidth: true; Layout.preferredHeight: 1; color: Theme.border }

    ListView {
        id: list
        objectName: "developerDebug.logs.list"
        Layout.fillWidth: true
        Layout.fillHeight: true
        visible: count > 0
        clip: true
        spacing: 6
        topMargin: 10
        bottomMargin: 10
        leftMargin: 10
        rightMargin: 10
        model: root.panel.logEntries
        ScrollBar.vertical: ScrollBar { policy: ScrollBar.AsNeeded }
        delegate: DeveloperLogEntryRow {
            required property var model
            width: list.width - 20
            time: model.time
            level: model.level
            category: model.category
            message: model.message
            metadata: model.metadata
        }
        // New entries in the file: show the newest (not when the tab first shows).
        Connections {
            target: root.panel
            function onLogEntryCountChanged() { Qt.callLater(list.positionViewAtEnd) } // qmllint disable type
        }
    }
    Column {
        Layout.fillWidth: true
        Layout.fillHeight: true
        visible: list.count === 0
        spacing: 10
        topPadding: Math.max(0, (height - 60) / 2)
        SymbolIcon {
            anchors.horizontalCenter: parent.horizontalCenter
            width: 24
            height: 24
            name: "doc.text.magnifyingglass"
            color: Theme.textTertiary
        }
        Text {
            objectName: "developerDebug.logs.empty"
            anchors.horizontalCenter: parent.horizontalCenter
            text: root.panel.logsEmptyText
            color: Theme.textTertiary
            font.pixelSize: 12
        }
    }
}
