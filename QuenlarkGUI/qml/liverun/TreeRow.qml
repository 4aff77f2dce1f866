import QtQuick
import QtQuick.Layouts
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
    opacity: isDimmed ? 0.35 : (isGhost ? 0.58 : 1)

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

    RowLayout {
        id: content
        x: row.depth * 16 + 8
        y: 3
        width: row.width - x - 8
        spacing: 4

        Item {
            Layout.alignment: Qt.AlignTop
            Layout.preferredWidth: 10
            Layout.preferredHeight: 10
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
            Layout.alignment: Qt.AlignTop
            Layout.preferredWidth: 16
            Layout.preferredHeight: 16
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

        ColumnLayout {
            Layout.fillWidth: true
            Layout.alignment: Qt.AlignTop
            spacing: 1

            RowLayout {
                Layout.fillWidth: true
                spacing: 4
                SymbolIcon {
                    Layout.preferredWidth: 10
                    Layout.preferredHeight: 10
                    name: row.typeSymbol
                    color: Qt.rgba(row.tint.r, row.tint.g, row.tint.b, row.tint.a * 0.9)
                }
                Text {
                    text: "<" + row.name + ">"
                    textFormat: Text.PlainText
                    font.pixelSize: 12
                    font.family: Theme.monospaceFamily
                    font.strikeout: row.nodeState === "cancelled"
                    color: row.tint
                    opacity: row.pulse
                }
                // Kept in the layout when empty: the row's spare width goes
                // here, never between the fixed columns on its left.
                Text {
                    Layout.fillWidth: true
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
                objectName: "tree.row." + row.nodeId + ".lastLog"
                visible: row.showsLastLogLine
                Layout.fillWidth: true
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

        Item {
            Layout.minimumWidth: 4
        }

        RowLayout {
            Layout.alignment: Qt.AlignTop
            spacing: 3
            Behavior on opacity {
                enabled: !row.reduceMotion
                NumberAnimation { duration: 200; easing.type: Easing.InOutQuad }
            }

            Rectangle {
                visible: row.isGhost
                implicitWidth: ghostRow.implicitWidth + 8
                implicitHeight: ghostRow.implicitHeight + 2
                radius: height / 2
                color: Qt.rgba(Theme.textTertiary.r, Theme.textTertiary.g, Theme.textTertiary.b, 0.14)
                RowLayout {
                    id: ghostRow
                    anchors.centerIn: parent
                    spacing: 2
                    SymbolIcon {
                        Layout.preferredWidth: 9
                        Layout.preferredHeight: 9
                        name: "archivebox"
                        color: Theme.textTertiary
                    }
                    Text {
                        text: "Ghost"
                        font.pixelSize: 9
                        font.weight: Font.DemiBold
                        color: Theme.textTertiary
                    }
                }
            }
            SymbolIcon {
                Layout.preferredWidth: 10
                Layout.preferredHeight: 10
                name: row.stateSymbol
                color: row.tint
            }
            Text {
                text: row.stateLabel
                font.pixelSize: 10
                font.weight: Font.Medium
                color: row.tint
            }
        }

        Text {
            visible: row.durationText.length > 0
            Layout.alignment: Qt.AlignTop
            text: row.durationText
            font.pixelSize: 10
            font.family: Theme.monospaceFamily
            color: Theme.textTertiary
        }
    }
}
