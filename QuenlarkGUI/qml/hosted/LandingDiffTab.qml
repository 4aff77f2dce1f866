pragma ComponentBehavior: Bound

import QtQuick
import QtQuick.Controls as Controls
import QtQuick.Layouts
import Quenlark.Theme
import Quenlark.Diff
import Quenlark.Hosted

// The Diff tab of the selected landing: the sections' titles and diff rows
// in one virtualised list, so only the rows in sight exist, however long
// the diff.
Item {
    id: tab
    required property LandingsViewModel viewModel

    objectName: "landings.diff"
    Controls.BusyIndicator {
        anchors.horizontalCenter: parent.horizontalCenter
        y: 50 - height / 2
        visible: tab.viewModel.diffState === "loading"
        running: visible
    }
    Text {
        objectName: "landings.diff.empty"
        anchors.horizontalCenter: parent.horizontalCenter
        y: 50 - height / 2
        visible: tab.viewModel.diffState === "empty"
        text: "No diff available"
        color: Theme.textTertiary
        font.pixelSize: 12
    }
    ListView {
        id: diffList
        objectName: "landings.diff.list"
        anchors.fill: parent
        visible: tab.viewModel.diffState === "chunks"
        clip: true
        boundsBehavior: Flickable.StopAtBounds
        activeFocusOnTab: true
        reuseItems: true
        cacheBuffer: 400
        model: LandingDiffRows { id: diffRows; chunks: tab.viewModel.diffChunks }
        // Parented to the list: a component made in script is otherwise the
        // garbage collector's to take while the list still makes items of it.
        header: Qt.createComponent("LandingDiffSpacer.qml", Component.PreferSynchronous, diffList)
        footer: Qt.createComponent("LandingDiffSpacer.qml", Component.PreferSynchronous, diffList)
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
