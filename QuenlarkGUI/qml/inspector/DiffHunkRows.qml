pragma ComponentBehavior: Bound
import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Quenlark.Theme

// One hunk of a file card: its header band, then one row per line with the
// old and new line numbers, the marker and the text in the kind's colours.
// The header and each line's text scroll sideways on their own (a horizontal
// wheel, or Shift with the wheel), so a line longer than the card can be read
// to its end, and their text is selected with the mouse and copied with
// Ctrl+C, Ctrl+Shift+C or the context menu's "Copy".
Column {
    id: hunkView

    required property var hunk

    width: parent ? parent.width : implicitWidth

    // A line's text (or the header's): read-only, selectable, one line.
    component SelectableLine: TextEdit {
        id: line
        // The scroll area it sits in, and the hunk's context menu.
        required property Flickable scroller
        required property Menu menu
        width: Math.max(implicitWidth, scroller.width)
        readOnly: true
        selectByMouse: true
        // Kept while the context menu has the focus; dropped when another
        // line takes it.
        persistentSelection: true
        textFormat: TextEdit.PlainText
        wrapMode: TextEdit.NoWrap
        font.family: Theme.monospaceFamily
        font.pixelSize: 11
        selectionColor: Qt.rgba(Theme.accent.r, Theme.accent.g, Theme.accent.b, 0.35)
        selectedTextColor: color
        activeFocusOnPress: true
        onActiveFocusChanged: {
            if (!activeFocus && !menu.visible)
                deselect()
        }
        Keys.onPressed: event => {
            if (event.key === Qt.Key_C && (event.modifiers & Qt.ControlModifier)
                    && (event.modifiers & Qt.ShiftModifier)) {
                copy()
                event.accepted = true
            }
        }
        // Keeps the end of a drag selection in sight.
        onCursorRectangleChanged: {
            if (!selectedText.length)
                return
            const r = cursorRectangle
            if (r.x < scroller.contentX)
                scroller.contentX = Math.max(0, r.x)
            else if (r.x + r.width > scroller.contentX + scroller.width)
                scroller.contentX = Math.min(scroller.contentWidth - scroller.width, r.x + r.width - scroller.width)
        }
        TapHandler {
            acceptedButtons: Qt.RightButton
            onTapped: (eventPoint, button) => {
                line.menu.target = line
                line.menu.popup()
            }
        }
    }

    // The sideways scroll area of one text, its indicators hidden; the
    // hunk's wheel handlers move the one under the pointer.
    component SideScroller: Flickable {
        clip: true
        interactive: false
        flickableDirection: Flickable.HorizontalFlick
        boundsBehavior: Flickable.StopAtBounds
        height: contentHeight
        function scrollBy(delta) {
            const room = Math.max(0, contentWidth - width)
            contentX = Math.max(0, Math.min(room, contentX - delta / 2))
        }
    }

    // The header's or the line's scroll area under a point of the hunk.
    function scrollerAt(x, y) {
        if (y < header.height)
            return headerScroll
        const row = lines.childAt(x, y - lines.y)
        if (!row)
            return null
        row.live = true
        return row.scroller
    }
    // A line's text becomes selectable once the pointer comes over it, so
    // long hunks are built from plain texts.
    HoverHandler {
        id: pointer
        onPointChanged: {
            const row = lines.childAt(point.position.x, point.position.y - lines.y)
            if (row)
                row.live = true
        }
    }
    WheelHandler {
        orientation: Qt.Horizontal
        onWheel: event => {
            const scroller = hunkView.scrollerAt(event.x, event.y)
            if (scroller)
                scroller.scrollBy(event.angleDelta.x)
        }
    }
    WheelHandler {
        orientation: Qt.Vertical
        acceptedModifiers: Qt.ShiftModifier
        onWheel: event => {
            const scroller = hunkView.scrollerAt(event.x, event.y)
            if (scroller)
                scroller.scrollBy(event.angleDelta.y)
        }
    }

    FontMetrics {
        id: lineMetrics
        font.family: Theme.monospaceFamily
        font.pixelSize: 11
    }

    Menu {
        id: lineMenu
        property var target: null
        MenuItem {
            text: "Copy"
            enabled: lineMenu.target !== null && lineMenu.target.selectedText.length > 0
            onTriggered: lineMenu.target.copy()
        }
        onClosed: {
            if (target && !target.activeFocus)
                target.deselect()
        }
    }

    Rectangle {
        id: header
        width: parent.width
        height: headerText.implicitHeight + 4
        color: Theme.diffHunkBackground

        Row {
            x: 8
            anchors.verticalCenter: parent.verticalCenter
            Text {
                width: 68
                anchors.verticalCenter: parent.verticalCenter
                horizontalAlignment: Text.AlignHCenter
                text: "···"
                font.family: Theme.monospaceFamily
                font.pixelSize: 10
                color: Theme.diffLineNumber
            }
            SideScroller {
                id: headerScroll
                objectName: "diffHunk.headerScroll"
                width: Math.max(0, hunkView.width - 8 - 68 - 8)
                contentWidth: headerText.implicitWidth
                contentHeight: headerText.implicitHeight
                SelectableLine {
                    id: headerText
                    scroller: headerScroll
                    menu: lineMenu
                    leftPadding: 4
                    text: hunkView.hunk.header
                    color: Theme.diffHunkText
                }
            }
        }
    }

    Column {
        id: lines
        width: parent.width

        Repeater {
            model: hunkView.hunk.lines

            delegate: Rectangle {
                id: lineRow
                required property var modelData
                // Built as a selectable, scrollable text (see the HoverHandler).
                property bool live: false
                readonly property Flickable scroller: live && liveText.count > 0 ? liveText.itemAt(0) as Flickable : null
                readonly property real textWidth: Math.max(0, width - 8 - 32 - 32 - 14 - 8)
                readonly property color textColor: modelData.kind === "addition" ? Theme.diffAddedText
                                                 : modelData.kind === "deletion" ? Theme.diffRemovedText
                                                 : Qt.rgba(1, 1, 1, 0.88 * 0.78)
                width: hunkView.width
                height: Math.ceil(lineMetrics.height) + 2
                color: modelData.kind === "addition" ? Theme.diffAddedBackground
                     : modelData.kind === "deletion" ? Theme.diffRemovedBackground : "transparent"
                Accessible.role: Accessible.StaticText
                Accessible.name: modelData.label

                Row {
                    x: 8
                    anchors.verticalCenter: parent.verticalCenter
                    Text {
                        width: 32
                        horizontalAlignment: Text.AlignRight
                        text: lineRow.modelData.oldNumber
                        font.family: Theme.monospaceFamily
                        font.pixelSize: 10
                        color: Theme.diffLineNumber
                    }
                    Text {
                        width: 32
                        horizontalAlignment: Text.AlignRight
                        text: lineRow.modelData.newNumber
                        font.family: Theme.monospaceFamily
                        font.pixelSize: 10
                        color: Theme.diffLineNumber
                    }
                    Text {
                        width: 14
                        horizontalAlignment: Text.AlignHCenter
                        text: lineRow.modelData.marker
                        font.family: Theme.monospaceFamily
                        font.pixelSize: 11
                        font.bold: true
                        color: lineRow.textColor
                    }
                    Text {
                        objectName: "diffHunk.linePlain"
                        visible: !lineRow.live
                        width: lineRow.textWidth
                        leftPadding: 2
                        clip: true
                        text: lineRow.modelData.text
                        textFormat: Text.PlainText
                        font.family: Theme.monospaceFamily
                        font.pixelSize: 11
                        color: lineRow.textColor
                    }
                    // The line's text once live: its own sideways scroll area
                    // and a selectable text (a repeater of one: Qt 6.4's
                    // Loader makes no component bound to this file).
                    Repeater {
                        id: liveText
                        model: lineRow.live ? 1 : 0
                        delegate: SideScroller {
                            id: lineScroll
                            objectName: "diffHunk.lineScroll"
                            width: lineRow.textWidth
                            height: lineRow.height - 2
                            contentWidth: lineText.implicitWidth
                            contentHeight: lineText.implicitHeight
                            SelectableLine {
                                id: lineText
                                objectName: "diffHunk.lineText"
                                scroller: lineScroll
                                menu: lineMenu
                                leftPadding: 2
                                text: lineRow.modelData.text
                                color: lineRow.textColor
                            }
                        }
                    }
                }
            }
        }
    }
}
