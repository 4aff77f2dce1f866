import QtQuick
import QtQuick.Controls as Controls
import Quenlark.Theme
import Quenlark.Controls as Shared

// One input of the launch form: its name, kind badge and "required" mark
// with the control of its kind (text, number, toggle or JSON editor), and
// its validation message under it. `field` holds the view model's keys. The
// name, badge and mark take `labelColumnWidth` when the form sets it, so every
// field of the form starts at the same x; `labelWidth` is what they need.
Column {
    id: row
    property var field: ({})
    property real labelColumnWidth: 0
    readonly property real labelWidth: label.implicitWidth
    signal edited(string text)
    signal toggled(bool on)
    // The keyboard left the field's text (its message may show from now on).
    signal fieldLeft

    // Tab and Shift+Tab go on to the neighbouring control of the form.
    function focusNeighbour(from, forward) {
        const next = from.nextItemInFocusChain(forward)
        if (next && next !== from)
            next.forceActiveFocus(forward ? Qt.TabFocusReason : Qt.BacktabFocusReason)
    }

    readonly property bool isJSON: field.kind === "object" || field.kind === "array" || field.kind === "json"
    spacing: 4

    Row {
        width: parent.width
        spacing: 12
        Row {
            id: label
            anchors.verticalCenter: parent.verticalCenter
            width: Math.max(implicitWidth, row.labelColumnWidth)
            spacing: 6
        Text {
            id: nameText
            anchors.verticalCenter: parent.verticalCenter
            text: row.field.name || ""
            color: Theme.textPrimary
            font.pixelSize: 11
            font.weight: Font.Medium
            textFormat: Text.PlainText
        }
        Rectangle {
            id: kindBadge
            anchors.verticalCenter: parent.verticalCenter
            width: kindText.implicitWidth + 10
            height: kindText.implicitHeight + 2
            radius: 4
            color: Theme.pillFill
            border.width: 1
            border.color: Theme.pillBorder
            Text {
                id: kindText
                anchors.centerIn: parent
                text: row.field.badge || ""
                color: Theme.textTertiary
                font.pixelSize: 9
                font.family: Theme.monospaceFamily
            }
        }
        Text {
            id: requiredText
            anchors.verticalCenter: parent.verticalCenter
            visible: row.field.required === true
            text: "required"
            color: Theme.warning
            font.pixelSize: 9
            font.weight: Font.DemiBold
        }
        }
        Rectangle {
            id: control
            anchors.verticalCenter: parent.verticalCenter
            width: parent.width - label.width - parent.spacing
            height: row.isJSON ? Math.max(86, jsonEditor.implicitHeight + 8) : 30
            radius: 6
            color: Theme.inputBackground
            border.width: 1
            border.color: (textInput.activeFocus || jsonEditor.activeFocus || toggle.visualFocus) ? Theme.accent : Theme.border

            Controls.TextField {
                id: textInput
                objectName: visible ? "workflows.launchField." + (row.field.key || "") : ""
                anchors.fill: parent
                leftPadding: 10
                rightPadding: 10
                visible: row.field.kind === "string" || row.field.kind === "number"
                text: row.field.text || ""
                placeholderText: row.field.placeholder || ""
                placeholderTextColor: Theme.textTertiary
                color: Theme.textPrimary
                font.pixelSize: 12
                font.family: row.field.kind === "number" ? Theme.monospaceFamily : Qt.application.font.family
                background: null
                selectByMouse: true
                onTextEdited: row.edited(text)
                onActiveFocusChanged: if (!activeFocus && visible) row.fieldLeft()
            }

            Row {
                x: 10
                anchors.verticalCenter: parent.verticalCenter
                visible: row.field.kind === "boolean"
                spacing: 6
                Shared.ToggleSwitch {
                    id: toggle
                    objectName: parent.visible ? "workflows.launchField." + (row.field.key || "") : ""
                    anchors.verticalCenter: parent.verticalCenter
                    accessibleName: row.field.name || ""
                    checked: row.field.checked === true
                    onToggled: row.toggled(checked)
                    Keys.onReturnPressed: { toggle.toggle(); row.toggled(toggle.checked) }
                }
                Text {
                    anchors.verticalCenter: parent.verticalCenter
                    text: toggle.checked ? "true" : "false"
                    color: Theme.textSecondary
                    font.pixelSize: 12
                    font.family: Theme.monospaceFamily
                }
            }

            Text {
                x: 7 + 4
                y: 8 + 4
                visible: row.isJSON && jsonEditor.text === ""
                text: row.field.placeholder || ""
                color: Theme.textTertiary
                font.pixelSize: 12
                font.family: Theme.monospaceFamily
            }
            Controls.TextArea {
                id: jsonEditor
                objectName: visible ? "workflows.launchField." + (row.field.key || "") : ""
                anchors.fill: parent
                anchors.margins: 4
                visible: row.isJSON
                text: row.field.text || ""
                color: Theme.textPrimary
                font.pixelSize: 12
                font.family: Theme.monospaceFamily
                wrapMode: TextEdit.Wrap
                background: null
                selectByMouse: true
                onTextChanged: if (activeFocus && text !== (row.field.text || "")) row.edited(text)
                onActiveFocusChanged: if (!activeFocus && visible) row.fieldLeft()
                // A JSON value needs no tab characters: Tab leaves the field, as in every other kind.
                Keys.onTabPressed: row.focusNeighbour(jsonEditor, true)
                Keys.onBacktabPressed: row.focusNeighbour(jsonEditor, false)
            }
        }
    }
    Text {
        objectName: "workflows.launchFieldError." + (row.field.key || "")
        visible: (row.field.error || "") !== ""
        width: parent.width
        text: row.field.error || ""
        color: Theme.danger
        font.pixelSize: 10
        wrapMode: Text.Wrap
        textFormat: Text.PlainText
    }
}
