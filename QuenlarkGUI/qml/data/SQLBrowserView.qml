pragma ComponentBehavior: Bound

import QtQuick
import Quenlark.Controls as Shared
import QtQuick.Controls as Controls
import QtQuick.Layouts
import Quenlark.Theme
import Quenlark.Data
import Quenlark.Controls as Shared

// The SQL browser: the header with its spinner, table count and refresh; the
// tables pane; and the query, schema and results cards. The result grid is a
// TableView that builds only the cells in view, so the engine's 10 000-row
// cap scrolls as smoothly as a handful of rows. Up and Down walk the tables,
// Return goes to the query editor, Ctrl+Return runs the query.
Rectangle {
    id: root
    objectName: "sql.root"
    color: Theme.surface1

    required property SQLBrowserViewModel viewModel

    Component.onCompleted: {
        viewModel.appear()
        tableList.forceActiveFocus()
    }
    Component.onDestruction: viewModel.disappear()

    Shortcut {
        sequences: ["Ctrl+Return", "Ctrl+Enter"]
        enabled: root.viewModel.canRun
        onActivated: root.viewModel.runQuery()
    }

    component Card: Rectangle {
        id: card
        default property alias content: cardColumn.data
        property int spacing: 10
        Layout.fillWidth: true
        implicitHeight: cardColumn.implicitHeight + 28
        radius: 10
        color: Qt.rgba(26 / 255, 32 / 255, 48 / 255, 0.45)
        border.color: Theme.border
        border.width: 1
        ColumnLayout {
            id: cardColumn
            anchors.fill: parent
            anchors.margins: 14
            spacing: card.spacing
        }
    }
    component CardTitle: Text {
        color: Theme.textSecondary
        font.pixelSize: 12
        font.weight: Font.DemiBold
    }
    component Note: Text {
        Layout.fillWidth: true
        color: Theme.textTertiary
        font.pixelSize: 11
        wrapMode: Text.Wrap
        textFormat: Text.PlainText
    }
    component Badge: Rectangle {
        property string label
        property color tint
        implicitWidth: badgeText.implicitWidth + 12
        implicitHeight: badgeText.implicitHeight + 4
        radius: 4
        color: Qt.rgba(tint.r, tint.g, tint.b, 0.15)
        Text {
            id: badgeText
            anchors.centerIn: parent
            text: parent.label
            color: parent.tint
            font.family: Theme.monospaceFamily
            font.pixelSize: 9
            font.bold: true
        }
    }

    ColumnLayout {
        anchors.fill: parent
        spacing: 0

        // Header.
        Item {
            Layout.fillWidth: true
            Layout.preferredHeight: 48
            RowLayout {
                anchors.fill: parent
                anchors.leftMargin: 20
                anchors.rightMargin: 20
                spacing: 10
                Text {
                    text: "SQL Browser"
                    color: Theme.textPrimary
                    font.pixelSize: 15
                    font.bold: true
                }
                Item {
                    Layout.preferredWidth: 16
                    Layout.preferredHeight: 16
                    visible: root.viewModel.isLoadingTables
                    Controls.BusyIndicator {
                        objectName: "sql.loading"
                        anchors.centerIn: parent
                        width: 32
                        height: 32
                        scale: 0.5
                        running: parent.visible
                    }
                }
                Item { Layout.fillWidth: true }
                Text {
                    objectName: "sql.count"
                    text: root.viewModel.countText
                    color: Theme.textTertiary
                    font.pixelSize: 11
                }
                Shared.SymbolButton {
                    side: 20
                    size: 12
                    tint: Theme.textSecondary
                    hoverTint: Theme.textPrimary
                    objectName: "sql.refreshButton"
                    symbol: "arrow.clockwise"
                    toolTip: "Refresh tables"
                    Controls.ToolTip.delay: 500
                    onClicked: root.viewModel.refresh()
                }
            }
            Rectangle {
                anchors.left: parent.left
                anchors.right: parent.right
                anchors.bottom: parent.bottom
                height: 1
                color: Theme.border
            }
        }

        RowLayout {
            Layout.fillWidth: true
            Layout.fillHeight: true
            spacing: 0

            // Tables pane.
            Rectangle {
                Layout.preferredWidth: 300
                Layout.fillHeight: true
                color: Qt.rgba(12 / 255, 14 / 255, 22 / 255, 0.35)
                ColumnLayout {
                    anchors.fill: parent
                    spacing: 0
                    Text {
                        Layout.leftMargin: 14
                        Layout.topMargin: 10
                        Layout.bottomMargin: 8
                        text: "Tables"
                        color: Theme.textSecondary
                        font.pixelSize: 12
                        font.weight: Font.DemiBold
                    }
                    DataStateView {
                        objectName: "sql.paneState"
                        Layout.fillWidth: true
                        Layout.preferredHeight: 160
                        Layout.leftMargin: 12
                        Layout.rightMargin: 12
                        visible: root.viewModel.paneState !== "list"
                        symbolSize: 20
                        messageSize: 11
                        symbol: root.viewModel.paneState === "error" ? "exclamationmark.triangle"
                              : root.viewModel.paneState === "loading" ? "hourglass" : "tablecells"
                        symbolColor: root.viewModel.paneState === "error" ? Theme.warning : Theme.textTertiary
                        message: root.viewModel.paneState === "error" ? root.viewModel.tablesError
                               : root.viewModel.paneState === "loading" ? "Loading tables…" : "No tables found."
                    }
                    Item {
                        Layout.fillWidth: true
                        Layout.fillHeight: true
                        visible: root.viewModel.paneState === "empty" || root.viewModel.paneState === "error"
                                 || root.viewModel.paneState === "loading"
                    }
                    ListView {
                        id: tableList
                        objectName: "sql.tables"
                        Layout.fillWidth: true
                        Layout.fillHeight: true
                        visible: root.viewModel.paneState === "list"
                        leftMargin: 8
                        rightMargin: 8
                        bottomMargin: 10
                        spacing: 4
                        clip: true
                        focus: true
                        activeFocusOnTab: true
                        boundsBehavior: Flickable.StopAtBounds
                        keyNavigationEnabled: false
                        // F5 is the list's refresh action: the tables load
                        // again; the moves are every list's.
                        Keys.onPressed: event => {
                            if (event.key === Qt.Key_F5) {
                                root.viewModel.refresh()
                                event.accepted = true
                            } else if (root.viewModel.moveSelection(event.key, event.modifiers)) {
                                if (root.viewModel.selectedIndex >= 0)
                                    positionViewAtIndex(root.viewModel.selectedIndex, ListView.Contain)
                                event.accepted = true
                            }
                        }
                        model: root.viewModel.tables
                        currentIndex: root.viewModel.selectedIndex
                        highlightFollowsCurrentItem: false
                        Controls.ScrollBar.vertical: Controls.ScrollBar { policy: Controls.ScrollBar.AlwaysOn }
                        Keys.onReturnPressed: queryEditor.forceActiveFocus()
                        Keys.onEnterPressed: queryEditor.forceActiveFocus()

                        delegate: Controls.AbstractButton {
                            id: tableRow
                            required property var modelData
                            required property int index
                            width: ListView.view.width - 16
                            implicitHeight: rowColumn.implicitHeight + 16
                            objectName: modelData.objectName
                            focusPolicy: Qt.NoFocus
                            hoverEnabled: true
                            onClicked: {
                                root.viewModel.selectTableAt(index)
                                tableList.forceActiveFocus()
                            }
                            background: Shared.SidebarRowBackground {
                                cornerRadius: 8
                                isSelected: tableRow.modelData.selected
                                border.width: tableRow.modelData.selected && tableList.activeFocus ? 1 : 0
                                border.color: Qt.rgba(76 / 255, 141 / 255, 1, 0.5)
                            }
                            contentItem: Item { // qmllint disable deferred-property-id
                                ColumnLayout {
                                    id: rowColumn
                                    anchors.left: parent.left
                                    anchors.right: parent.right
                                    anchors.leftMargin: 10
                                    anchors.rightMargin: 10
                                    anchors.verticalCenter: parent.verticalCenter
                                    spacing: 4
                                    Text {
                                        Layout.fillWidth: true
                                        text: tableRow.modelData.name
                                        textFormat: Text.PlainText
                                        elide: Text.ElideRight
                                        color: tableRow.modelData.selected ? Theme.accent : Theme.textPrimary
                                        font.family: Theme.monospaceFamily
                                        font.pixelSize: 12
                                        font.weight: tableRow.modelData.selected ? Font.DemiBold : Font.Normal
                                    }
                                    Row {
                                        spacing: 6
                                        Text {
                                            text: tableRow.modelData.type
                                            textFormat: Text.PlainText
                                            color: Theme.textTertiary
                                            font.pixelSize: 10
                                        }
                                        Text { text: "•"; color: Theme.textTertiary; font.pixelSize: 10 }
                                        Text {
                                            text: tableRow.modelData.rowsText
                                            color: Theme.textTertiary
                                            font.family: Theme.monospaceFamily
                                            font.pixelSize: 10
                                        }
                                    }
                                }
                            }
                        }
                    }
                }
            }
            Rectangle {
                Layout.preferredWidth: 1
                Layout.fillHeight: true
                color: Theme.border
            }

            // Detail column.
            Flickable {
                id: detail
                objectName: "sql.detail"
                Layout.fillWidth: true
                Layout.fillHeight: true
                clip: true
                contentWidth: width
                contentHeight: detailColumn.implicitHeight + 32
                boundsBehavior: Flickable.StopAtBounds
                Controls.ScrollBar.vertical: Controls.ScrollBar { policy: Controls.ScrollBar.AlwaysOn }

                ColumnLayout {
                    id: detailColumn
                    x: 16
                    y: 16
                    width: detail.width - 32
                    spacing: 16

                    // Query card.
                    Card {
                        spacing: 8
                        RowLayout {
                            Layout.fillWidth: true
                            CardTitle { text: "Query" }
                            Item { Layout.fillWidth: true }
                            Shared.FilledButton {
                                objectName: "sql.runButton"
                                title: root.viewModel.isExecuting ? "Running…" : "Run Query"
                                busy: root.viewModel.isExecuting
                                fill: Qt.rgba(76 / 255, 141 / 255, 1, 0.25)
                                enabled: root.viewModel.canRun
                                onClicked: root.viewModel.runQuery()
                            }
                        }
                        Rectangle {
                            Layout.fillWidth: true
                            Layout.preferredHeight: Math.max(120, queryEditor.implicitHeight + 16)
                            color: Theme.surface2
                            radius: 8
                            border.color: queryEditor.activeFocus ? Qt.rgba(76 / 255, 141 / 255, 1, 0.5) : Theme.border
                            border.width: 1
                            Controls.TextArea {
                                id: queryEditor
                                objectName: "sql.queryEditor"
                                anchors.fill: parent
                                anchors.margins: 8
                                padding: 0
                                text: root.viewModel.queryText
                                onTextChanged: if (text !== root.viewModel.queryText) root.viewModel.queryText = text
                                color: Theme.textPrimary
                                selectionColor: Qt.rgba(76 / 255, 141 / 255, 1, 0.35)
                                font.family: Theme.monospaceFamily
                                font.pixelSize: 12
                                wrapMode: TextEdit.Wrap
                                textFormat: TextEdit.PlainText
                                background: null
                                Keys.onEscapePressed: tableList.forceActiveFocus()
                            }
                        }
                        Text {
                            text: "Read-only SQLite fallback supports SELECT, PRAGMA, and EXPLAIN when HTTP is unavailable."
                            color: Theme.textTertiary
                            font.pixelSize: 10
                        }
                    }

                    // Schema card.
                    Card {
                        objectName: "sql.schemaCard"
                        RowLayout {
                            Layout.fillWidth: true
                            CardTitle { text: "Schema" }
                            Item { Layout.fillWidth: true }
                            Text {
                                text: root.viewModel.selectedTableTitle
                                textFormat: Text.PlainText
                                color: Theme.textTertiary
                                font.family: Theme.monospaceFamily
                                font.pixelSize: 11
                                font.weight: Font.Medium
                            }
                        }
                        RowLayout {
                            visible: root.viewModel.schemaState === "loading"
                            spacing: 8
                            Controls.BusyIndicator { Layout.preferredWidth: 16; Layout.preferredHeight: 16; running: parent.visible }
                            Text { text: "Loading schema…"; color: Theme.textTertiary; font.pixelSize: 11 }
                        }
                        Note {
                            visible: root.viewModel.schemaState === "error"
                            text: root.viewModel.schemaError
                            color: Theme.warning
                        }
                        Note {
                            visible: root.viewModel.schemaState === "none"
                            text: "Select a table to inspect its schema."
                        }
                        Column {
                            objectName: "sql.schemaColumns"
                            Layout.fillWidth: true
                            visible: root.viewModel.schemaState === "columns"
                            Repeater {
                                model: root.viewModel.schemaColumns
                                delegate: Column {
                                    id: schemaColumn
                                    required property var modelData
                                    width: parent.width
                                    RowLayout {
                                        width: parent.width
                                        height: implicitHeight + 12
                                        spacing: 8
                                        Text {
                                            Layout.preferredWidth: 180
                                            text: schemaColumn.modelData.name
                                            textFormat: Text.PlainText
                                            elide: Text.ElideRight
                                            color: Theme.textPrimary
                                            font.family: Theme.monospaceFamily
                                            font.pixelSize: 11
                                            font.weight: Font.Medium
                                        }
                                        Text {
                                            Layout.preferredWidth: 120
                                            text: schemaColumn.modelData.type
                                            textFormat: Text.PlainText
                                            elide: Text.ElideRight
                                            color: Theme.textTertiary
                                            font.family: Theme.monospaceFamily
                                            font.pixelSize: 11
                                        }
                                        Badge { visible: schemaColumn.modelData.primaryKey; label: "PK"; tint: Theme.accent }
                                        Badge { visible: schemaColumn.modelData.notNull; label: "NOT NULL"; tint: Theme.warning }
                                        Text {
                                            Layout.maximumWidth: 240
                                            visible: schemaColumn.modelData.defaultText !== ""
                                            text: schemaColumn.modelData.defaultText
                                            textFormat: Text.PlainText
                                            elide: Text.ElideRight
                                            color: Theme.textTertiary
                                            font.family: Theme.monospaceFamily
                                            font.pixelSize: 10
                                        }
                                        Item { Layout.fillWidth: true }
                                    }
                                    Rectangle { width: parent.width; height: 1; color: Theme.border }
                                }
                            }
                        }
                    }

                    // Results card.
                    Card {
                        objectName: "sql.resultsCard"
                        CardTitle { text: "Results" }
                        Note {
                            objectName: "sql.queryError"
                            visible: root.viewModel.resultState === "error"
                            text: root.viewModel.queryError
                            color: Theme.warning
                        }
                        RowLayout {
                            visible: root.viewModel.resultState === "executing"
                            spacing: 8
                            Controls.BusyIndicator { Layout.preferredWidth: 16; Layout.preferredHeight: 16; running: parent.visible }
                            Text { text: "Executing query…"; color: Theme.textTertiary; font.pixelSize: 11 }
                        }
                        Note {
                            visible: root.viewModel.resultState === "noColumns"
                            text: "Query executed (no rows returned)."
                        }
                        Note {
                            objectName: "sql.noResults"
                            visible: root.viewModel.resultState === "none"
                            text: "No results yet. Run a query to see output."
                        }
                        SQLResultGrid {
                            objectName: "sql.grid"
                            Layout.fillWidth: true
                            Layout.preferredHeight: Math.max(120, Math.min(contentHeightHint, detail.height - 120))
                            visible: root.viewModel.resultState === "grid"
                            columns: root.viewModel.resultColumns
                            rowCount: root.viewModel.resultRowCount
                            tableModel: root.viewModel.resultModel
                        }
                        Text {
                            objectName: "sql.resultCount"
                            visible: root.viewModel.resultState === "grid"
                            text: root.viewModel.resultCountText
                            color: root.viewModel.resultTruncated ? Theme.warning : Theme.textTertiary
                            font.pixelSize: 10
                        }
                    }
                }
            }
        }
    }
}
