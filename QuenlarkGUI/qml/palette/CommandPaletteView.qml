pragma ComponentBehavior: Bound

import QtQuick
import Quenlark.Theme
import Quenlark.Palette

// The command palette: a text field, the line naming the mode, and the
// keyboard-driven list of entries under section headers. State and decisions
// live in the palette's view model; this file lays out and forwards keys.
// Overlay layout: a dimmed backdrop and the panel near the top; inline layout:
// the panel alone, centred. Icons are drawn by the host's symbol component.
Item {
    id: root
    objectName: "commandPalette.root"

    required property CommandPaletteViewModel palette
    property Component symbolComponent: null
    readonly property bool isInline: palette.isInline

    implicitWidth: 760
    implicitHeight: isInline ? panel.height : 600

    // Each use sets `sourceComponent: root.symbolComponent`: an inline
    // component does not see this file's ids.
    component Symbol: Loader {
        property string name
        property color tint: Qt.rgba(1, 1, 1, 0.6)
        property int pixelSize: 12
        width: pixelSize + 2
        height: pixelSize + 2
    }

    Component.onCompleted: {
        palette.appear()
        Qt.callLater(() => input.forceActiveFocus()) // qmllint disable type
    }
    Component.onDestruction: palette.disappear()

    Rectangle {
        anchors.fill: parent
        visible: !root.isInline
        color: Qt.rgba(0, 0, 0, 0.35)
        MouseArea {
            anchors.fill: parent
            onClicked: root.palette.escape()
        }
    }

    Rectangle {
        id: panel
        width: Math.max(560, Math.min(760, root.width - 48))
        height: panelColumn.height
        x: Math.round((root.width - width) / 2)
        y: root.isInline ? Math.max(0, Math.round((root.height - height) / 2)) : 88
        color: Theme.surface1
        radius: 10
        clip: true
        border.color: Qt.rgba(1, 1, 1, 0.08)
        border.width: 1

        // Clicks inside the panel never reach the backdrop.
        MouseArea {
            anchors.fill: parent
        }

        Column {
            id: panelColumn
            width: parent.width

            Rectangle {
                width: parent.width
                height: headerColumn.height
                color: Theme.surface2

                Column {
                    id: headerColumn
                    width: parent.width
                    spacing: 6

                    Item {
                        width: parent.width
                        height: 44

                        Row {
                            anchors.fill: parent
                            anchors.leftMargin: 14
                            anchors.rightMargin: 14
                            spacing: 10

                            Symbol {
                                anchors.verticalCenter: parent.verticalCenter
                                name: "magnifyingglass"
                                sourceComponent: root.symbolComponent
                                tint: Qt.rgba(1, 1, 1, 0.45)
                            }

                            // A plain text input with its placeholder (the first
                            // screen loads no controls' types).
                            TextInput {
                                id: input
                                objectName: "commandPalette.input"
                                // Inline (Home), the screen's main item: the keyboard comes
                                // here when an overlay closes and nothing else is to have it.
                                readonly property bool mainFocusItem: root.isInline
                                readonly property string placeholderText: "Type a command or search…"
                                anchors.verticalCenter: parent.verticalCenter
                                width: parent.width - 24 - (badge.visible ? badge.width + 10 : 0)
                                height: contentHeight + 12
                                verticalAlignment: TextInput.AlignVCenter
                                activeFocusOnTab: true
                                selectByMouse: true
                                text: root.palette.query
                                onTextEdited: root.palette.query = text
                                color: Qt.rgba(1, 1, 1, 0.88)
                                selectionColor: Theme.accent
                                selectedTextColor: Theme.textOnFill
                                font.pixelSize: 14
                                font.weight: Font.Medium
                                Text {
                                    anchors.fill: parent
                                    visible: input.length === 0 && input.preeditText === ""
                                    text: input.placeholderText
                                    color: Qt.rgba(1, 1, 1, 0.35)
                                    font: input.font
                                    verticalAlignment: Text.AlignVCenter
                                    elide: Text.ElideRight
                                    renderType: input.renderType
                                }
                                Keys.onPressed: event => {
                                    switch (event.key) {
                                    case Qt.Key_Escape:
                                        event.accepted = root.palette.escape()
                                        break
                                    case Qt.Key_Down:
                                        event.accepted = root.palette.moveDown()
                                        break
                                    case Qt.Key_Up:
                                        event.accepted = root.palette.moveUp()
                                        break
                                    case Qt.Key_Return:
                                    case Qt.Key_Enter:
                                        event.accepted = root.palette.activate()
                                        break
                                    case Qt.Key_Tab:
                                        event.accepted = root.palette.complete()
                                        break
                                    }
                                }
                            }

                            Rectangle {
                                id: badge
                                anchors.verticalCenter: parent.verticalCenter
                                visible: root.palette.prefixText !== ""
                                width: badgeText.implicitWidth + 14
                                height: badgeText.implicitHeight + 6
                                radius: 5
                                color: Qt.rgba(76 / 255, 141 / 255, 1, 0.14)
                                Text {
                                    id: badgeText
                                    anchors.centerIn: parent
                                    text: root.palette.prefixText
                                    textFormat: Text.PlainText
                                    color: Theme.accent
                                    font.pixelSize: 11
                                    font.bold: true
                                    font.family: "JetBrains Mono"
                                }
                            }
                        }
                    }

                    Item {
                        width: parent.width
                        height: modeLabel.implicitHeight + 8

                        Text {
                            id: modeLabel
                            objectName: "commandPalette.mode"
                            x: 14
                            text: root.palette.modeLabel
                            color: Qt.rgba(1, 1, 1, 0.6)
                            font.pixelSize: 11
                            font.weight: Font.DemiBold
                        }
                        Text {
                            anchors.right: parent.right
                            anchors.rightMargin: 14
                            anchors.baseline: modeLabel.baseline
                            text: "Esc to close"
                            color: Qt.rgba(1, 1, 1, 0.45)
                            font.pixelSize: 10
                        }
                    }
                }
            }

            Rectangle {
                width: parent.width
                height: 1
                color: Qt.rgba(1, 1, 1, 0.08)
            }

            ListView {
                id: results
                width: parent.width
                visible: root.palette.itemCount > 0
                // Inline, the list takes what the page leaves under the
                // header and scrolls beyond it, so the field stays in view.
                height: visible ? (root.isInline ? Math.max(220, Math.min(contentHeight, root.height - headerColumn.height - 1))
                                                 : Math.min(460, Math.max(220, contentHeight))) : 0
                clip: true
                model: root.palette.items
                topMargin: 8
                bottomMargin: 16
                boundsBehavior: Flickable.StopAtBounds
                currentIndex: root.palette.selectedIndex
                highlightFollowsCurrentItem: false
                onCurrentIndexChanged: if (currentIndex >= 0) positionViewAtIndex(currentIndex, ListView.Contain)
                // Its scroll bar, built when the pointer first comes near the
                // list's trailing edge or the list is first scrolled (it shows
                // only then).
                property bool scrollBarBuilt: false
                function buildScrollBar() {
                    if (scrollBarBuilt)
                        return
                    scrollBarBuilt = true
                    Qt.createComponent("qrc:/qt/qml/Quenlark/Controls/LateScrollBar.qml")
                      .createObject(results, { "flickable": results })
                }
                onMovingVerticallyChanged: buildScrollBar()
                HoverHandler {
                    onPointChanged: if (hovered && point.position.x > results.width - 24) results.buildScrollBar()
                }

                delegate: Column {
                    id: rowColumn
                    required property int index
                    required property string itemId
                    required property string title
                    required property string subtitle
                    required property string icon
                    required property string section
                    required property string shortcut
                    required property bool enabled
                    required property bool showsSectionHeader
                    required property string rowObjectName
                    width: results.width

                    // A row is a few items only (the list builds a screenful
                    // with the first screen): the section header is its
                    // text, padded, and the row's background sits in the
                    // column itself. A hidden header takes no room: the
                    // column lays out visible items only.
                    Text {
                        x: 14
                        visible: rowColumn.showsSectionHeader
                        topPadding: rowColumn.index === 0 ? 8 : 12
                        bottomPadding: 4
                        text: rowColumn.section.toUpperCase()
                        textFormat: Text.PlainText
                        color: Qt.rgba(1, 1, 1, 0.45)
                        font.pixelSize: 10
                        font.bold: true
                    }

                    Rectangle {
                        id: rowBackground
                        objectName: rowColumn.rowObjectName
                        x: 8
                        width: parent.width - 16
                        height: rowContent.height + 14
                        radius: 8
                        readonly property bool selected: rowColumn.index === root.palette.selectedIndex
                        color: selected ? Qt.rgba(76 / 255, 141 / 255, 1, 0.22) : "transparent"
                        border.width: selected ? 1 : 0
                        border.color: Qt.rgba(76 / 255, 141 / 255, 1, 0.35)

                        Row {
                            id: rowContent
                            x: 14
                            anchors.verticalCenter: parent.verticalCenter
                            width: parent.width - 28
                            spacing: 10

                            Item {
                                width: 16
                                height: 16
                                anchors.verticalCenter: parent.verticalCenter
                                opacity: rowColumn.enabled ? 1 : 0.7
                                Symbol {
                                    anchors.centerIn: parent
                                    name: rowColumn.icon
                                    sourceComponent: root.symbolComponent
                                    tint: rowColumn.enabled ? Qt.rgba(1, 1, 1, 0.6) : Qt.rgba(1, 1, 1, 0.45)
                                }
                            }

                            Column {
                                anchors.verticalCenter: parent.verticalCenter
                                width: parent.width - 26 - (shortcutBadge.visible ? shortcutBadge.width + 18 : 0)
                                spacing: 2
                                Text {
                                    width: parent.width
                                    text: rowColumn.title
                                    textFormat: Text.PlainText
                                    elide: Text.ElideRight
                                    maximumLineCount: 1
                                    color: rowColumn.enabled ? Qt.rgba(1, 1, 1, 0.88) : Qt.rgba(1, 1, 1, 0.45)
                                    font.pixelSize: 12
                                    font.weight: Font.DemiBold
                                }
                                Text {
                                    width: parent.width
                                    visible: text !== ""
                                    text: rowColumn.subtitle
                                    textFormat: Text.PlainText
                                    wrapMode: Text.Wrap
                                    elide: Text.ElideRight
                                    maximumLineCount: 2
                                    color: Qt.rgba(1, 1, 1, 0.45)
                                    font.pixelSize: 10
                                }
                            }

                            Item {
                                width: 8
                                height: 1
                            }

                            Rectangle {
                                id: shortcutBadge
                                anchors.verticalCenter: parent.verticalCenter
                                visible: rowColumn.shortcut !== ""
                                width: shortcutText.implicitWidth + 12
                                height: shortcutText.implicitHeight + 4
                                radius: 4
                                color: Qt.rgba(1, 1, 1, 0.06)
                                Text {
                                    id: shortcutText
                                    anchors.centerIn: parent
                                    text: rowColumn.shortcut
                                    textFormat: Text.PlainText
                                    color: Qt.rgba(1, 1, 1, 0.45)
                                    font.pixelSize: 10
                                    font.weight: Font.Medium
                                    font.family: "JetBrains Mono"
                                }
                            }
                        }

                        MouseArea {
                            anchors.fill: parent
                            enabled: rowColumn.enabled
                            onClicked: root.palette.clickRow(rowColumn.index)
                        }
                    }
                }
            }

            Item {
                objectName: "commandPalette.empty"
                visible: root.palette.itemCount === 0
                width: parent.width
                height: visible ? Math.max(220, emptyColumn.implicitHeight + 40) : 0

                Column {
                    id: emptyColumn
                    anchors.centerIn: parent
                    spacing: 10

                    Symbol {
                        anchors.horizontalCenter: parent.horizontalCenter
                        name: "sparkles"
                        sourceComponent: root.symbolComponent
                        pixelSize: 20
                        tint: Qt.rgba(1, 1, 1, 0.45)
                    }
                    Text {
                        anchors.horizontalCenter: parent.horizontalCenter
                        text: "No matching results"
                        color: Qt.rgba(1, 1, 1, 0.6)
                        font.pixelSize: 12
                        font.weight: Font.DemiBold
                    }
                    Text {
                        objectName: "commandPalette.empty.askButton"
                        anchors.horizontalCenter: parent.horizontalCenter
                        visible: root.palette.searchText !== ""
                        text: "Ask AI: " + root.palette.searchText
                        textFormat: Text.PlainText
                        color: Theme.accent
                        font.pixelSize: 11
                        font.weight: Font.DemiBold
                        MouseArea {
                            anchors.fill: parent
                            cursorShape: Qt.PointingHandCursor
                            onClicked: root.palette.askFromEmptyState()
                        }
                    }
                }
            }
        }
    }
}
