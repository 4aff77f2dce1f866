import QtQuick
import QtQuick.Controls as Controls
import QtQuick.Layouts
import Quenlark.Theme
import Quenlark.Diff
import Quenlark.Hosted

// The selected landing: the Info, Diff and Checks tabs with the Review menu
// and the Land button, over the tab's content. The diff is one virtualised
// list of every section's title line and diff rows.
Rectangle {
    id: pane
    required property LandingsViewModel viewModel
    readonly property var landing: viewModel.selectedLanding

    objectName: "landings.detail"
    color: Theme.surface1

    Column {
        objectName: "landings.noSelection"
        anchors.centerIn: parent
        visible: !pane.viewModel.hasSelectedLanding
        spacing: 8
        SymbolIcon {
            anchors.horizontalCenter: parent.horizontalCenter
            width: 28
            height: 28
            name: "arrow.down.to.line"
            color: Theme.textTertiary
        }
        Text { text: "Select a landing"; color: Theme.textTertiary; font.pixelSize: 13 }
    }

    ColumnLayout {
        anchors.fill: parent
        visible: pane.viewModel.hasSelectedLanding
        spacing: 0

        // Tabs, Review and Land.
        Item {
            Layout.fillWidth: true
            Layout.preferredHeight: tabs.implicitHeight
            RowLayout {
                id: tabs
                anchors.left: parent.left
                anchors.right: parent.right
                spacing: 0
                Repeater {
                    model: ["Info", "Diff", "Checks"]
                    Controls.AbstractButton {
                        id: tab
                        required property string modelData
                        readonly property bool active: pane.viewModel.detailTab === modelData
                        objectName: "landings.tab." + modelData.toLowerCase()
                        implicitWidth: tabText.implicitWidth + 28
                        implicitHeight: tabText.implicitHeight + 16
                        focusPolicy: Qt.TabFocus
                        hoverEnabled: true
                        onClicked: pane.viewModel.chooseTab(modelData)
                        background: Item {
                            Rectangle {
                                visible: tab.active
                                anchors.bottom: parent.bottom
                                width: parent.width
                                height: 2
                                color: Theme.accent
                            }
                            Rectangle {
                                visible: tab.visualFocus
                                anchors.fill: parent
                                color: "transparent"
                                border.width: 1
                                border.color: Theme.accent
                            }
                        }
                        contentItem: Text { // qmllint disable deferred-property-id
                            id: tabText
                            text: tab.modelData
                            horizontalAlignment: Text.AlignHCenter
                            verticalAlignment: Text.AlignVCenter
                            color: tab.active ? Theme.accent : tab.hovered ? Theme.textPrimary : Theme.textSecondary
                            font.pixelSize: 12
                            font.weight: tab.active ? Font.DemiBold : Font.Normal
                        }
                    }
                }
                Item { Layout.fillWidth: true }
                MenuPill {
                    objectName: "landings.reviewMenu"
                    visible: pane.landing.showReview === true
                    label: "Review"
                    symbol: "text.bubble"
                    tint: Theme.success
                    fill: Qt.rgba(52 / 255, 211 / 255, 153 / 255, 0.12)
                    pillHeight: 26
                    horizontalInset: 8
                    weight: Font.Medium
                    Controls.MenuItem {
                        objectName: "landings.review.approve"
                        text: "Approve"
                        onTriggered: pane.viewModel.chooseReview("approve")
                    }
                    Controls.MenuItem {
                        objectName: "landings.review.requestChanges"
                        text: "Request Changes"
                        onTriggered: pane.viewModel.chooseReview("request_changes")
                    }
                    Controls.MenuItem {
                        objectName: "landings.review.comment"
                        text: "Comment"
                        onTriggered: pane.viewModel.chooseReview("comment")
                    }
                }
                Item { Layout.preferredWidth: 8; visible: land.visible }
                Controls.AbstractButton {
                    id: land
                    objectName: "landings.landButton"
                    visible: pane.landing.showLand === true
                    implicitWidth: landRow.implicitWidth + 16
                    implicitHeight: 26
                    focusPolicy: Qt.TabFocus
                    hoverEnabled: true
                    onClicked: pane.viewModel.requestLand()
                    background: Rectangle {
                        radius: 6
                        color: Qt.rgba(76 / 255, 141 / 255, 1, land.hovered ? 0.2 : 0.12)
                        border.width: land.visualFocus ? 1 : 0
                        border.color: Theme.accent
                    }
                    contentItem: Item { // qmllint disable deferred-property-id
                        Row {
                            id: landRow
                            anchors.centerIn: parent
                            spacing: 4
                            SymbolIcon {
                                anchors.verticalCenter: parent.verticalCenter
                                width: 11
                                height: 11
                                name: "arrow.down.to.line"
                                color: Theme.accent
                            }
                            Text { text: "Land"; color: Theme.accent; font.pixelSize: 11; font.weight: Font.Medium }
                        }
                    }
                }
                Item { Layout.preferredWidth: 12; visible: pane.landing.showReview === true }
            }
            Rectangle { anchors.bottom: parent.bottom; width: parent.width; height: 1; color: Theme.border }
        }

        // Tab content.
        Rectangle {
            Layout.fillWidth: true
            Layout.fillHeight: true
            color: pane.viewModel.detailTab === "Info" ? "transparent" : Theme.base

            Flickable {
                id: scroller
                objectName: "landings.content"
                anchors.fill: parent
                visible: pane.viewModel.detailTab !== "Diff"
                clip: true
                boundsBehavior: Flickable.StopAtBounds
                contentHeight: body.height
                activeFocusOnTab: visible
                Controls.ScrollBar.vertical: Controls.ScrollBar { policy: Controls.ScrollBar.AlwaysOn }
                Keys.onUpPressed: flick(0, 800)
                Keys.onDownPressed: flick(0, -800)

                Loader {
                    id: body
                    width: scroller.width
                    sourceComponent: pane.viewModel.detailTab === "Checks" ? checksContent
                                   : pane.viewModel.detailTab === "Info" ? infoContent : null
                }
            }

            Loader {
                anchors.fill: parent
                active: pane.viewModel.detailTab === "Diff"
                sourceComponent: diffContent
            }
        }
    }

    Component {
        id: infoContent
        ColumnLayout {
            objectName: "landings.info"
            spacing: 12
            Item { Layout.preferredHeight: 8 }
            Text {
                Layout.fillWidth: true
                Layout.leftMargin: 20
                Layout.rightMargin: 20
                text: pane.landing.title ?? ""
                color: Theme.textPrimary
                font.pixelSize: 16
                font.bold: true
                wrapMode: Text.Wrap
                textFormat: Text.PlainText
            }
            Text {
                Layout.fillWidth: true
                Layout.leftMargin: 20
                Layout.rightMargin: 20
                visible: (pane.landing.description ?? "") !== ""
                text: pane.landing.description ?? ""
                color: Theme.textSecondary
                font.pixelSize: 12
                wrapMode: Text.Wrap
                textFormat: Text.PlainText
            }
            Rectangle { Layout.fillWidth: true; Layout.leftMargin: 20; Layout.rightMargin: 20; height: 1; color: Theme.border }
            Column {
                Layout.leftMargin: 20
                spacing: 6
                Repeater {
                    model: pane.landing.fields ?? []
                    Row {
                        required property var modelData
                        objectName: "landings.info." + modelData.label.toLowerCase()
                        spacing: 8
                        Text { width: 70; text: parent.modelData.label; color: Theme.textTertiary; font.pixelSize: 11 }
                        Text {
                            text: parent.modelData.value
                            color: Theme.textPrimary
                            font.pixelSize: 11
                            textFormat: Text.PlainText
                        }
                    }
                }
            }
            Item { Layout.preferredHeight: 8 }
        }
    }

    // The sections' titles and diff rows in one virtualised list: only the
    // rows in sight exist, however long the diff.
    Component {
        id: diffContent
        Item {
            objectName: "landings.diff"
            Controls.BusyIndicator {
                anchors.horizontalCenter: parent.horizontalCenter
                y: 50 - height / 2
                visible: pane.viewModel.diffState === "loading"
                running: visible
            }
            Text {
                objectName: "landings.diff.empty"
                anchors.horizontalCenter: parent.horizontalCenter
                y: 50 - height / 2
                visible: pane.viewModel.diffState === "empty"
                text: "No diff available"
                color: Theme.textTertiary
                font.pixelSize: 12
            }
            ListView {
                id: diffList
                objectName: "landings.diff.list"
                anchors.fill: parent
                visible: pane.viewModel.diffState === "chunks"
                clip: true
                boundsBehavior: Flickable.StopAtBounds
                activeFocusOnTab: true
                reuseItems: true
                cacheBuffer: 400
                model: LandingDiffRows { id: diffRows; chunks: pane.viewModel.diffChunks }
                header: Item { width: diffList.width; height: 14 }
                footer: Item { width: diffList.width; height: 14 }
                Controls.ScrollBar.vertical: Controls.ScrollBar { policy: Controls.ScrollBar.AlwaysOn }

                // As in every diff view: lines longer than the list scroll
                // sideways together (a horizontal wheel, Shift with the
                // wheel, or Left and Right), so no line is cut; lines are
                // selected with the mouse (Shift+click extends, across
                // sections too) or Ctrl+A, and Ctrl+C, Ctrl+Shift+C or the
                // context menu's "Copy" copies them; Escape clears the
                // selection. The text column starts 111 in and ends 25
                // before the row's right edge.
                property real textScroll: 0
                readonly property real textRoom: Math.max(0, diffRows.longestLineLength * diffMetrics.advanceWidth("0")
                                                             + 4 - (width - 136))
                onTextRoomChanged: textScroll = Math.min(textScroll, textRoom)
                function scrollTextBy(delta) {
                    textScroll = Math.max(0, Math.min(textRoom, textScroll - delta))
                }
                FontMetrics {
                    id: diffMetrics
                    font.family: Theme.monospaceFamily
                    font.pixelSize: 11
                }
                WheelHandler {
                    orientation: Qt.Horizontal
                    enabled: diffList.textRoom > 0
                    onWheel: event => diffList.scrollTextBy(event.angleDelta.x / 2)
                }
                WheelHandler {
                    orientation: Qt.Vertical
                    acceptedModifiers: Qt.ShiftModifier
                    enabled: diffList.textRoom > 0
                    onWheel: event => diffList.scrollTextBy(event.angleDelta.y / 2)
                }
                Controls.Menu {
                    id: diffLineMenu
                    objectName: "landings.diff.menu"
                    Controls.MenuItem {
                        text: "Copy"
                        enabled: diffRows.hasSelection
                        onTriggered: diffRows.copySelection()
                    }
                }

                Keys.onUpPressed: flick(0, 800)
                Keys.onDownPressed: flick(0, -800)
                Keys.onPressed: event => {
                    if (event.matches(StandardKey.Copy)
                            || (event.key === Qt.Key_C && event.modifiers === (Qt.ControlModifier | Qt.ShiftModifier))) {
                        event.accepted = diffRows.copySelection()
                    } else if (event.key === Qt.Key_Left && diffList.textScroll > 0) {
                        diffList.scrollTextBy(40)
                        event.accepted = true
                    } else if (event.key === Qt.Key_Right && diffList.textScroll < diffList.textRoom) {
                        diffList.scrollTextBy(-40)
                        event.accepted = true
                    } else if (event.matches(StandardKey.SelectAll)) {
                        diffRows.selectAll()
                        event.accepted = true
                    } else if (event.key === Qt.Key_Escape && diffRows.hasSelection) {
                        diffRows.clearSelection()
                        event.accepted = true
                    } else if (event.key === Qt.Key_PageDown) {
                        contentY = Math.min(contentY + height, Math.max(originY, contentHeight + originY - height))
                        event.accepted = true
                    } else if (event.key === Qt.Key_PageUp) {
                        contentY = Math.max(originY, contentY - height)
                        event.accepted = true
                    }
                }

                delegate: Item {
                    id: entry
                    required property int index
                    required property string kind
                    required property string title
                    required property string chunkId
                    required property var diffModel
                    required property int diffRow
                    objectName: kind === "title" ? "landings.diff.chunk." + chunkId : ""
                    width: diffList.width
                    height: kind === "title" ? heading.implicitHeight + 8 : row.height
                    TextEdit {
                        id: heading
                        visible: entry.kind === "title"
                        x: 16
                        width: parent.width - 32
                        readOnly: true
                        selectByMouse: true
                        text: entry.kind === "title" ? entry.title : ""
                        color: Theme.textSecondary
                        font.family: Theme.monospaceFamily
                        font.pixelSize: 11
                        font.weight: Font.DemiBold
                        textFormat: TextEdit.PlainText
                        wrapMode: TextEdit.Wrap
                    }
                    UnifiedDiffRow {
                        id: row
                        visible: entry.kind === "diff"
                        width: parent.width
                        diffModel: entry.kind === "diff" ? entry.diffModel : null
                        row: entry.diffRow
                        cardRadius: 8
                        monospaceFamily: Theme.monospaceFamily
                        textScroll: diffList.textScroll
                        TapHandler {
                            acceptedButtons: Qt.RightButton
                            enabled: row.isLine
                            onTapped: {
                                diffList.forceActiveFocus()
                                if (!diffRows.hasSelection)
                                    diffRows.selectRow(entry.index, false)
                                diffLineMenu.popup()
                            }
                        }
                        onLinePressed: extend => {
                            diffList.forceActiveFocus()
                            diffRows.selectRow(entry.index, extend)
                        }
                        onLineDragged: point => {
                            const at = mapToItem(diffList.contentItem, point.x, point.y)
                            const under = diffList.indexAt(at.x, at.y)
                            if (under >= 0)
                                diffRows.selectRow(under, true)
                        }
                    }
                }
            }
        }
    }

    Component {
        id: checksContent
        Item {
            objectName: "landings.checks"
            implicitHeight: pane.viewModel.checksState === "text" ? checks.implicitHeight + 32 : 100
            height: implicitHeight
            Controls.BusyIndicator {
                anchors.centerIn: parent
                visible: pane.viewModel.checksState === "loading"
                running: visible
            }
            Text {
                anchors.centerIn: parent
                visible: pane.viewModel.checksState === "empty"
                text: "No checks available"
                color: Theme.textTertiary
                font.pixelSize: 12
            }
            TextEdit {
                id: checks
                objectName: "landings.checks.text"
                x: 16
                y: 16
                width: parent.width - 32
                visible: pane.viewModel.checksState === "text"
                readOnly: true
                selectByMouse: true
                text: pane.viewModel.checksText
                color: Theme.textPrimary
                font.family: Theme.monospaceFamily
                font.pixelSize: 11
                textFormat: TextEdit.PlainText
                wrapMode: TextEdit.Wrap
            }
        }
    }
}
