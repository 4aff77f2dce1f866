import QtQuick
import Quenlark.Controls as Shared
import QtQuick.Controls
import QtQuick.Dialogs
import QtQuick.Layouts
import Quenlark.Theme
import Quenlark.Diagnostics

// The log viewer: the header with filters, search, auto refresh and the file
// actions; the statistics bar; the newest entries of app.log, oldest at the
// top, following new ones.
Rectangle {
    id: root
    objectName: "view.logs"
    required property LogViewerModel viewModel
    readonly property bool isLoading: viewModel.isLoading
    color: Theme.base

    Component.onCompleted: viewModel.appeared()
    Component.onDestruction: if (viewModel) viewModel.disappeared()

    ColumnLayout {
        anchors.fill: parent
        spacing: 0

        // Header.
        Rectangle {
            Layout.fillWidth: true
            Layout.preferredHeight: header.implicitHeight + 20
            color: Theme.surface1
            Rectangle { anchors.bottom: parent.bottom; width: parent.width; height: 1; color: Theme.border }
            // One row when wide; the filters go to a second row when the window is narrow
            // (the developer panel beside it, a small window).
            GridLayout {
                id: header
                readonly property bool narrow: root.width < 980
                anchors.fill: parent
                anchors.leftMargin: 16
                anchors.rightMargin: 16
                anchors.topMargin: 10
                anchors.bottomMargin: 10
                columns: 4
                columnSpacing: 12
                rowSpacing: 8
                Text {
                    Layout.row: 0
                    Layout.column: 0
                    text: "Logs"
                    color: Theme.textPrimary
                    font.pixelSize: 16
                    font.bold: true
                }
                Item { Layout.row: 0; Layout.column: 1; Layout.fillWidth: true }
                RowLayout {
                    Layout.row: header.narrow ? 1 : 0
                    Layout.column: header.narrow ? 0 : 2
                    Layout.columnSpan: header.narrow ? 4 : 1
                    Layout.fillWidth: header.narrow
                    spacing: 12
                    DebugLevelPicker {
                        objectName: "logs.levelFilter"
                        Layout.preferredWidth: 120
                        allTitle: "All Levels"
                        value: root.viewModel.levelFilter
                        onPicked: (level) => root.viewModel.levelFilter = level
                    }
                    ComboBox {
                        objectName: "logs.categoryFilter"
                        Layout.preferredWidth: 140
                        implicitHeight: 26
                        font.pixelSize: 12
                        Accessible.name: "Category"
                        textRole: "title"
                        valueRole: "category"
                        model: [
                            { title: "All Categories", category: "" },
                            { title: "Network", category: "network" },
                            { title: "Ui", category: "ui" },
                            { title: "Lifecycle", category: "lifecycle" },
                            { title: "Performance", category: "performance" },
                            { title: "Error", category: "error" },
                            { title: "Agent", category: "agent" },
                            { title: "Codex", category: "codex" },
                            { title: "Terminal", category: "terminal" },
                            { title: "State", category: "state" }
                        ]
                        currentIndex: Math.max(0, indexOfValue(root.viewModel.categoryFilter))
                        onActivated: root.viewModel.categoryFilter = currentValue
                    }
                    DebugSearchField {
                        objectName: "logs.searchField"
                        Layout.preferredWidth: 180
                        Layout.fillWidth: header.narrow
                        placeholderText: "Search..."
                        text: root.viewModel.searchText
                        onTextEdited: root.viewModel.searchText = text
                    }
                }
                RowLayout {
                    Layout.row: 0
                    Layout.column: 3
                    spacing: 12
                    Shared.ToggleSwitch {
                        objectName: "logs.autoRefresh"
                        small: true
                        text: "Auto"
                        font.pixelSize: 12
                        checked: root.viewModel.autoRefresh
                        onToggled: root.viewModel.autoRefresh = checked
                    }
                    Shared.IconButton {
                        flat: true
                        side: 26
                        symbolSize: 14
                        objectName: "logs.clearButton"
                        symbol: "trash"
                        helpText: "Clear logs"
                        onClicked: clearDialog.open()
                    }
                    Shared.IconButton {
                        flat: true
                        side: 26
                        symbolSize: 14
                        objectName: "logs.exportButton"
                        symbol: "square.and.arrow.up"
                        helpText: "Export logs"
                        onClicked: root.viewModel.exportLogs()
                    }
                    Shared.IconButton {
                        flat: true
                        side: 26
                        symbolSize: 14
                        objectName: "logs.revealButton"
                        symbol: "folder"
                        helpText: "Reveal log file"
                        onClicked: root.viewModel.revealLogFile()
                    }
                    Shared.IconButton {
                        flat: true
                        side: 26
                        symbolSize: 14
                        objectName: "logs.refreshButton"
                        symbol: "arrow.clockwise"
                        helpText: "Refresh"
                        onClicked: root.viewModel.refresh()
                    }
                }
            }
        }

        // Statistics bar.
        Rectangle {
            Layout.fillWidth: true
            Layout.preferredHeight: stats.implicitHeight + 12
            color: Theme.surface1
            clip: true
            Rectangle { anchors.bottom: parent.bottom; width: parent.width; height: 1; color: Theme.border }
            RowLayout {
                id: stats
                anchors.fill: parent
                anchors.leftMargin: 16
                anchors.rightMargin: 16
                spacing: 16
                Text {
                    objectName: "logs.countText"
                    text: root.viewModel.countText
                    color: Theme.textTertiary
                    font.pixelSize: 11
                }
                Text {
                    objectName: "logs.sizeText"
                    text: root.viewModel.sizeText
                    color: Theme.textTertiary
                    font.pixelSize: 11
                }
                Text {
                    objectName: "logs.pathText"
                    Layout.fillWidth: true
                    Layout.minimumWidth: 40
                    Layout.preferredWidth: Math.min(implicitWidth, 360)
                    Layout.maximumWidth: 360
                    visible: root.viewModel.logFilePath !== ""
                    text: root.viewModel.logFilePath
                    elide: Text.ElideMiddle
                    color: Theme.textTertiary
                    font.pixelSize: 11
                    HoverHandler { id: pathHover }
                    ToolTip.visible: pathHover.hovered
                    ToolTip.text: text
                }
                StatusDot {
                    objectName: "logs.errorCount"
                    visible: root.viewModel.errorCount > 0
                    tint: Theme.danger
                    text: root.viewModel.errorCount + " errors"
                }
                StatusDot {
                    objectName: "logs.warningCount"
                    visible: root.viewModel.warningCount > 0
                    tint: Theme.warning
                    text: root.viewModel.warningCount + " warnings"
                }
                Text {
                    objectName: "logs.categorySummary"
                    visible: root.viewModel.loadedCount > 0
                    text: root.viewModel.categorySummary
                    color: Theme.textTertiary
                    font.pixelSize: 11
                }
                StatusDot {
                    objectName: "logs.writerTrouble"
                    visible: root.viewModel.droppedWriteCount > 0
                    tint: Theme.danger
                    text: root.viewModel.droppedWriteCount + " dropped"
                    toolTipText: root.viewModel.hasLastWriteError ? root.viewModel.lastWriteError : "Log writer dropped entries"
                }
                Text {
                    objectName: "logs.writeError"
                    Layout.maximumWidth: 260
                    visible: root.viewModel.droppedWriteCount === 0 && root.viewModel.hasLastWriteError
                    text: root.viewModel.lastWriteError
                    textFormat: Text.PlainText
                    elide: Text.ElideMiddle
                    color: Theme.warning
                    font.pixelSize: 11
                    HoverHandler { id: errorHover }
                    ToolTip.visible: errorHover.hovered
                    ToolTip.text: text
                }
                Item { Layout.fillWidth: true }
            }
        }

        // The entries.
        Item {
            Layout.fillWidth: true
            Layout.fillHeight: true
            ListView {
                id: list
                objectName: "logs.list"
                anchors.fill: parent
                clip: true
                focus: true
                keyNavigationEnabled: true
                boundsBehavior: Flickable.StopAtBounds
                model: root.viewModel.entries
                ScrollBar.vertical: ScrollBar { policy: ScrollBar.AsNeeded }
                delegate: LogEntryRow {
                    required property var model
                    x: 12
                    width: ListView.view.width - 24
                    height: implicitHeight + 4
                    time: model.time
                    level: model.level
                    category: model.category
                    message: model.message
                    metadata: model.metadata
                }
                highlight: Rectangle { color: Theme.rowHover; radius: 4 }
                highlightMoveDuration: 0
                Connections {
                    target: root.viewModel
                    function onLoadedCountChanged() {
                        Qt.callLater(() => { // qmllint disable type
                            list.currentIndex = list.count - 1
                            list.positionViewAtEnd()
                        })
                    }
                }
            }
            Column {
                anchors.centerIn: parent
                visible: list.count === 0 && !root.viewModel.isLoading
                spacing: 12
                SymbolIcon {
                    anchors.horizontalCenter: parent.horizontalCenter
                    width: 32
                    height: 32
                    name: "doc.text.magnifyingglass"
                    color: Theme.textTertiary
                }
                Text {
                    objectName: "logs.emptyState"
                    anchors.horizontalCenter: parent.horizontalCenter
                    text: root.viewModel.emptyText
                    color: Theme.textTertiary
                    font.pixelSize: 14
                }
            }
        }
    }

    Dialog {
        id: clearDialog
        objectName: "logs.clearDialog"
        parent: Overlay.overlay
        anchors.centerIn: parent
        modal: true
        width: 420
        title: "Clear Logs"
        closePolicy: Popup.CloseOnEscape
        background: Rectangle { color: Theme.surface2; radius: 10; border.color: Theme.border }
        header: Label { text: clearDialog.title; color: Theme.textPrimary; font.pixelSize: 15; font.weight: Font.DemiBold; padding: 18; bottomPadding: 4 }
        contentItem: Label {
            text: "Clear all local log entries? This action cannot be undone."
            wrapMode: Text.Wrap
            color: Theme.textSecondary
            font.pixelSize: 13
        }
        footer: DialogButtonBox {
            Button {
                objectName: "logs.confirmClear"
                text: "Clear Logs"
                onClicked: {
                    clearDialog.close()
                    root.viewModel.clearLogs()
                }
            }
            Button {
                objectName: "logs.cancelClear"
                text: "Cancel"
                DialogButtonBox.buttonRole: DialogButtonBox.RejectRole // qmllint disable type
            }
        }
    }

    FileDialog {
        id: saveDialog
        fileMode: FileDialog.SaveFile
        nameFilters: ["Text files (*.log *.txt)"]
        onAccepted: root.viewModel.exportTo(selectedFile)
    }
    Connections {
        target: root.viewModel
        function onSaveFileRequested(suggestedName) {
            saveDialog.selectedFile = saveDialog.currentFolder + "/" + suggestedName
            saveDialog.open()
        }
    }
}
