import QtQuick
import Quenlark.Controls as Shared
import QtQuick.Controls
import QtQuick.Layouts
import Quenlark.Theme

// The inspector's transcript tab: a toolbar (follow, noise, privacy, search,
// live indicator, copy), the stream's error banner, and the node's blocks as
// a list that builds only the rows on screen. Where the end of the list
// lies goes to the controller, which decides whether the list follows it.
Rectangle {
    id: root
    objectName: "inspector.logs"

    required property var controller
    readonly property var model: controller.model

    color: Theme.surface1
    Accessible.role: Accessible.Pane

    Component.onCompleted: controller.appeared()
    Component.onDestruction: controller.disappeared()
    onVisibleChanged: visible ? controller.appeared() : controller.disappeared()

    ColumnLayout {
        anchors.fill: parent
        spacing: 0

        Rectangle {
            Layout.fillWidth: true
            Layout.preferredHeight: 34
            color: Qt.rgba(26 / 255, 32 / 255, 48 / 255, 0.5)

            RowLayout {
                anchors.fill: parent
                anchors.leftMargin: 12
                anchors.rightMargin: 12
                spacing: 12

                Shared.ToggleSwitch {
                    small: true
                    objectName: "logs.followToggle"
                    text: "Follow"
                    font.pixelSize: 11
                    checked: root.model.followToBottom
                    onToggled: root.model.followToBottom = checked
                }
                Shared.ToggleSwitch {
                    small: true
                    objectName: "logs.noiseToggle"
                    text: "Hide noise"
                    font.pixelSize: 11
                    checked: root.model.hideNoise
                    onToggled: root.model.hideNoise = checked
                    ToolTip.visible: hovered
                    ToolTip.text: "Hide stderr, warnings, and timestamp-only log lines so only chat blocks remain."
                }
                Shared.ToggleSwitch {
                    small: true
                    objectName: "logs.privacyToggle"
                    text: "Privacy"
                    font.pixelSize: 11
                    checked: root.model.privacyMode
                    onToggled: root.model.privacyMode = checked
                    ToolTip.visible: hovered
                    ToolTip.text: "Hide transcript bodies for screen sharing and copied transcripts."
                }

                Rectangle {
                    objectName: "logs.search.container"
                    // 220 wide where the panel has room, narrower where it has not.
                    Layout.fillWidth: true
                    Layout.minimumWidth: 60
                    Layout.maximumWidth: 220
                    Layout.preferredWidth: 220
                    Layout.preferredHeight: 24
                    radius: 6
                    color: Theme.inputBackground

                    RowLayout {
                        anchors.fill: parent
                        anchors.leftMargin: 8
                        anchors.rightMargin: 8
                        spacing: 5

                        SymbolIcon {
                            name: "magnifyingglass"
                            color: Theme.textTertiary
                            Layout.preferredWidth: 10
                            Layout.preferredHeight: 10
                        }
                        TextField {
                            id: search
                            objectName: "logs.search"
                            Layout.fillWidth: true
                            placeholderText: "Search transcript..."
                            placeholderTextColor: Theme.textTertiary
                            font.pixelSize: 11
                            color: Theme.textPrimary
                            background: null
                            padding: 0
                            text: root.model.transcriptSearchQuery
                            onTextEdited: root.model.transcriptSearchQuery = text
                            Keys.onEscapePressed: root.model.transcriptSearchQuery = ""
                        }
                        Text {
                            objectName: "logs.search.count"
                            visible: root.model.hasSearchQuery
                            text: root.model.visibleCount
                            textFormat: Text.PlainText
                            font.pixelSize: 10
                            font.weight: Font.Medium
                            font.family: Theme.monospaceFamily
                            color: Theme.textTertiary
                        }
                        SymbolIcon {
                            objectName: "logs.search.clear"
                            visible: root.model.hasSearchQuery
                            name: "xmark.circle.fill"
                            color: Theme.textTertiary
                            Layout.preferredWidth: 10
                            Layout.preferredHeight: 10
                            Accessible.role: Accessible.Button
                            Accessible.name: "Clear transcript search"
                            MouseArea {
                                anchors.fill: parent
                                anchors.margins: -4
                                cursorShape: Qt.PointingHandCursor
                                onClicked: root.model.transcriptSearchQuery = ""
                            }
                        }
                    }
                }

                Item { Layout.fillWidth: true }

                RowLayout {
                    objectName: "logs.streamingIndicator"
                    visible: root.model.isStreaming
                    spacing: 4
                    Rectangle {
                        width: 6
                        height: 6
                        radius: 3
                        color: Theme.accent
                    }
                    Text {
                        text: "Live"
                        textFormat: Text.PlainText
                        font.pixelSize: 10
                        font.weight: Font.Medium
                        color: Theme.accent
                    }
                }

                Rectangle {
                    objectName: "logs.copyTranscript"
                    Layout.preferredWidth: copyLabel.implicitWidth + 16
                    Layout.preferredHeight: copyLabel.implicitHeight + 8
                    radius: 6
                    color: Theme.inputBackground
                    Accessible.role: Accessible.Button
                    Accessible.name: copyLabel.text
                    Text {
                        id: copyLabel
                        anchors.centerIn: parent
                        text: "Copy transcript"
                        textFormat: Text.PlainText
                        font.pixelSize: 11
                        font.weight: Font.Medium
                        color: Theme.textSecondary
                    }
                    MouseArea {
                        anchors.fill: parent
                        cursorShape: Qt.PointingHandCursor
                        onClicked: root.model.copyTranscript()
                    }
                }
            }

            Rectangle {
                anchors.bottom: parent.bottom
                width: parent.width
                height: 1
                color: Theme.border
            }
        }

        Rectangle {
            objectName: "logs.error"
            visible: root.model.hasStreamError
            Layout.fillWidth: true
            Layout.preferredHeight: visible ? errorRow.implicitHeight + 12 : 0
            color: Qt.rgba(251 / 255, 191 / 255, 36 / 255, 0.12)

            RowLayout {
                id: errorRow
                anchors.fill: parent
                anchors.leftMargin: 12
                anchors.rightMargin: 12
                spacing: 8
                SymbolIcon {
                    name: "exclamationmark.triangle.fill"
                    color: Theme.warning
                    Layout.preferredWidth: 11
                    Layout.preferredHeight: 11
                }
                Text {
                    text: root.model.streamError
                    textFormat: Text.PlainText
                    font.pixelSize: 11
                    color: Theme.textSecondary
                }
                Item { Layout.fillWidth: true }
                Text {
                    objectName: "logs.retry"
                    text: "Retry"
                    textFormat: Text.PlainText
                    font.pixelSize: 11
                    font.weight: Font.DemiBold
                    color: Theme.accent
                    Accessible.role: Accessible.Button
                    Accessible.name: text
                    MouseArea {
                        anchors.fill: parent
                        cursorShape: Qt.PointingHandCursor
                        onClicked: root.model.retry()
                    }
                }
            }
            Rectangle {
                anchors.bottom: parent.bottom
                width: parent.width
                height: 1
                color: Theme.border
            }
        }

        Item {
            Layout.fillWidth: true
            Layout.fillHeight: true

            ColumnLayout {
                objectName: root.model.hasSearchQuery ? "logs.search.empty" : "logs.empty"
                visible: root.model.visibleCount === 0
                anchors.centerIn: parent
                spacing: 8
                SymbolIcon {
                    name: root.model.hasSearchQuery ? "magnifyingglass" : "text.bubble"
                    color: Theme.textTertiary
                    Layout.alignment: Qt.AlignHCenter
                    Layout.preferredWidth: 22
                    Layout.preferredHeight: 22
                }
                Text {
                    text: root.model.hasSearchQuery ? "No matching transcript blocks." : "No transcript yet."
                    textFormat: Text.PlainText
                    font.pixelSize: 12
                    color: Theme.textTertiary
                }
            }

            ListView {
                id: list
                objectName: "logs.scroll"
                visible: root.model.visibleCount > 0
                anchors.fill: parent
                clip: true
                spacing: 8
                topMargin: 12
                bottomMargin: 12
                model: root.model.visibleBlocks
                boundsBehavior: Flickable.StopAtBounds
                // Up and Down walk the blocks; Return expands or collapses one.
                focus: true
                currentIndex: -1
                highlightFollowsCurrentItem: true
                highlightMoveDuration: 0
                highlight: Rectangle {
                    color: "transparent"
                    radius: 8
                    border.width: 1
                    border.color: Theme.rowSelected
                    visible: ListView.view.activeFocus
                }
                Keys.onReturnPressed: {
                    const block = currentItem as TranscriptBlockCard
                    if (block && block.collapsible)
                        block.toggleExpanded()
                }
                ScrollBar.vertical: ScrollBar {}

                delegate: TranscriptBlockCard {
                    id: blockRow
                    required property string rowIdentifier
                    width: ListView.view.width - 24
                    x: 12
                    Item {
                        objectName: blockRow.rowIdentifier
                        anchors.fill: parent
                    }
                }

                footer: Item {
                    objectName: "logs.tab.bottom"
                    width: ListView.view.width
                    height: 1
                }

                // Where the end of the list lies, in points below the top of
                // the viewport.
                function reportBottom() {
                    root.controller.handleBottomOffset(originY + contentHeight + bottomMargin - contentY, height)
                }
                onContentYChanged: reportBottom()
                onContentHeightChanged: reportBottom()
                onHeightChanged: reportBottom()

                // The scroll position that shows the end of the list (its bottom margin included).
                function endY() {
                    return Math.max(originY - topMargin, originY + contentHeight + bottomMargin - height)
                }
                // Scrolls to the end of the list over 0.15 s, ease-out (the
                // controller ignores where the end lies meanwhile); a drag
                // stops it.
                function scrollToEnd() {
                    scrollAnimation.stop()
                    const from = contentY
                    positionViewAtEnd() // builds the last rows, so where the end lies is known
                    const to = endY()
                    if (Math.abs(to - from) < 0.5) {
                        contentY = to
                        return
                    }
                    contentY = from
                    scrollAnimation.from = from
                    scrollAnimation.to = to
                    scrollAnimation.start()
                }
                NumberAnimation {
                    id: scrollAnimation
                    target: list
                    property: "contentY"
                    duration: 150
                    easing.type: Easing.OutQuad
                    // Rows built on the way may have moved the end a little.
                    onFinished: list.contentY = list.endY()
                }
                onMovementStarted: scrollAnimation.stop()

                Connections {
                    target: root.controller
                    function onScrollToBottomRequested() {
                        Qt.callLater(list.scrollToEnd) // qmllint disable type
                    }
                }
            }
        }
    }
}
