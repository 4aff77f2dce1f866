pragma ComponentBehavior: Bound

import QtQuick
import QtQuick.Controls as Controls
import QtQuick.Layouts
import Quenlark.Theme
import Quenlark.Data
import Quenlark.Controls as Shared

// The scores screen: the header with the run picker, spinner and refresh; the
// Summary, Metrics and Recent tabs (the dashboard's tab buttons); and the
// content: the error state with Retry, "No runs available", or the tab's
// scrolling column. Left and Right (or Ctrl+Tab) change tabs; Up, Down, Page
// Up, Page Down, Home and End walk the runs of the picker.
Rectangle {
    id: root
    objectName: "scores.root"
    color: Theme.surface1

    required property ScoresViewModel viewModel
    readonly property var tabs: ["Summary", "Metrics", "Recent"]

    Component.onCompleted: {
        viewModel.appear()
        root.forceActiveFocus()
    }
    Component.onDestruction: viewModel.disappear()

    function stepTab(step) {
        const i = tabs.indexOf(viewModel.tab)
        viewModel.tab = tabs[(i + step + tabs.length) % tabs.length]
    }
    focus: true
    Keys.onLeftPressed: stepTab(-1)
    Keys.onRightPressed: stepTab(1)
    // F5 is the screen's refresh action: runs, scores and metrics load again;
    // the picker's runs move as every list.
    Keys.onPressed: event => {
        if (event.key === Qt.Key_F5) {
            viewModel.refresh()
            event.accepted = true
        } else if (viewModel.moveRunSelection(event.key, event.modifiers)) {
            event.accepted = true
        }
    }

    Component {
        id: scorerHover
        Shared.CardHover {}
    }

    component Card: Rectangle {
        id: card
        default property alias content: cardColumn.data
        property int spacing: 10
        property int padding: 14
        Layout.fillWidth: true
        implicitHeight: cardColumn.implicitHeight + 2 * padding
        radius: 8
        color: Theme.surface2
        border.color: Theme.border
        border.width: 1
        ColumnLayout {
            id: cardColumn
            anchors.fill: parent
            anchors.margins: card.padding
            spacing: card.spacing
        }
    }
    component EmptyState: Item {
        property string message
        objectName: "scores.emptyState"
        Layout.fillWidth: true
        implicitHeight: 200
        DataStateView {
            anchors.centerIn: parent
            symbol: "chart.bar"
            message: parent.message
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
                spacing: 8
                Text {
                    text: "Scores"
                    color: Theme.textPrimary
                    font.pixelSize: 15
                    font.bold: true
                }
                Item { Layout.fillWidth: true }
                Controls.AbstractButton {
                    id: picker
                    objectName: "scores.runPicker"
                    enabled: root.viewModel.runPickerEnabled
                    focusPolicy: Qt.TabFocus
                    implicitHeight: 28
                    implicitWidth: Math.min(220, pickerRow.implicitWidth + 20)
                    opacity: enabled ? 1 : 0.5
                    onClicked: runMenu.open()
                    background: Rectangle {
                        radius: 6
                        color: Theme.inputBackground
                        border.width: 1
                        border.color: picker.visualFocus ? Theme.accent : Theme.border
                    }
                    contentItem: RowLayout { // qmllint disable deferred-property-id
                        id: pickerRow
                        spacing: 4
                        Text {
                            Layout.fillWidth: true
                            Layout.leftMargin: 10
                            text: root.viewModel.runPickerTitle
                            textFormat: Text.PlainText
                            elide: Text.ElideMiddle
                            color: Theme.textSecondary
                            font.pixelSize: 11
                        }
                        SymbolIcon {
                            Layout.rightMargin: 10
                            Layout.preferredWidth: 8
                            Layout.preferredHeight: 8
                            name: "chevron.down"
                            color: Theme.textSecondary
                        }
                    }
                    Controls.Menu {
                        id: runMenu
                        y: picker.height
                        Controls.MenuItem {
                            visible: root.viewModel.runItems.length === 0
                            height: visible ? implicitHeight : 0
                            enabled: false
                            text: "No runs available"
                        }
                        Repeater {
                            model: root.viewModel.runItems
                            delegate: Controls.MenuItem {
                                id: runItem
                                required property var modelData
                                objectName: "scores.run." + modelData.runId
                                text: modelData.text
                                checkable: true
                                checked: modelData.checked
                                onTriggered: root.viewModel.chooseRun(modelData.runId)
                                // Engine texts are plain text.
                                contentItem: Text {
                                    leftPadding: runItem.indicator ? runItem.indicator.width + 6 : 0
                                    text: runItem.text
                                    textFormat: Text.PlainText
                                    elide: Text.ElideRight
                                    verticalAlignment: Text.AlignVCenter
                                    color: runItem.palette.windowText
                                    font: runItem.font
                                }
                            }
                        }
                    }
                }
                Item {
                    Layout.preferredWidth: 16
                    Layout.preferredHeight: 16
                    visible: root.viewModel.isBusy
                    Controls.BusyIndicator {
                        objectName: "scores.loading"
                        anchors.centerIn: parent
                        width: 32
                        height: 32
                        scale: 0.5
                        running: parent.visible
                    }
                }
                Shared.SymbolButton {
                    side: 20
                    size: 12
                    tint: Theme.textSecondary
                    hoverTint: Theme.textPrimary
                    objectName: "scores.refreshButton"
                    symbol: "arrow.clockwise"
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

        // Tab bar.
        Item {
            Layout.fillWidth: true
            Layout.preferredHeight: tabRow.implicitHeight + 1
            Row {
                id: tabRow
                Repeater {
                    model: root.tabs
                    delegate: Shared.TabBarButton {
                        required property string modelData
                        objectName: "scores.tab." + modelData.toLowerCase()
                        label: modelData
                        isActive: root.viewModel.tab === modelData
                        onClicked: root.viewModel.tab = modelData
                    }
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

        // Content.
        Item {
            Layout.fillWidth: true
            Layout.fillHeight: true

            DataStateView {
                objectName: "scores.errorState"
                anchors.centerIn: parent
                visible: root.viewModel.content === "error"
                spacing: 12
                symbol: "exclamationmark.triangle"
                symbolSize: 28
                symbolColor: Theme.warning
                message: root.viewModel.error
                messageColor: Theme.textSecondary
                messageSize: 13
                actionTitle: "Retry"
                actionObjectName: "scores.retryButton"
                onActionTriggered: root.viewModel.refresh()
            }
            EmptyState {
                anchors.fill: parent
                visible: root.viewModel.content === "empty"
                message: "No runs available"
            }

            Flickable {
                id: tabScroll
                anchors.fill: parent
                visible: root.viewModel.content === "tab"
                clip: true
                contentWidth: width
                contentHeight: tabColumn.implicitHeight + 40
                boundsBehavior: Flickable.StopAtBounds
                Controls.ScrollBar.vertical: Controls.ScrollBar { policy: Controls.ScrollBar.AlwaysOn }

                ColumnLayout {
                    id: tabColumn
                    x: 20
                    y: 20
                    width: tabScroll.width - 40
                    // A new tab fades in over the 0.2 s of the switch.
                    readonly property string shownTab: root.viewModel.tab
                    onShownTabChanged: tabFade.restart()
                    NumberAnimation on opacity {
                        id: tabFade
                        from: 0
                        to: 1
                        duration: 200
                        easing.type: Easing.InOutQuad
                    }
                    spacing: root.viewModel.tab === "Summary" ? 16 : root.viewModel.tab === "Metrics" ? 14 : 0

                    // Summary.
                    Card {
                        objectName: "scores.summaryCard"
                        visible: root.viewModel.tab === "Summary"
                        Text {
                            text: root.viewModel.summaryTitle
                            color: Theme.textPrimary
                            font.pixelSize: 13
                            font.weight: Font.DemiBold
                        }
                        GridLayout {
                            Layout.fillWidth: true
                            columns: Math.max(1, Math.floor((width + 10) / 150))
                            columnSpacing: 10
                            rowSpacing: 10
                            Repeater {
                                model: root.viewModel.summaryCells
                                delegate: ColumnLayout {
                                    id: summaryCell
                                    required property var modelData
                                    objectName: "scores.cell." + modelData.label.replace(/ /g, "").replace(/\./g, "")
                                    Layout.fillWidth: true
                                    Layout.preferredWidth: 140
                                    spacing: 4
                                    Text { text: summaryCell.modelData.label; color: Theme.textTertiary; font.pixelSize: 10 }
                                    Text {
                                        Layout.fillWidth: true
                                        text: summaryCell.modelData.value
                                        color: Theme.textPrimary
                                        font.family: Theme.monospaceFamily
                                        font.pixelSize: 12
                                        font.weight: Font.DemiBold
                                        fontSizeMode: Text.HorizontalFit
                                        minimumPixelSize: 9
                                        elide: Text.ElideRight
                                    }
                                }
                            }
                        }
                        Text {
                            objectName: "scores.metricsNote"
                            Layout.fillWidth: true
                            visible: text !== ""
                            text: root.viewModel.metricsNote
                            textFormat: Text.PlainText
                            color: root.viewModel.metricsNoteIsError ? Theme.warning : Theme.textTertiary
                            font.pixelSize: 10
                            wrapMode: Text.Wrap
                            maximumLineCount: 2
                            elide: Text.ElideRight
                        }
                    }
                    EmptyState {
                        visible: root.viewModel.tab === "Summary" && root.viewModel.showScorerEmptyState
                        message: "No scorer data"
                    }
                    Text {
                        visible: root.viewModel.tab === "Summary" && !root.viewModel.showScorerEmptyState
                        text: "Per-scorer statistics"
                        color: Theme.textTertiary
                        font.pixelSize: 11
                        font.weight: Font.DemiBold
                    }
                    Repeater {
                        model: root.viewModel.tab === "Summary" ? root.viewModel.aggregateRows : []
                        delegate: Card {
                            id: scorerCard
                            required property var modelData
                            objectName: "scores.scorer." + modelData.scorerName
                            padding: 12
                            // The shared card hover draws the card's outline; it
                            // goes on the card itself, not into its column.
                            border.color: "transparent"
                            Component.onCompleted: scorerHover.createObject(scorerCard, { "cornerRadius": scorerCard.radius })
                            RowLayout {
                                Layout.fillWidth: true
                                Text {
                                    text: scorerCard.modelData.scorerName
                                    textFormat: Text.PlainText
                                    color: Theme.textPrimary
                                    font.pixelSize: 12
                                    font.weight: Font.DemiBold
                                }
                                Item { Layout.fillWidth: true }
                                Text {
                                    text: scorerCard.modelData.countText
                                    color: Theme.textTertiary
                                    font.family: Theme.monospaceFamily
                                    font.pixelSize: 10
                                }
                            }
                            RowLayout {
                                Layout.fillWidth: true
                                spacing: 10
                                Repeater {
                                    model: scorerCard.modelData.values
                                    delegate: ColumnLayout {
                                        id: scorerValue
                                        required property var modelData
                                        Layout.fillWidth: true
                                        Layout.preferredWidth: 1
                                        spacing: 2
                                        Text {
                                            Layout.fillWidth: true
                                            text: scorerValue.modelData.label
                                            color: Theme.textTertiary
                                            font.pixelSize: 9
                                            font.weight: Font.DemiBold
                                        }
                                        Text {
                                            text: scorerValue.modelData.text
                                            color: scorerValue.modelData.color
                                            font.family: Theme.monospaceFamily
                                            font.pixelSize: 12
                                            font.weight: Font.DemiBold
                                        }
                                    }
                                }
                            }
                        }
                    }

                    // Metrics.
                    Text {
                        objectName: "scores.metricsLoading"
                        visible: root.viewModel.tab === "Metrics" && root.viewModel.metricsLoading
                        text: "Loading metrics…"
                        color: Theme.textTertiary
                        font.pixelSize: 11
                    }
                    Rectangle {
                        objectName: "scores.metricsError"
                        Layout.fillWidth: true
                        visible: root.viewModel.tab === "Metrics" && root.viewModel.metricsError !== ""
                        implicitHeight: metricsErrorText.implicitHeight + 20
                        radius: 8
                        color: Theme.surface2
                        border.color: Theme.border
                        Text {
                            id: metricsErrorText
                            anchors.left: parent.left
                            anchors.right: parent.right
                            anchors.verticalCenter: parent.verticalCenter
                            anchors.leftMargin: 12
                            anchors.rightMargin: 12
                            text: "Error loading metrics: " + root.viewModel.metricsError
                            textFormat: Text.PlainText
                            wrapMode: Text.Wrap
                            color: Theme.warning
                            font.pixelSize: 11
                        }
                    }
                    Repeater {
                        model: root.viewModel.tab === "Metrics" ? root.viewModel.metricsCards : []
                        delegate: ScoresMetricsCard {
                            required property var modelData
                            Layout.fillWidth: true
                            card: modelData
                        }
                    }

                    // Recent.
                    EmptyState {
                        visible: root.viewModel.tab === "Recent" && root.viewModel.showRecentEmptyState
                        message: "No recent evaluations"
                    }
                    Repeater {
                        model: root.viewModel.tab === "Recent" ? root.viewModel.recentRows : []
                        delegate: Rectangle {
                            id: recentRow
                            required property var modelData
                            objectName: modelData.objectName
                            Layout.fillWidth: true
                            implicitHeight: recentContent.implicitHeight + 21
                            radius: 6
                            color: "transparent"
                            Shared.RowHover { cornerRadius: 6 }
                            RowLayout {
                                id: recentContent
                                anchors.left: parent.left
                                anchors.right: parent.right
                                anchors.verticalCenter: parent.verticalCenter
                                anchors.leftMargin: 16
                                anchors.rightMargin: 16
                                spacing: 12
                                Rectangle { width: 8; height: 8; radius: 4; color: recentRow.modelData.color }
                                ColumnLayout {
                                    Layout.fillWidth: true
                                    spacing: 2
                                    Text {
                                        text: recentRow.modelData.scorer
                                        textFormat: Text.PlainText
                                        color: Theme.textPrimary
                                        font.pixelSize: 12
                                        font.weight: Font.Medium
                                    }
                                    Text {
                                        Layout.fillWidth: true
                                        visible: recentRow.modelData.hasReason
                                        text: recentRow.modelData.reason
                                        textFormat: Text.PlainText
                                        wrapMode: Text.Wrap
                                        maximumLineCount: 2
                                        elide: Text.ElideRight
                                        color: Theme.textTertiary
                                        font.pixelSize: 10
                                    }
                                }
                                ColumnLayout {
                                    spacing: 2
                                    Text {
                                        Layout.alignment: Qt.AlignRight
                                        text: recentRow.modelData.score
                                        color: recentRow.modelData.color
                                        font.family: Theme.monospaceFamily
                                        font.pixelSize: 12
                                        font.bold: true
                                    }
                                    Text {
                                        Layout.alignment: Qt.AlignRight
                                        text: recentRow.modelData.time
                                        color: Theme.textTertiary
                                        font.pixelSize: 9
                                    }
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
                }
            }
        }
    }
}
