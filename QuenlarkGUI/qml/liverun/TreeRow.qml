import QtQuick
import Quenlark.Theme

// One row of the live run tree: indentation by depth, the running cursor, the
// disclosure control with its failure dot, the type symbol and name, the task
// summary, the last log line of a running task, the ghost badge, the state
// and the elapsed time. The view model decides every value; the row lays out.
Item {
    id: row

    required property int index
    required property var nodeId
    required property string name
    required property string typeSymbol
    required property string nodeState
    required property string stateLabel
    required property string stateSymbol
    required property string stateColor
    required property bool isSelected
    required property bool isExpanded
    required property bool hasChildren
    required property bool hasFailedDescendant
    required property string failedDescendantText
    required property bool isDimmed
    required property bool isGhost
    required property bool isHighlighted
    required property var depth
    required property bool isRunningLeaf
    required property string lastLogLine
    required property bool showsLastLogLine
    required property string taskSummary
    required property string durationText
    required property string accessibilityLabel
    required property string accessibilityValue
    property bool reduceMotion: false

    signal selectRequested
    signal toggleRequested

    readonly property color tint: Theme[stateColor] !== undefined ? Theme[stateColor] : Theme.textTertiary
    readonly property bool isRunning: nodeState === "running"
    // The pulse of running things (1 → 0.6 and back), given by the list so
    // that every running row follows one clock; 1 when motion is reduced.
    property real runningPulse: 1
    readonly property real pulse: isRunning && !reduceMotion ? runningPulse : 1

    objectName: "tree.row." + nodeId
    implicitHeight: content.implicitHeight + 6
    readonly property real restingOpacity: isDimmed ? 0.35 : (isGhost ? 0.58 : 1)
    opacity: restingOpacity
    // The list keeps rows that leave it for the rows that come next; one may
    // come back with the opacity its remove transition left.
    ListView.onReused: opacity = Qt.binding(() => row.restingOpacity)

    Accessible.role: Accessible.ListItem
    Accessible.name: accessibilityLabel
    Accessible.description: accessibilityValue
    Accessible.selected: isSelected

    Rectangle {
        anchors.fill: parent
        color: row.isSelected ? Qt.rgba(Theme.accent.r, Theme.accent.g, Theme.accent.b, 0.12)
             : row.isHighlighted ? Qt.rgba(Theme.accent.r, Theme.accent.g, Theme.accent.b, 0.06)
             : row.isGhost ? Qt.rgba(Theme.surface2.r, Theme.surface2.g, Theme.surface2.b, 0.45)
             : row.nodeState === "failed" ? Qt.rgba(Theme.danger.r, Theme.danger.g, Theme.danger.b, 0.08)
             : "transparent"
    }
    Rectangle {
        visible: row.isRunningLeaf
        width: 2
        height: parent.height
        color: Theme.accent
        opacity: row.pulse
    }

    MouseArea {
        anchors.fill: parent
        onClicked: row.selectRequested()
    }

    // Laid out by hand (no layouts): a list shows some forty rows and makes
    // new ones as rows open, and a layout's engine per row was most of the
    // time a new row took. Columns, left to right: the cursor slot (10), the
    // disclosure control (16), the texts taking the spare width, then the
    // state and the elapsed time against the right edge.
    Item {
        id: content
        x: row.depth * 16 + 8
        y: 3
        width: row.width - x - 8
        implicitHeight: Math.max(16, texts.height)
        height: implicitHeight

        Item {
            width: 10
            height: 10
            SymbolIcon {
                objectName: "tree.row." + row.nodeId + ".runningCursor"
                visible: row.isRunningLeaf
                anchors.centerIn: parent
                width: 8
                height: 8
                name: "play.fill"
                color: Theme.accent
                opacity: row.pulse
            }
        }

        Item {
            x: 14
            width: 16
            height: 16
            SymbolIcon {
                visible: row.hasChildren
                anchors.centerIn: parent
                width: 9
                height: 9
                name: row.isExpanded ? "chevron.down" : "chevron.right"
                color: Theme.textSecondary
            }
            Rectangle {
                visible: row.hasChildren && row.hasFailedDescendant
                width: 6
                height: 6
                radius: 3
                color: Theme.danger
                x: parent.width / 2 + 7 - width / 2
                y: parent.height / 2 - 5 - height / 2
                Accessible.name: row.failedDescendantText
            }
            MouseArea {
                anchors.fill: parent
                enabled: row.hasChildren
                onClicked: row.toggleRequested()
            }
        }

        // The name line (type symbol, name, task summary) and, for a running
        // task, its last log line under it.
        Item {
            id: texts
            x: 34
            // A gap of 4, a spacer of 4 and a gap of 4 before the state.
            width: Math.max(0, stateGroup.x - 12 - x)
            height: lastLog.visible ? nameLine.height + 1 + lastLog.implicitHeight : nameLine.height

            Item {
                id: nameLine
                width: parent.width
                height: Math.max(10, nameText.implicitHeight, summaryText.implicitHeight)
                SymbolIcon {
                    anchors.verticalCenter: parent.verticalCenter
                    width: 10
                    height: 10
                    name: row.typeSymbol
                    color: Qt.rgba(row.tint.r, row.tint.g, row.tint.b, row.tint.a * 0.9)
                }
                Text {
                    id: nameText
                    x: 14
                    anchors.verticalCenter: parent.verticalCenter
                    text: "<" + row.name + ">"
                    textFormat: Text.PlainText
                    font.pixelSize: 12
                    font.family: Theme.monospaceFamily
                    font.strikeout: row.nodeState === "cancelled"
                    color: row.tint
                    opacity: row.pulse
                }
                // Takes the line's spare width, never the fixed columns'.
                Text {
                    id: summaryText
                    x: nameText.x + nameText.implicitWidth + 4
                    width: Math.max(0, parent.width - x)
                    anchors.verticalCenter: parent.verticalCenter
                    visible: text.length > 0
                    text: row.taskSummary
                    textFormat: Text.PlainText
                    font.pixelSize: 11
                    font.family: Theme.monospaceFamily
                    color: Theme.textTertiary
                    elide: Text.ElideRight
                    maximumLineCount: 1
                }
            }
            Text {
                id: lastLog
                objectName: "tree.row." + row.nodeId + ".lastLog"
                visible: row.showsLastLogLine
                y: nameLine.height + 1
                width: parent.width
                text: row.lastLogLine
                textFormat: Text.PlainText
                font.pixelSize: 10
                font.family: Theme.monospaceFamily
                color: Theme.textTertiary
                elide: Text.ElideRight
                maximumLineCount: 1
                wrapMode: Text.NoWrap
            }
        }

        // The ghost badge, the state symbol and the state label, 3 apart.
        Item {
            id: stateGroup
            x: (durationLabel.visible ? durationLabel.x - 4 : content.width) - width
            width: stateLabel.x + stateLabel.implicitWidth
            height: Math.max(ghostBadge.height, 10, stateLabel.implicitHeight)

            // Made only for a ghost row (few rows ever are one).
            Loader {
                id: ghostBadge
                active: row.isGhost
                visible: active
                width: active ? implicitWidth : 0
                anchors.verticalCenter: parent.verticalCenter
                sourceComponent: Rectangle {
                    implicitWidth: ghostSymbol.width + 2 + ghostText.implicitWidth + 8
                    implicitHeight: Math.max(9, ghostText.implicitHeight) + 2
                    radius: height / 2
                    color: Qt.rgba(Theme.textTertiary.r, Theme.textTertiary.g, Theme.textTertiary.b, 0.14)
                    SymbolIcon {
                        id: ghostSymbol
                        x: 4
                        anchors.verticalCenter: parent.verticalCenter
                        width: 9
                        height: 9
                        name: "archivebox"
                        color: Theme.textTertiary
                    }
                    Text {
                        id: ghostText
                        x: ghostSymbol.x + ghostSymbol.width + 2
                        anchors.verticalCenter: parent.verticalCenter
                        text: "Ghost"
                        font.pixelSize: 9
                        font.weight: Font.DemiBold
                        color: Theme.textTertiary
                    }
                }
            }
            SymbolIcon {
                id: stateSymbol
                x: ghostBadge.active ? ghostBadge.width + 3 : 0
                anchors.verticalCenter: parent.verticalCenter
                width: 10
                height: 10
                name: row.stateSymbol
                color: row.tint
            }
            Text {
                id: stateLabel
                x: stateSymbol.x + stateSymbol.width + 3
                anchors.verticalCenter: parent.verticalCenter
                text: row.stateLabel
                font.pixelSize: 10
                font.weight: Font.Medium
                color: row.tint
            }
        }

        Text {
            id: durationLabel
            visible: row.durationText.length > 0
            x: content.width - implicitWidth
            text: row.durationText
            font.pixelSize: 10
            font.family: Theme.monospaceFamily
            color: Theme.textTertiary
        }
    }
}
