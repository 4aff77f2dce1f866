pragma ComponentBehavior: Bound

import QtQuick
import QtQuick.Controls as Controls
import QtQuick.Layouts
import Quenlark.Theme
import Quenlark.Controls as Shared
import Quenlark.Data

// The search screen: the header, the query row (Return searches), the scope
// tabs with the issue-state menu and the result count, and the hits or the
// empty state. Down from the field walks the hits; Up from the first hit goes
// back to the field.
Rectangle {
    id: root
    objectName: "search.root"
    color: Theme.surface1

    required property SearchViewModel viewModel
    readonly property var scopes: ["Code", "Issues", "Repos"]

    Component.onCompleted: input.forceActiveFocus()

    ColumnLayout {
        anchors.fill: parent
        spacing: 0

        // Header.
        Item {
            Layout.fillWidth: true
            Layout.preferredHeight: 48
            Text {
                anchors.left: parent.left
                anchors.leftMargin: 20
                anchors.verticalCenter: parent.verticalCenter
                text: "Search"
                color: Theme.textPrimary
                font.pixelSize: 15
                font.bold: true
            }
            Rectangle {
                anchors.left: parent.left
                anchors.right: parent.right
                anchors.bottom: parent.bottom
                height: 1
                color: Theme.border
            }
        }

        // Query row.
        Rectangle {
            Layout.fillWidth: true
            Layout.leftMargin: 20
            Layout.rightMargin: 20
            Layout.topMargin: 12
            Layout.bottomMargin: 12
            Layout.preferredHeight: 40
            color: Theme.inputBackground
            border.width: input.activeFocus ? 1 : 0
            border.color: Qt.rgba(76 / 255, 141 / 255, 1, 0.5)
            RowLayout {
                anchors.fill: parent
                anchors.leftMargin: 16
                anchors.rightMargin: 16
                spacing: 8
                SymbolIcon {
                    Layout.preferredWidth: 12
                    Layout.preferredHeight: 12
                    name: "magnifyingglass"
                    color: Theme.textTertiary
                }
                TextInput {
                    id: input
                    objectName: "search.input"
                    Layout.fillWidth: true
                    text: root.viewModel.query
                    onTextEdited: root.viewModel.query = text
                    color: Theme.textPrimary
                    selectionColor: Qt.rgba(76 / 255, 141 / 255, 1, 0.35)
                    selectByMouse: true
                    clip: true
                    font.pixelSize: 13
                    Keys.onReturnPressed: root.viewModel.submit()
                    Keys.onEnterPressed: root.viewModel.submit()
                    Keys.onDownPressed: if (hits.count > 0) { hits.currentIndex = 0; hits.forceActiveFocus() }
                    Text {
                        anchors.fill: parent
                        visible: input.text === ""
                        text: "Search..."
                        color: Theme.textTertiary
                        font.pixelSize: 13
                    }
                }
                Item {
                    Layout.preferredWidth: 14
                    Layout.preferredHeight: 14
                    visible: root.viewModel.isSearching
                    Controls.BusyIndicator {
                        objectName: "search.progress"
                        anchors.centerIn: parent
                        width: 28
                        height: 28
                        scale: 0.5
                        running: parent.visible
                    }
                }
            }
        }

        // Scope bar.
        Item {
            Layout.fillWidth: true
            Layout.preferredHeight: scopeRow.implicitHeight + 1
            RowLayout {
                id: scopeRow
                anchors.left: parent.left
                anchors.right: parent.right
                anchors.leftMargin: 12
                anchors.rightMargin: 12
                spacing: 0
                Repeater {
                    model: root.scopes
                    delegate: Controls.AbstractButton {
                        id: scopeTab
                        required property string modelData
                        readonly property bool active: root.viewModel.tab === modelData
                        objectName: "search.tab." + modelData
                        focusPolicy: Qt.TabFocus
                        hoverEnabled: true
                        leftPadding: 16
                        rightPadding: 16
                        topPadding: 10
                        bottomPadding: 10
                        onClicked: root.viewModel.selectScopeTitled(modelData)
                        Keys.onReturnPressed: clicked()
                        contentItem: Text {
                            text: scopeTab.modelData
                            color: scopeTab.active ? Theme.accent : Theme.textSecondary
                            font.pixelSize: 12
                            font.weight: scopeTab.active ? Font.DemiBold : Font.Normal
                        }
                        background: Item {
                            Rectangle {
                                anchors.fill: parent
                                color: "transparent"
                                border.width: scopeTab.visualFocus ? 1 : 0
                                border.color: Theme.accent
                            }
                            Rectangle {
                                anchors.left: parent.left
                                anchors.right: parent.right
                                anchors.bottom: parent.bottom
                                height: 2
                                visible: scopeTab.active
                                color: Theme.accent
                            }
                        }
                    }
                }
                Controls.AbstractButton {
                    id: stateMenuButton
                    objectName: "search.issueState"
                    Layout.leftMargin: 8
                    visible: root.viewModel.tab === "Issues"
                    focusPolicy: Qt.TabFocus
                    implicitHeight: 24
                    implicitWidth: stateRow.implicitWidth + 16
                    onClicked: stateMenu.open()
                    Keys.onReturnPressed: clicked()
                    background: Rectangle {
                        radius: 4
                        color: Theme.pillFill
                        border.width: 1
                        border.color: stateMenuButton.visualFocus ? Theme.accent : Theme.pillBorder
                    }
                    contentItem: Item { // qmllint disable deferred-property-id
                        Row {
                            id: stateRow
                            anchors.centerIn: parent
                            spacing: 4
                            Text {
                                anchors.verticalCenter: parent.verticalCenter
                                text: root.viewModel.issueStateLabel
                                color: Theme.textSecondary
                                font.pixelSize: 11
                            }
                            SymbolIcon {
                                anchors.verticalCenter: parent.verticalCenter
                                width: 8
                                height: 8
                                name: "chevron.down"
                                color: Theme.textSecondary
                            }
                        }
                    }
                    Controls.Menu {
                        id: stateMenu
                        y: stateMenuButton.height
                        Controls.MenuItem { text: "All"; onTriggered: root.viewModel.chooseIssueState("") }
                        Controls.MenuItem { text: "Open"; onTriggered: root.viewModel.chooseIssueState("open") }
                        Controls.MenuItem { text: "Closed"; onTriggered: root.viewModel.chooseIssueState("closed") }
                    }
                }
                Item { Layout.fillWidth: true }
                Text {
                    objectName: "search.count"
                    Layout.rightMargin: 8
                    text: root.viewModel.countText
                    color: Theme.textTertiary
                    font.pixelSize: 11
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

        // Results.
        Item {
            Layout.fillWidth: true
            Layout.fillHeight: true

            ListView {
                id: hits
                objectName: "search.results"
                anchors.fill: parent
                anchors.leftMargin: 20
                anchors.rightMargin: 20
                anchors.topMargin: 8
                visible: root.viewModel.resultsState === "hits"
                clip: true
                activeFocusOnTab: true
                boundsBehavior: Flickable.StopAtBounds
                keyNavigationEnabled: false
                // F5 is the results' refresh action: the search runs again;
                // Up on the first hit goes back to the field, the other moves
                // are every list's.
                Keys.onPressed: event => {
                    if (event.key === Qt.Key_F5) {
                        root.viewModel.submit()
                        event.accepted = true
                        return
                    }
                    const row = root.viewModel.resultRowForKey(currentIndex, event.key, event.modifiers)
                    if (row === undefined)
                        return
                    event.accepted = true
                    if (event.key === Qt.Key_Up && currentIndex <= 0) {
                        input.forceActiveFocus()
                        return
                    }
                    currentIndex = row
                    if (currentIndex >= 0)
                        positionViewAtIndex(currentIndex, ListView.Contain)
                }
                model: root.viewModel.results
                highlightFollowsCurrentItem: false
                Controls.ScrollBar.vertical: Controls.ScrollBar { policy: Controls.ScrollBar.AlwaysOn }

                delegate: Rectangle {
                    id: hitRow
                    required property var modelData
                    required property int index
                    objectName: modelData.objectName
                    width: ListView.view.width
                    implicitHeight: hitColumn.implicitHeight + 21
                    color: "transparent"
                    // The keyboard's hit shows as a hovered one.
                    Shared.RowHover {
                        cornerRadius: 0
                        highlighted: hits.activeFocus && hits.currentIndex === hitRow.index
                    }
                    border.width: hits.activeFocus && hits.currentIndex === index ? 1 : 0
                    border.color: Qt.rgba(76 / 255, 141 / 255, 1, 0.4)
                    ColumnLayout {
                        id: hitColumn
                        anchors.left: parent.left
                        anchors.right: parent.right
                        anchors.verticalCenter: parent.verticalCenter
                        anchors.leftMargin: 16
                        anchors.rightMargin: 16
                        spacing: 4
                        RowLayout {
                            Layout.fillWidth: true
                            Text {
                                Layout.fillWidth: true
                                text: hitRow.modelData.title
                                textFormat: Text.PlainText
                                elide: Text.ElideRight
                                color: Theme.textPrimary
                                font.pixelSize: 12
                                font.weight: Font.Medium
                            }
                            Text {
                                visible: hitRow.modelData.lineText !== ""
                                text: hitRow.modelData.lineText
                                color: Theme.textTertiary
                                font.family: Theme.monospaceFamily
                                font.pixelSize: 10
                            }
                        }
                        Text {
                            Layout.fillWidth: true
                            visible: hitRow.modelData.hasPath
                            text: hitRow.modelData.filePath
                            textFormat: Text.PlainText
                            elide: Text.ElideRight
                            color: Theme.accent
                            font.family: Theme.monospaceFamily
                            font.pixelSize: 10
                        }
                        Rectangle {
                            Layout.fillWidth: true
                            visible: hitRow.modelData.hasSnippet
                            implicitHeight: snippetText.implicitHeight + 16
                            radius: 6
                            color: Theme.base
                            Text {
                                id: snippetText
                                anchors.fill: parent
                                anchors.margins: 8
                                text: hitRow.modelData.snippet
                                textFormat: Text.PlainText
                                maximumLineCount: 3
                                elide: Text.ElideRight
                                wrapMode: Text.NoWrap
                                color: Theme.textSecondary
                                font.family: Theme.monospaceFamily
                                font.pixelSize: 11
                            }
                        }
                        Text {
                            Layout.fillWidth: true
                            visible: hitRow.modelData.hasDescription
                            text: hitRow.modelData.description
                            textFormat: Text.PlainText
                            wrapMode: Text.Wrap
                            maximumLineCount: 2
                            elide: Text.ElideRight
                            color: Theme.textTertiary
                            font.pixelSize: 11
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
            }

            DataStateView {
                objectName: "search.emptyState"
                anchors.horizontalCenter: parent.horizontalCenter
                y: Math.max(0, (Math.max(200, parent.height) - height) / 2)
                visible: root.viewModel.resultsState !== "hits"
                symbol: root.viewModel.resultsState === "error" ? "exclamationmark.triangle" : "magnifyingglass"
                symbolSize: 28
                symbolColor: root.viewModel.resultsState === "error" ? Theme.danger : Theme.textTertiary
                message: root.viewModel.resultsState === "error" ? root.viewModel.error : root.viewModel.emptyMessage
                messageColor: root.viewModel.resultsState === "error" ? Theme.danger : Theme.textTertiary
                messageSize: 13
            }
        }
    }
}
