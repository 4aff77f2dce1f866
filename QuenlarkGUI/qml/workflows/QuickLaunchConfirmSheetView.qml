pragma ComponentBehavior: Bound

import QtQuick
import QtQuick.Controls as Controls
import QtQuick.Layouts
import Quenlark.Theme
import Quenlark.Workflows
import Quenlark.Controls as Shared

// The quick-launch confirmation over the whole window: a dimmed backdrop and
// a card naming the workflow with the prompt, the notes of the suggested
// inputs, one editor per launch field and Cancel / Launch. Return launches,
// Escape or a click on the backdrop cancels.
Item {
    id: root
    objectName: "quickLaunch.sheet"
    required property QuickLaunchConfirmSheet sheet

    Component.onCompleted: card.forceActiveFocus()

    // Backdrop.
    Rectangle {
        objectName: "quickLaunch.backdrop"
        anchors.fill: parent
        color: Qt.rgba(0, 0, 0, 0.35)
        MouseArea {
            anchors.fill: parent
            onClicked: root.sheet.dismiss()
        }
    }

    Rectangle {
        id: card
        objectName: "quickLaunch.card"
        focus: true
        anchors.horizontalCenter: parent.horizontalCenter
        y: 120
        width: Math.max(Math.min(720, root.width - 48), Math.min(560, root.width - 48))
        height: column.implicitHeight
        radius: 12
        color: Theme.surface1
        border.width: 1
        border.color: Theme.border
        Keys.onEscapePressed: root.sheet.dismiss()
        Keys.onReturnPressed: event => {
            if (event.modifiers & Qt.ShiftModifier) { event.accepted = false; return }
            root.sheet.confirmLaunch()
        }
        Keys.onEnterPressed: root.sheet.confirmLaunch()
        MouseArea { anchors.fill: parent } // clicks on the card stay on it

        // Shadow.
        Rectangle {
            z: -1
            anchors.fill: parent
            anchors.topMargin: 10
            anchors.bottomMargin: -10
            radius: 12
            color: Qt.rgba(0, 0, 0, 0.4)
            opacity: 0.5
        }

        ColumnLayout {
            id: column
            anchors.left: parent.left
            anchors.right: parent.right
            spacing: 0

            // Header.
            RowLayout {
                Layout.fillWidth: true
                Layout.leftMargin: 16
                Layout.rightMargin: 16
                Layout.topMargin: 12
                Layout.bottomMargin: 12
                spacing: 10
                SymbolIcon {
                    width: 14
                    height: 14
                    name: "arrow.triangle.branch"
                    color: Theme.accent
                }
                ColumnLayout {
                    Layout.fillWidth: true
                    spacing: 2
                    Text {
                        objectName: "quickLaunch.title"
                        Layout.fillWidth: true
                        text: root.sheet.title
                        color: Theme.textPrimary
                        font.pixelSize: 15
                        font.weight: Font.DemiBold
                        elide: Text.ElideRight
                        textFormat: Text.PlainText
                    }
                    Text {
                        objectName: "quickLaunch.prompt"
                        Layout.fillWidth: true
                        visible: root.sheet.prompt !== ""
                        text: "\u201C" + root.sheet.prompt + "\u201D"
                        color: Theme.textTertiary
                        font.pixelSize: 11
                        elide: Text.ElideRight
                        maximumLineCount: 1
                        textFormat: Text.PlainText
                    }
                }
                Item { Layout.minimumWidth: 12 }
                Rectangle {
                    implicitWidth: esc.implicitWidth + 12
                    implicitHeight: esc.implicitHeight + 4
                    radius: 4
                    color: "transparent"
                    border.width: 1
                    border.color: Theme.border
                    Text {
                        id: esc
                        anchors.centerIn: parent
                        text: "esc"
                        color: Theme.textTertiary
                        font.pixelSize: 10
                        font.weight: Font.DemiBold
                        font.family: Theme.monospaceFamily
                    }
                }
            }
            Rectangle { Layout.fillWidth: true; Layout.preferredHeight: 1; color: Theme.border }

            // Form.
            Flickable {
                id: formScroll
                Layout.fillWidth: true
                Layout.preferredHeight: Math.min(380, form.implicitHeight + 32)
                contentWidth: width
                contentHeight: form.implicitHeight + 32
                clip: true
                boundsBehavior: Flickable.StopAtBounds
                Controls.ScrollBar.vertical: Controls.ScrollBar { policy: Controls.ScrollBar.AlwaysOn; visible: formScroll.contentHeight > formScroll.height }
                ColumnLayout {
                    id: form
                    x: 16
                    y: 16
                    width: formScroll.width - 32
                    spacing: 14

                    Rectangle {
                        objectName: "quickLaunch.notes"
                        Layout.fillWidth: true
                        visible: root.sheet.notes !== ""
                        implicitHeight: notesRow.implicitHeight + 20
                        radius: 6
                        color: Theme.surface2
                        RowLayout {
                            id: notesRow
                            anchors.fill: parent
                            anchors.margins: 10
                            spacing: 8
                            SymbolIcon {
                                Layout.alignment: Qt.AlignTop
                                width: 12
                                height: 12
                                name: "sparkles"
                                color: Theme.textTertiary
                            }
                            Text {
                                Layout.fillWidth: true
                                text: root.sheet.notes
                                color: Theme.textSecondary
                                font.pixelSize: 12
                                wrapMode: Text.Wrap
                                textFormat: Text.PlainText
                            }
                        }
                    }
                    Text {
                        objectName: "quickLaunch.noInputs"
                        visible: root.sheet.fields.length === 0
                        text: "This workflow takes no inputs."
                        color: Theme.textTertiary
                        font.pixelSize: 12
                    }
                    Repeater {
                        model: root.sheet.fields
                        ColumnLayout {
                            id: fieldEntry
                            required property var modelData
                            required property int index
                            Layout.fillWidth: true
                            spacing: 4
                            RowLayout {
                                spacing: 6
                                Text {
                                    text: fieldEntry.modelData.name
                                    color: Theme.textPrimary
                                    font.pixelSize: 12
                                    font.weight: Font.DemiBold
                                    textFormat: Text.PlainText
                                }
                                Text {
                                    visible: fieldEntry.modelData.type !== ""
                                    text: fieldEntry.modelData.type
                                    color: Theme.textTertiary
                                    font.pixelSize: 10
                                    font.family: Theme.monospaceFamily
                                    textFormat: Text.PlainText
                                }
                                Text {
                                    visible: fieldEntry.modelData.required
                                    text: "required"
                                    color: Theme.requiredMark
                                    font.pixelSize: 10
                                    font.weight: Font.DemiBold
                                }
                            }
                            // A boolean input is a switch; its value stays the text "true" or "false".
                            Shared.ToggleSwitch {
                                readonly property bool isBoolean: ["boolean", "bool"].indexOf(fieldEntry.modelData.type.toLowerCase()) >= 0
                                objectName: isBoolean ? "quickLaunch.field." + fieldEntry.modelData.key : ""
                                visible: isBoolean
                                accessibleName: fieldEntry.modelData.name
                                text: checked ? "true" : "false"
                                font.pixelSize: 12
                                font.family: Theme.monospaceFamily
                                checked: ["true", "yes", "1"].indexOf(root.sheet.value(fieldEntry.modelData.key).toLowerCase()) >= 0
                                onToggled: root.sheet.setValue(fieldEntry.modelData.key, checked ? "true" : "false")
                                Keys.onEscapePressed: root.sheet.dismiss()
                                Keys.onReturnPressed: root.sheet.confirmLaunch()
                                Keys.onEnterPressed: root.sheet.confirmLaunch()
                            }
                            Controls.TextArea {
                                objectName: visible ? "quickLaunch.field." + fieldEntry.modelData.key : ""
                                visible: ["boolean", "bool"].indexOf(fieldEntry.modelData.type.toLowerCase()) < 0
                                Layout.fillWidth: true
                                padding: 8
                                wrapMode: TextEdit.Wrap
                                color: Theme.textPrimary
                                placeholderText: fieldEntry.modelData.placeholder
                                placeholderTextColor: Theme.textTertiary
                                font.pixelSize: 13
                                selectByMouse: true
                                text: root.sheet.value(fieldEntry.modelData.key)
                                onTextChanged: root.sheet.setValue(fieldEntry.modelData.key, text)
                                Keys.onEscapePressed: root.sheet.dismiss()
                                Keys.onReturnPressed: event => {
                                    if (event.modifiers & Qt.ShiftModifier) { event.accepted = false; return }
                                    root.sheet.confirmLaunch()
                                }
                                background: Rectangle {
                                    radius: 6
                                    color: Theme.surface2
                                    border.width: 0.5
                                    border.color: Theme.border
                                }
                            }
                        }
                    }
                    Text {
                        objectName: "quickLaunch.error"
                        Layout.fillWidth: true
                        visible: root.sheet.errorMessage !== ""
                        text: root.sheet.errorMessage
                        color: Theme.sheetError
                        font.pixelSize: 12
                        wrapMode: Text.Wrap
                        textFormat: Text.PlainText
                    }
                }
            }
            Rectangle { Layout.fillWidth: true; Layout.preferredHeight: 1; color: Theme.border }

            // Footer.
            RowLayout {
                Layout.fillWidth: true
                Layout.leftMargin: 16
                Layout.rightMargin: 16
                Layout.topMargin: 10
                Layout.bottomMargin: 10
                spacing: 8
                Item { Layout.fillWidth: true }
                Controls.Button {
                    objectName: "quickLaunch.cancel"
                    text: "Cancel"
                    flat: true
                    palette.buttonText: Theme.textSecondary
                    onClicked: root.sheet.dismiss()
                }
                Controls.Button {
                    id: launchButton
                    objectName: "quickLaunch.launch"
                    enabled: !root.sheet.isLaunching
                    onClicked: root.sheet.confirmLaunch()
                    background: Rectangle {
                        radius: 6
                        color: launchButton.enabled ? Theme.accent : Qt.rgba(76 / 255, 141 / 255, 1, 0.5)
                    }
                    contentItem: Row {
                        spacing: 6
                        Item {
                            width: 12
                            height: 12
                            anchors.verticalCenter: parent.verticalCenter
                            visible: root.sheet.isLaunching
                            Controls.BusyIndicator {
                                anchors.centerIn: parent
                                width: 24
                                height: 24
                                scale: 0.5
                                running: parent.visible
                            }
                        }
                        Text {
                            anchors.verticalCenter: parent.verticalCenter
                            text: root.sheet.isLaunching ? "Launching\u2026" : "Launch"
                            color: "white"
                            font.pixelSize: 13
                            font.weight: Font.DemiBold
                        }
                    }
                }
            }
        }
    }
}
