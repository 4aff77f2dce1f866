import QtQuick
import Quenlark.Theme

// One row of the live run tree: indentation by depth, the running cursor, the
// disclosure control with its failure dot, the type symbol and name, the task
// summary, the last log line of a running task, the ghost badge, the state
// and the elapsed time. The view model decides every value; the row lays out.
//
// Laid out by hand in the row's own coordinates, with no containers: a list
// shows some forty rows and makes or rebinds a screenful of them when a
// sequence opens above them, and each item and binding of a row is paid for
// in that frame. Columns, left to right from the depth's indent: the cursor
// slot (10), a gap of 4, the disclosure control (16), a gap of 4, the texts
// taking the spare width, then the state and the elapsed time against the
// right edge.
Rectangle {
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
    // The indent and the right edge of the columns.
    readonly property real indentX: depth * 16 + 8
    readonly property real columnsRight: width - 8
    readonly property real textsX: indentX + 34
    // The texts end a gap of 4, a spacer of 4 and a gap of 4 before the state.
    readonly property real textsWidth: Math.max(0, stateSymbol.x - (ghostBadge.active ? ghostBadge.width + 3 : 0) - 12 - textsX)
    readonly property real nameLineHeight: Math.max(10, nameText.implicitHeight, summaryText.implicitHeight)
    readonly property real textsHeight: lastLog.visible ? nameLineHeight + 1 + lastLog.implicitHeight : nameLineHeight
    // The state group: the ghost badge, the state symbol and the state label, 3 apart.
    readonly property real stateRight: durationLabel.visible ? durationLabel.x - 4 : columnsRight
    readonly property real stateHeight: Math.max(ghostBadge.height, 10, stateLabel.implicitHeight)
    implicitHeight: Math.max(16, textsHeight) + 6
    // Where an item of `inner` is centred in `outer` on whole pixels (an odd
    // size's middle is the pixel after its half).
    function centred(outer, inner) {
        const half = size => Math.floor(size) % 2 ? (size + 1) / 2 : size / 2;
        return half(outer) - half(inner);
    }
    readonly property real restingOpacity: isDimmed ? 0.35 : (isGhost ? 0.58 : 1)
    opacity: restingOpacity
    // The list keeps rows that leave it for the rows that come next, and
    // hides a kept row only when no transition of its own is running: a row
    // let go while it still fades out (the list laid out again within the
    // fade, as a quick scrub does) would stay drawn where it was, with its
    // last texts. A kept row hides itself, and comes back shown, with its
    // own opacity rather than the one its fade left.
    ListView.onPooled: visible = false
    ListView.onReused: {
        visible = true;
        opacity = Qt.binding(() => row.restingOpacity);
    }

    Accessible.role: Accessible.ListItem
    Accessible.name: accessibilityLabel
    Accessible.description: accessibilityValue
    Accessible.selected: isSelected

    color: isSelected ? Qt.rgba(Theme.accent.r, Theme.accent.g, Theme.accent.b, 0.12)
         : isHighlighted ? Qt.rgba(Theme.accent.r, Theme.accent.g, Theme.accent.b, 0.06)
         : isGhost ? Qt.rgba(Theme.surface2.r, Theme.surface2.g, Theme.surface2.b, 0.45)
         : nodeState === "failed" ? Qt.rgba(Theme.danger.r, Theme.danger.g, Theme.danger.b, 0.08)
         : "transparent"

    Rectangle {
        visible: row.isRunningLeaf
        width: 2
        height: parent.height
        color: Theme.accent
        opacity: row.pulse
    }

    // One area for the row: a click on the disclosure control of a row with
    // children toggles it, any other click selects the row.
    MouseArea {
        anchors.fill: parent
        onClicked: mouse => {
            if (row.hasChildren && mouse.x >= row.indentX + 14 && mouse.x < row.indentX + 30 && mouse.y >= 3
                    && mouse.y < 19)
                row.toggleRequested();
            else
                row.selectRequested();
        }
    }

    SymbolIcon {
        objectName: "tree.row." + row.nodeId + ".runningCursor"
        visible: row.isRunningLeaf
        x: row.indentX + 1
        y: 4
        width: 8
        height: 8
        name: "play.fill"
        color: Theme.accent
        opacity: row.pulse
    }

    SymbolIcon {
        visible: row.hasChildren
        // Centred in the control's 16 x 16 on whole pixels.
        x: row.indentX + 14 + row.centred(16, width)
        y: 3 + row.centred(16, height)
        width: 9
        height: 9
        name: row.isExpanded ? "chevron.down" : "chevron.right"
        color: Theme.textSecondary
    }
    Rectangle {
        visible: row.hasChildren && row.hasFailedDescendant
        x: row.indentX + 26
        y: 3
        width: 6
        height: 6
        radius: 3
        color: Theme.danger
        Accessible.name: row.failedDescendantText
    }

    // The name line (type symbol, name, task summary) and, for a running
    // task, its last log line under it.
    SymbolIcon {
        x: row.textsX
        y: 3 + row.centred(row.nameLineHeight, height)
        width: 10
        height: 10
        name: row.typeSymbol
        color: Qt.rgba(row.tint.r, row.tint.g, row.tint.b, row.tint.a * 0.9)
    }
    Text {
        id: nameText
        x: row.textsX + 14
        y: 3 + row.centred(row.nameLineHeight, height)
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
        y: 3 + row.centred(row.nameLineHeight, height)
        width: Math.max(0, row.textsX + row.textsWidth - x)
        visible: text.length > 0
        text: row.taskSummary
        textFormat: Text.PlainText
        font.pixelSize: 11
        font.family: Theme.monospaceFamily
        color: Theme.textTertiary
        elide: Text.ElideRight
        maximumLineCount: 1
    }
    Text {
        id: lastLog
        objectName: "tree.row." + row.nodeId + ".lastLog"
        visible: row.showsLastLogLine
        x: row.textsX
        y: 3 + row.nameLineHeight + 1
        width: row.textsWidth
        text: row.lastLogLine
        textFormat: Text.PlainText
        font.pixelSize: 10
        font.family: Theme.monospaceFamily
        color: Theme.textTertiary
        elide: Text.ElideRight
        maximumLineCount: 1
        wrapMode: Text.NoWrap
    }

    // Made only for a ghost row (few rows ever are one).
    Loader {
        id: ghostBadge
        active: row.isGhost
        visible: active
        x: stateSymbol.x - 3 - width
        y: 3 + row.centred(row.stateHeight, height)
        width: active ? implicitWidth : 0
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
        x: stateLabel.x - 3 - width
        y: 3 + row.centred(row.stateHeight, height)
        width: 10
        height: 10
        name: row.stateSymbol
        color: row.tint
    }
    Text {
        id: stateLabel
        x: row.stateRight - implicitWidth
        y: 3 + row.centred(row.stateHeight, height)
        text: row.stateLabel
        font.pixelSize: 10
        font.weight: Font.Medium
        color: row.tint
    }

    Text {
        id: durationLabel
        visible: row.durationText.length > 0
        x: row.columnsRight - implicitWidth
        y: 3
        text: row.durationText
        font.pixelSize: 10
        font.family: Theme.monospaceFamily
        color: Theme.textTertiary
    }
}
