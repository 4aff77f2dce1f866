pragma ComponentBehavior: Bound

import QtQuick
import QtQuick.Controls as Controls
import Quenlark.Theme
import Quenlark.Workflows

// The Launch tab: the workflow doctor, the task graph, the typed launch form
// and the Run button with the last run's status and the last launch error.
// Tab walks the form's controls, each scrolled into view.
Flickable {
    id: tab
    required property WorkflowsViewModel viewModel

    function focusForm() { runButton.forceActiveFocus() }

    // The control the keyboard is in stays in view as Tab walks the form.
    readonly property Item focusedItem: Window.activeFocusItem
    onFocusedItemChanged: showFocused()
    function showFocused() {
        let inside = false
        for (let item = focusedItem; item; item = item.parent) {
            if (item === content) {
                inside = true
                break
            }
        }
        if (!inside)
            return
        const margin = 12
        const top = focusedItem.mapToItem(content, 0, 0).y + content.y - margin
        const bottom = top + focusedItem.height + 2 * margin
        if (top < contentY)
            contentY = Math.max(0, top)
        else if (bottom > contentY + height)
            contentY = Math.max(0, Math.min(contentHeight - height, bottom - height))
    }

    contentWidth: width
    contentHeight: content.implicitHeight + 40
    clip: true
    boundsBehavior: Flickable.StopAtBounds
    Controls.ScrollBar.vertical: Controls.ScrollBar { policy: Controls.ScrollBar.AsNeeded }

    Column {
        id: content
        x: 20
        y: 20
        width: tab.width - 40
        spacing: 20

        // The doctor.
        Column {
            width: parent.width
            spacing: 8
            Item {
                width: parent.width
                height: 28
                Text {
                    anchors.verticalCenter: parent.verticalCenter
                    text: "WORKFLOW DOCTOR"
                    color: Theme.textTertiary
                    font.pixelSize: 10
                    font.bold: true
                }
                Controls.AbstractButton {
                    id: doctorButton
                    objectName: "workflows.doctorButton"
                    anchors.right: parent.right
                    height: 28
                    implicitWidth: doctorLabel.implicitWidth + 20
                    enabled: !tab.viewModel.doctor.isRunning && tab.viewModel.hasSelection
                    focusPolicy: Qt.TabFocus
                    onClicked: tab.viewModel.doctor.start()
                    Keys.onReturnPressed: tab.viewModel.doctor.start()
                    background: Rectangle {
                        radius: 6
                        color: Qt.rgba(76 / 255, 141 / 255, 1, 0.12)
                        border.width: doctorButton.visualFocus ? 1 : 0
                        border.color: Theme.accent
                    }
                    contentItem: Item { // qmllint disable deferred-property-id
                        Row {
                            id: doctorLabel
                            anchors.centerIn: parent
                            spacing: 5
                            Controls.BusyIndicator {
                                anchors.verticalCenter: parent.verticalCenter
                                visible: tab.viewModel.doctor.isRunning
                                width: 22
                                height: 22
                                scale: 0.45
                                running: visible
                            }
                            SymbolIcon {
                                anchors.verticalCenter: parent.verticalCenter
                                width: 11
                                height: 11
                                name: "stethoscope"
                                color: Theme.accent
                            }
                            Text {
                                anchors.verticalCenter: parent.verticalCenter
                                text: tab.viewModel.doctor.isRunning ? "Running..." : "Run Doctor"
                                color: Theme.accent
                                font.pixelSize: 11
                                font.weight: Font.Medium
                            }
                        }
                    }
                }
            }
            Text {
                objectName: "workflows.doctorHint"
                visible: tab.viewModel.doctor.issues.length === 0
                width: parent.width
                text: tab.viewModel.doctor.error !== "" ? tab.viewModel.doctor.error
                                                       : "Run diagnostics to verify workflow launch readiness."
                color: tab.viewModel.doctor.error !== "" ? Theme.warning : Theme.textTertiary
                font.pixelSize: 11
                wrapMode: Text.Wrap
                textFormat: Text.PlainText
            }
            Rectangle {
                objectName: "workflows.doctorResults"
                visible: tab.viewModel.doctor.issues.length > 0
                width: parent.width
                height: results.implicitHeight + 20
                radius: 6
                color: Theme.surface2
                border.width: 1
                border.color: Theme.border
                Column {
                    id: results
                    x: 10
                    y: 10
                    width: parent.width - 20
                    spacing: 6
                    Repeater {
                        model: tab.viewModel.doctor.issues
                        Row {
                            required property var modelData
                            width: results.width
                            spacing: 8
                            SymbolIcon {
                                y: 2
                                width: 10
                                height: 10
                                name: parent.modelData.symbol
                                color: Theme[parent.modelData.color] || Theme.textTertiary
                            }
                            Text {
                                width: parent.width - 18
                                text: parent.modelData.message
                                color: Theme.textSecondary
                                font.pixelSize: 11
                                wrapMode: Text.Wrap
                                textFormat: Text.PlainText
                            }
                        }
                    }
                    Text {
                        text: tab.viewModel.doctor.passed ? "All checks passed."
                                                         : "Issues found. Review warnings and errors above."
                        color: tab.viewModel.doctor.passed ? Theme.success : Theme.warning
                        font.pixelSize: 10
                    }
                }
            }
        }

        Rectangle { width: parent.width; height: 1; color: Theme.border }

        WorkflowGraphSection {
            width: parent.width
            graph: tab.viewModel.launch.graph
            showDetails: tab.viewModel.launch.showDAGDetails
            onToggleDetails: tab.viewModel.launch.toggleDAGDetails()
        }

        Rectangle { width: parent.width; height: 1; color: Theme.border }

        // The launch form.
        Column {
            width: parent.width
            spacing: 8
            Text {
                text: "LAUNCH INPUTS"
                color: Theme.textTertiary
                font.pixelSize: 10
                font.bold: true
            }
            Row {
                visible: tab.viewModel.launch.formState === "loading"
                spacing: 8
                Controls.BusyIndicator {
                    anchors.verticalCenter: parent.verticalCenter
                    width: 28
                    height: 28
                    scale: 0.5
                    running: parent.visible
                }
                Text {
                    anchors.verticalCenter: parent.verticalCenter
                    text: "Loading launch fields..."
                    color: Theme.textTertiary
                    font.pixelSize: 11
                }
            }
            Text {
                visible: tab.viewModel.launch.formState === "none"
                width: parent.width
                text: "No dynamic input fields were detected. Running this workflow will require confirmation."
                color: Theme.textTertiary
                font.pixelSize: 11
                wrapMode: Text.Wrap
            }
            // The widest label of the form: every field's control starts after it.
            QtObject {
                id: launchFieldLabels
                property real width: {
                    let widest = 0
                    for (let i = 0; i < launchFieldRows.count; ++i) {
                        const item = launchFieldRows.itemAt(i)
                        if (item)
                            widest = Math.max(widest, item.labelWidth)
                    }
                    return widest
                }
            }
            Repeater {
                id: launchFieldRows
                // By count, so an edit updates the rows in place and the
                // control being typed in keeps its focus.
                model: tab.viewModel.launch.formState === "fields" ? tab.viewModel.launch.fields.length : 0
                WorkflowLaunchField {
                    required property int index
                    width: parent.width
                    labelColumnWidth: launchFieldLabels.width
                    field: tab.viewModel.launch.fields[index] || ({})
                    onEdited: text => tab.viewModel.launch.setInput(field.key, text)
                    onToggled: on => tab.viewModel.launch.setBoolean(field.key, on)
                    onFieldLeft: tab.viewModel.launch.leaveField(field.key)
                }
            }
        }

        Controls.AbstractButton {
            id: runButton
            objectName: "workflows.runButton"
            width: parent.width
            height: 36
            enabled: tab.viewModel.launch.runEnabled
            focusPolicy: Qt.StrongFocus
            onClicked: tab.viewModel.launch.run()
            Keys.onReturnPressed: tab.viewModel.launch.run()
            Keys.onEnterPressed: tab.viewModel.launch.run()
            background: Rectangle {
                radius: 8
                color: Qt.rgba(76 / 255, 141 / 255, 1, runButton.enabled ? 1 : 0.5)
                border.width: runButton.visualFocus ? 2 : 0
                border.color: Theme.textPrimary
            }
            contentItem: Item {
                Row {
                    anchors.centerIn: parent
                    spacing: 8
                    Controls.BusyIndicator {
                        anchors.verticalCenter: parent.verticalCenter
                        visible: tab.viewModel.launch.isLaunching
                        width: 24
                        height: 24
                        scale: 0.5
                        running: visible
                    }
                    SymbolIcon {
                        anchors.verticalCenter: parent.verticalCenter
                        width: 12
                        height: 12
                        name: "play.fill"
                        color: Theme.textPrimary
                    }
                    Text {
                        anchors.verticalCenter: parent.verticalCenter
                        text: tab.viewModel.launch.isLaunching ? "Launching..." : "Run Workflow"
                        color: Theme.textPrimary
                        font.pixelSize: 13
                        font.weight: Font.Medium
                    }
                }
            }
        }

        Row {
            visible: tab.viewModel.lastRun.text !== undefined // qmllint disable type
            spacing: 5
            SymbolIcon {
                anchors.verticalCenter: parent.verticalCenter
                width: 11
                height: 11
                name: tab.viewModel.lastRun.symbol || "" // qmllint disable type
                color: Theme[tab.viewModel.lastRun.color || "textTertiary"] // qmllint disable type
            }
            Text {
                text: tab.viewModel.lastRun.text || "" // qmllint disable type
                color: Theme[tab.viewModel.lastRun.color || "textTertiary"] // qmllint disable type
                font.pixelSize: 11
            }
        }
        Text {
            objectName: "workflows.launchError"
            visible: tab.viewModel.launch.runError !== ""
            width: parent.width
            text: tab.viewModel.launch.runError
            color: Theme.danger
            font.pixelSize: 11
            wrapMode: Text.Wrap
            textFormat: Text.PlainText
        }
    }
}
