pragma ComponentBehavior: Bound

import QtQuick
import QtQuick.Controls
import QtQuick.Dialogs
import QtQuick.Layouts
import Quenlark.Theme
import Quenlark.Operator
import Quenlark.Controls as Shared

// The operator sidebar at the window's trailing side: folded to a 30-point
// strip, or unfolded to a 360-point panel with the status pills, the message
// log, the capture and launch buttons and the goal field.
Rectangle {
    id: root
    objectName: sidebar.expanded ? "guiControl.sidebar.expanded" : "guiControl.sidebar.collapsed"
    required property OperatorSidebarModel sidebar
    implicitWidth: sidebar.expanded ? 360 : 30
    color: Theme.surface1
    clip: true

    // An action button of the sidebar: its text on a faint fill with a thin
    // outline, the full width it is given, 28 points high.
    component ActionButton: Shared.Button {
        title: text
        stretchTitle: true
        chipHeight: 28
        tint: Theme.textSecondary
        titleWeight: Font.DemiBold
        disabledOpacity: 1
        fill: Theme.inputBackground
        hoverFill: Qt.rgba(1, 1, 1, 0.08)
        pressedFill: Qt.rgba(1, 1, 1, 0.10)
        borderColor: Theme.border
    }

    Behavior on implicitWidth {
        NumberAnimation { duration: 180; easing.type: Easing.OutCubic }
    }

    // The line along the leading edge.
    Rectangle { width: 1; height: parent.height; color: Theme.border; z: 2 }

    // Folded: the strip with its open button.
    AbstractButton {
        objectName: "guiControl.sidebar.open"
        visible: !root.sidebar.expanded
        anchors.fill: parent
        anchors.leftMargin: 1
        focusPolicy: Qt.StrongFocus
        onClicked: root.sidebar.setExpanded(true)
        Keys.onReturnPressed: clicked()
        contentItem: Item {
            Column {
                anchors.horizontalCenter: parent.horizontalCenter
                y: 16
                spacing: 8
                SymbolIcon {
                    anchors.horizontalCenter: parent.horizontalCenter
                    width: 13
                    height: 13
                    name: "cursorarrow.click.2"
                    color: Theme.textSecondary
                }
                Item {
                    width: 22
                    height: 52
                    Text {
                        anchors.centerIn: parent
                        text: "Agent"
                        rotation: -90
                        color: Theme.textSecondary
                        font.pixelSize: 10
                        font.bold: true
                    }
                }
            }
        }
        background: Rectangle { color: "transparent" }
    }

    // Unfolded: the panel.
    ColumnLayout {
        visible: root.sidebar.expanded
        anchors.fill: parent
        anchors.leftMargin: 1
        spacing: 0

        // Header.
        Rectangle {
            Layout.fillWidth: true
            Layout.preferredHeight: 48
            color: Theme.surface2
            Rectangle { anchors.bottom: parent.bottom; width: parent.width; height: 1; color: Theme.border }
            RowLayout {
                anchors.fill: parent
                anchors.leftMargin: 12
                anchors.rightMargin: 12
                spacing: 10
                SymbolIcon {
                    Layout.preferredWidth: 15
                    Layout.preferredHeight: 15
                    name: "cursorarrow.click.2"
                    color: Theme.accent
                }
                ColumnLayout {
                    Layout.fillWidth: true
                    spacing: 2
                    Text {
                        text: "Quenlark Operator"
                        color: Theme.textPrimary
                        font.pixelSize: 13
                        font.bold: true
                    }
                    Text {
                        objectName: "guiControl.route"
                        Layout.fillWidth: true
                        text: "Route: " + root.sidebar.routeTitle
                        textFormat: Text.PlainText
                        color: Theme.textTertiary
                        font.pixelSize: 10
                        elide: Text.ElideRight
                        maximumLineCount: 1
                    }
                }
                AbstractButton {
                    objectName: "guiControl.sidebar.close"
                    implicitWidth: 26
                    implicitHeight: 26
                    focusPolicy: Qt.StrongFocus
                    onClicked: root.sidebar.setExpanded(false)
                    Keys.onReturnPressed: clicked()
                    contentItem: Item {
                        SymbolIcon {
                            anchors.centerIn: parent
                            width: 13
                            height: 13
                            name: "sidebar.right"
                            color: Theme.textSecondary
                        }
                    }
                    background: Rectangle {
                        radius: 6
                        color: Theme.inputBackground
                        border.width: parent.activeFocus ? 1 : 0
                        border.color: Theme.accent
                    }
                }
            }
        }

        // Status row.
        Rectangle {
            Layout.fillWidth: true
            Layout.preferredHeight: statusRow.implicitHeight + 16
            color: "transparent"
            Rectangle { anchors.bottom: parent.bottom; width: parent.width; height: 1; color: Theme.border }
            RowLayout {
                id: statusRow
                anchors.fill: parent
                anchors.leftMargin: 12
                anchors.rightMargin: 12
                anchors.topMargin: 8
                anchors.bottomMargin: 8
                spacing: 8
                OperatorStatusPill {
                    objectName: "guiControl.status.cli"
                    label: "CLI"
                    lit: root.sidebar.cliAvailable
                }
                OperatorStatusPill {
                    objectName: "guiControl.status.server"
                    label: "Server"
                    lit: root.sidebar.isConnected
                }
                OperatorStatusPill {
                    objectName: "guiControl.status.terminals"
                    label: root.sidebar.terminalCount + " terminals"
                    lit: root.sidebar.terminalCount !== 0
                }
                Item { Layout.fillWidth: true }
            }
        }

        // Message log.
        Rectangle {
            Layout.fillWidth: true
            Layout.fillHeight: true
            color: Qt.rgba(12 / 255, 14 / 255, 22 / 255, 0.55)
            ListView {
                id: log
                objectName: "guiControl.messages"
                anchors.fill: parent
                anchors.margins: 12
                clip: true
                spacing: 10
                model: root.sidebar.messages
                boundsBehavior: Flickable.StopAtBounds
                keyNavigationEnabled: true
                activeFocusOnTab: true
                ScrollBar.vertical: ScrollBar { policy: ScrollBar.AsNeeded }
                delegate: Rectangle {
                    id: row
                    required property int index
                    required property string role
                    required property string label
                    required property string text
                    required property string time
                    width: ListView.view.width
                    implicitHeight: body.implicitHeight + 20
                    radius: 8
                    color: role === "user" ? Theme.bubbleUser : role === "agent" ? Theme.bubbleAssistant
                                                                                  : Theme.bubbleSystem
                    border.width: ListView.isCurrentItem && log.activeFocus ? 1 : 0
                    border.color: Theme.accent
                    ColumnLayout {
                        id: body
                        anchors.fill: parent
                        anchors.margins: 10
                        spacing: 5
                        RowLayout {
                            spacing: 6
                            Text {
                                text: row.label
                                color: row.role === "user" ? Theme.accent : row.role === "agent" ? Theme.success
                                                                                                : Theme.warning
                                font.pixelSize: 10
                                font.bold: true
                            }
                            Text {
                                text: row.time
                                color: Theme.textTertiary
                                font.pixelSize: 9
                            }
                        }
                        TextEdit {
                            Layout.fillWidth: true
                            text: row.text
                            textFormat: TextEdit.PlainText
                            readOnly: true
                            selectByMouse: true
                            wrapMode: TextEdit.Wrap
                            color: Theme.textSecondary
                            selectionColor: Theme.rowSelected
                            font.pixelSize: 11
                        }
                    }
                }
            }
        }

        // Actions.
        Rectangle {
            Layout.fillWidth: true
            Layout.preferredHeight: actions.implicitHeight + 24
            color: "transparent"
            Rectangle { anchors.top: parent.top; width: parent.width; height: 1; color: Theme.border }
            Rectangle { anchors.bottom: parent.bottom; width: parent.width; height: 1; color: Theme.border }
            GridLayout {
                id: actions
                anchors.fill: parent
                anchors.margins: 12
                columns: 2
                rowSpacing: 8
                columnSpacing: 8
                ActionButton {
                    objectName: "guiControl.action.snapshot"
                    Layout.fillWidth: true
                    Layout.preferredWidth: 1
                    text: "Snapshot"
                    onClicked: root.sidebar.postSnapshot()
                }
                ActionButton {
                    objectName: "guiControl.action.screenshot"
                    Layout.fillWidth: true
                    Layout.preferredWidth: 1
                    text: "Screenshot"
                    onClicked: confirmDialog.open()
                }
                ActionButton {
                    objectName: "guiControl.action.terminal"
                    Layout.fillWidth: true
                    Layout.preferredWidth: 1
                    text: "Terminal"
                    enabled: !root.sidebar.capturingTerminal
                    onClicked: root.sidebar.captureFocusedTerminal()
                }
                ActionButton {
                    objectName: "guiControl.action.quenlarkTUI"
                    Layout.fillWidth: true
                    Layout.preferredWidth: 1
                    text: "Quenlark TUI"
                    onClicked: root.sidebar.openQuenlarkTUI()
                }
                ActionButton {
                    objectName: "guiControl.action.codex"
                    Layout.fillWidth: true
                    Layout.preferredWidth: 1
                    text: "Codex"
                    onClicked: root.sidebar.openCodex()
                }
                Item { Layout.fillWidth: true; Layout.preferredWidth: 1 }
            }
        }

        // Goal input.
        RowLayout {
            Layout.fillWidth: true
            Layout.margins: 12
            spacing: 8
            TextField {
                id: input
                objectName: "guiControl.input"
                Layout.fillWidth: true
                Layout.preferredHeight: 34
                placeholderText: "Give the operator a goal"
                placeholderTextColor: Theme.textTertiary
                text: root.sidebar.inputText
                onTextEdited: root.sidebar.inputText = text
                onAccepted: root.sidebar.submitGoal()
                color: Theme.textPrimary
                font.pixelSize: 12
                leftPadding: 10
                rightPadding: 10
                background: Rectangle {
                    radius: 6
                    color: Theme.inputBackground
                    border.width: input.activeFocus ? 1 : 0
                    border.color: Theme.accent
                }
            }
            AbstractButton {
                objectName: "guiControl.send"
                implicitWidth: 34
                implicitHeight: 34
                focusPolicy: Qt.StrongFocus
                onClicked: root.sidebar.submitGoal()
                Keys.onReturnPressed: clicked()
                contentItem: Item {
                    SymbolIcon {
                        anchors.centerIn: parent
                        width: 12
                        height: 12
                        name: "arrow.up"
                        color: Theme.textPrimary
                    }
                }
                background: Rectangle { radius: 6; color: Theme.accent }
            }
        }
    }

    // The screenshot confirmation.
    Dialog {
        id: confirmDialog
        objectName: "guiControl.screenshotConfirm"
        parent: Overlay.overlay
        anchors.centerIn: parent
        modal: true
        width: 420
        title: "Capture app screenshot?"
        closePolicy: Popup.CloseOnEscape
        background: Rectangle { color: Theme.surface2; radius: 10; border.color: Theme.border }
        header: Label {
            text: confirmDialog.title
            color: Theme.textPrimary
            font.pixelSize: 15
            font.weight: Font.DemiBold
            padding: 18
            bottomPadding: 4
        }
        contentItem: Label {
            text: "Screenshots may include chat history, terminal output, and other sensitive data."
            wrapMode: Text.Wrap
            color: Theme.textSecondary
            font.pixelSize: 13
        }
        footer: DialogButtonBox {
            Button {
                objectName: "guiControl.screenshotConfirm.capture"
                text: "Capture and Save\u2026"
                onClicked: {
                    confirmDialog.close()
                    // After the dialog has left the picture.
                    Qt.callLater(() => root.sidebar.captureScreenshot(root.Window.window)) // qmllint disable type
                }
            }
            Button {
                objectName: "guiControl.screenshotConfirm.cancel"
                text: "Cancel"
                DialogButtonBox.buttonRole: DialogButtonBox.RejectRole // qmllint disable type
            }
        }
    }

    FileDialog {
        id: saveDialog
        title: root.sidebar.saveDialogTitle
        fileMode: FileDialog.SaveFile
        defaultSuffix: "png"
        nameFilters: ["PNG images (*.png)"]
        onAccepted: root.sidebar.screenshotLocationChosen(selectedFile)
        onRejected: root.sidebar.screenshotLocationCancelled()
    }
    Connections {
        target: root.sidebar
        function onSaveFileRequested(suggestedName) {
            saveDialog.selectedFile = saveDialog.currentFolder + "/" + suggestedName
            saveDialog.open()
        }
    }
}
