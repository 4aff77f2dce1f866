pragma ComponentBehavior: Bound
import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Quenlark.Theme
import Quenlark.Inspector
import Quenlark.Controls as Shared

// One engine JSON value: words, numbers and null inline in syntax colours, a
// string in quotes (a long one as a 200-character preview until expanded),
// an array or object as a one-line summary that opens into nested views, 50
// levels deep at most (more than 100 children scroll in a list of their own,
// built as they come into view). Whether it is open belongs to its place in the
// expansion state, so it survives updates while the place stays. Opening and
// closing grows or shrinks the value over 0.15 s, ease-in-out.
Column {
    id: view

    // An inspectorValue.
    property var value
    property int depth: 0
    property string place: ""
    property var expansion: null

    readonly property string kind: value ? value.kind : "null"
    readonly property bool isContainer: kind === "array" || kind === "object"
    readonly property bool depthLimited: depth >= 50
    readonly property bool expanded: expansion ? (expansion.revision, expansion.isExpanded(place)) : false
    readonly property string monoFamily: Theme.monospaceFamily
    // The width a value may take: its own as its table gives it, wrapping
    // inside it rather than running under the buttons beside it.
    readonly property real room: width > 0 ? width : (parent ? parent.width : 480)

    // True from a toggle until its change of height has played out; the
    // children of a closing array or object stay while it shrinks.
    property bool animatingExpansion: false
    readonly property bool expandable: !depthLimited && value !== undefined && value !== null
                                       && (isContainer ? value.count > 0 : kind === "string" && value.isLong)

    // "[expand]" and "[collapse]": accent monospace text, as tall as its line.
    component ValueLink: Shared.LinkButton {
        fontFamily: Theme.monospaceFamily
        pixelSize: 10
        weight: Font.Normal
        hoverOpacity: 1
        pressedOpacity: 1
        verticalSpace: 0
    }

    function setExpanded(open) {
        if (!expansion || expanded === open)
            return
        animatingExpansion = true
        settle.restart()
        expansion.setExpanded(place, open)
    }

    // Opens or closes an array, object or long string; false for other values.
    function toggle() {
        if (!expandable)
            return false
        setExpanded(!expanded)
        return true
    }

    // The height changes once the layout has run, at the latest by the next
    // frame; a toggle that changes nothing settles here.
    Timer {
        id: settle
        interval: 300
        onTriggered: if (!heightAnimation.running) view.animatingExpansion = false
    }

    spacing: 0

    // Depth limit and scalars other than strings.
    Text {
        id: scalar
        visible: view.depthLimited || !(view.isContainer || view.kind === "string")
        width: Math.min(implicitWidth, view.room)
        text: view.depthLimited ? "[Depth limit reached]"
            : !visible ? ""
            : view.kind === "string" ? "\"" + view.value.text + "\""
            : view.value ? view.value.text : "null"
        textFormat: Text.PlainText
        wrapMode: Text.WrapAnywhere
        font.family: view.monoFamily
        font.pixelSize: 11
        color: view.depthLimited ? Theme.warning
             : view.kind === "number" ? Theme.syntaxNumber
             : view.kind === "string" ? Theme.syntaxString
             : Theme.syntaxKeyword
        Accessible.role: Accessible.StaticText
        Accessible.name: view.depthLimited ? "Depth limit reached"
                       : view.kind === "number" ? "Number " + text
                       : text
    }

    // A short string, whole and selectable (the editor is made for one only:
    // a list of numbers builds none). Each part made only while shown is a
    // repeater of one: Qt 6.4's Loader makes no component bound to this file.
    Repeater {
        model: !view.depthLimited && view.kind === "string" && !view.value.isLong ? 1 : 0
        delegate: TextEdit {
            objectName: "inspector.prop.string"
            width: Math.min(implicitWidth, view.room)
            readOnly: true
            selectByMouse: true
            text: "\"" + view.value.text + "\""
            textFormat: TextEdit.PlainText
            wrapMode: TextEdit.WrapAnywhere
            font.family: view.monoFamily
            font.pixelSize: 11
            color: Theme.syntaxString
            selectedTextColor: Theme.syntaxString
            selectionColor: Qt.rgba(Theme.accent.r, Theme.accent.g, Theme.accent.b, 0.35)
            Accessible.role: Accessible.StaticText
            Accessible.name: "String value " + view.value.text
        }
    }

    // A long string.
    Item {
        readonly property Item body: longString.count > 0 ? longString.itemAt(0) : null
        width: body ? body.width : 0
        height: body ? body.implicitHeight : 0
        clip: view.animatingExpansion
        Behavior on height {
            enabled: view.animatingExpansion
            NumberAnimation {
                duration: 150
                easing.type: Easing.InOutQuad
                onRunningChanged: if (!running) view.animatingExpansion = false
            }
        }
        Repeater {
            id: longString
            model: !view.depthLimited && view.kind === "string" && view.value.isLong ? 1 : 0
            delegate: Column {
                spacing: 2
                Row {
                    visible: !view.expanded
                    spacing: 4
                    Text {
                        width: Math.min(implicitWidth, 480, Math.max(40, view.room - expandLink.width - 4))
                        text: "\"" + view.value.preview + "\u2026\""
                        textFormat: Text.PlainText
                        wrapMode: Text.WrapAnywhere
                        maximumLineCount: 3
                        elide: Text.ElideRight
                        font.family: view.monoFamily
                        font.pixelSize: 11
                        color: Theme.syntaxString
                    }
                    ValueLink {
                        id: expandLink
                        objectName: "inspector.value.expand"
                        text: "[expand]"
                        accessibleName: "Expand string value, " + view.value.count + " characters"
                        onClicked: view.setExpanded(true)
                    }
                }
                Text {
                    visible: !view.expanded && view.value.sizeWarning.length > 0
                    text: view.value.sizeWarning
                    textFormat: Text.PlainText
                    font.pixelSize: 10
                    color: Theme.warning
                }
                Repeater {
                    model: view.expanded ? 1 : 0
                    delegate: TextEdit {
                        width: Math.min(480, view.room)
                        readOnly: true
                        selectByMouse: true
                        text: "\"" + view.value.text + "\""
                        textFormat: TextEdit.PlainText
                        wrapMode: TextEdit.WrapAnywhere
                        font.family: view.monoFamily
                        font.pixelSize: 11
                        color: Theme.syntaxString
                    }
                }
                ValueLink {
                    visible: view.expanded
                    objectName: "inspector.value.collapse"
                    text: "[collapse]"
                    accessibleName: "Collapse string value"
                    onClicked: view.setExpanded(false)
                }
            }
        }
    }

    // An array or object.
    Item {
        id: containerBlock
        objectName: "inspector.value.body"
        readonly property Item body: containerRepeater.count > 0 ? containerRepeater.itemAt(0) : null
        // Set by the body: the height of its summary line.
        property real closedHeight: 0
        width: body ? body.width : 0
        // Closed, only the summary line shows (while its children shrink away).
        height: !body ? 0 : view.expanded ? body.implicitHeight : closedHeight
        clip: view.animatingExpansion
        Behavior on height {
            enabled: view.animatingExpansion
            NumberAnimation {
                id: heightAnimation
                objectName: "inspector.value.animation"
                duration: 150
                easing.type: Easing.InOutQuad
                onRunningChanged: if (!running) view.animatingExpansion = false
            }
        }
        Repeater {
            id: containerRepeater
            model: !view.depthLimited && view.isContainer ? 1 : 0
            delegate: Column {
                id: containerBody
                spacing: 0
                Component.onCompleted: containerBlock.closedHeight = Qt.binding(
                    () => view.value.count === 0 ? containerBody.implicitHeight : toggle.implicitHeight)
                Text {
                    visible: view.value.count === 0
                    text: view.kind === "array" ? "[]" : "{}"
                    font.family: view.monoFamily
                    font.pixelSize: 11
                    color: Theme.syntaxPunctuation
                    Accessible.role: Accessible.StaticText
                    Accessible.name: view.kind === "array" ? "Empty array" : "Empty object"
                }
                Row {
                    id: toggle
                    visible: view.value.count > 0
                    spacing: 4
                    objectName: "inspector.value.toggle"
                    activeFocusOnTab: true
                    Accessible.role: Accessible.Button
                    Accessible.name: (view.expanded ? "Collapse " : "Expand ")
                                     + (view.kind === "array" ? "array with " + view.value.count + " items"
                                                              : "object with " + view.value.count + " keys")
                    Accessible.onPressAction: view.setExpanded(!view.expanded)
                    Keys.onReturnPressed: view.setExpanded(!view.expanded)
                    Keys.onSpacePressed: view.setExpanded(!view.expanded)
                    SymbolIcon {
                        name: view.expanded ? "chevron.down" : "chevron.right"
                        color: Theme.textTertiary
                        width: 10
                        height: 8
                        anchors.verticalCenter: parent.verticalCenter
                    }
                    Text {
                        text: (view.kind === "array" ? "Array(" : "Object(") + view.value.count + ")"
                        font.family: view.monoFamily
                        font.pixelSize: 11
                        color: Theme.syntaxType
                    }
                    TapHandler {
                        onTapped: view.setExpanded(!view.expanded)
                    }
                }
                Column {
                    readonly property bool shown: view.expanded || view.animatingExpansion
                    visible: shown
                    leftPadding: 16
                    // Up to 100 children stand in the column; more are built as
                    // they scroll into a list of their own.
                    Repeater {
                        model: parent.shown && view.value.count <= 100 ? childList : null
                        delegate: childRow
                    }
                    ListView {
                        objectName: "inspector.value.children"
                        visible: parent.shown && view.value.count > 100
                        width: Math.min(480, view.room)
                        height: visible ? Math.min(contentHeight, 480) : 0
                        clip: true
                        boundsBehavior: Flickable.StopAtBounds
                        // Only the rows in view are built.
                        cacheBuffer: 0
                        model: visible ? childList : null
                        delegate: childRow
                        ScrollBar.vertical: ScrollBar { policy: ScrollBar.AsNeeded }
                    }
                    InspectorValueChildren {
                        id: childList
                        value: view.value
                    }
                }
                Component {
                    id: childRow
                    Row {
                        id: row
                        required property string entryLabel
                        required property string entryKey
                        required property var entryValue
                        // A word or a number is drawn here; anything else (and
                        // anything at the depth limit) by a value view of its own.
                        required property bool entryInline
                        readonly property bool drawnInline: entryInline && view.depth + 1 < 50
                        readonly property real valueRoom: Math.max(40, view.room - childLabel.width - 4)
                        spacing: 4
                        Text {
                            id: childLabel
                            text: row.entryLabel
                            textFormat: Text.PlainText
                            horizontalAlignment: view.kind === "array" ? Text.AlignRight : Text.AlignLeft
                            width: view.kind === "array" ? Math.max(24, implicitWidth) : implicitWidth
                            font.family: view.monoFamily
                            font.pixelSize: 10
                            color: view.kind === "array" ? Theme.textTertiary : Theme.syntaxProperty
                        }
                        Text {
                            visible: row.drawnInline
                            width: Math.min(implicitWidth, row.valueRoom)
                            text: visible ? row.entryValue.text : ""
                            textFormat: Text.PlainText
                            wrapMode: Text.WrapAnywhere
                            font.family: view.monoFamily
                            font.pixelSize: 11
                            color: row.entryValue.kind === "number" ? Theme.syntaxNumber : Theme.syntaxKeyword
                            Accessible.role: Accessible.StaticText
                            Accessible.name: row.entryValue.kind === "number" ? "Number " + text : text
                        }
                        Loader {
                            active: !row.drawnInline
                            visible: active
                            width: row.valueRoom
                            Component.onCompleted: if (active) setSource("PropValueView.qml", {
                                "value": row.entryValue,
                                "depth": view.depth + 1,
                                "place": view.expansion ? view.expansion.childPlace(view.place, row.entryKey) : "",
                                "expansion": view.expansion
                            })
                        }
                    }
                }
            }
        }
    }
}
