pragma ComponentBehavior: Bound

import QtQuick
import Quenlark.Controls as Shared
import QtQuick.Controls as Controls
import QtQuick.Layouts
import Quenlark.Theme
import Quenlark.Hosted

// The hosted repository's workflows: the header with the repository, the
// workflow list beside the selected workflow's details and its run prompt,
// or the load error. Everything shown comes from the view model.
Shared.ListDetailPage {
    id: root
    objectName: "pelloryWorkflows.root"

    required property PelloryWorkflowsViewModel viewModel

    // A form button: the label on `fill`, or a bare text button (underlined
    // while hovered) when the fill is transparent; a small spinner while busy.
    component FormButton: Shared.Button {
        chipHeight: 28
        leftPadding: 12
        rightPadding: 12
        spacing: 6
        tint: Theme.textPrimary
        disabledOpacity: 0.45
        fill: "transparent"
        hoverFill: fill
        borderColor: "transparent"
        underlineOnHover: fill.a === 0
    }
    readonly property PelloryWorkflowsViewModel vm: viewModel
    readonly property var workflow: vm.selectedWorkflow

    Component.onCompleted: {
        vm.appear()
        workflowList.forceActiveFocus()
    }

    title: "Quenlark Workflows"
    subtitle: vm.repoLabel
    subtitleObjectName: "pelloryWorkflows.repoLabel"
    headerItems: [
        Controls.BusyIndicator {
            Layout.preferredWidth: 16
            Layout.preferredHeight: 16
            visible: root.vm.isLoading
            running: visible
        },
        Shared.SymbolButton {
            objectName: "pelloryWorkflows.refreshButton"
            symbol: "arrow.clockwise"
            side: 20
            size: 12
            tint: Theme.textSecondary
            restingOpacity: 0.85
            onClicked: root.vm.refresh()
        }
    ]

    contentState: vm.hasLoadError ? "error" : "list"
    errorView: Item {
        objectName: "pelloryWorkflows.loadError"
        anchors.fill: parent
        Column {
            anchors.centerIn: parent
            spacing: 12
            SymbolIcon {
                anchors.horizontalCenter: parent.horizontalCenter
                width: 28
                height: 28
                name: "exclamationmark.triangle"
                color: Theme.warning
            }
            Text {
                objectName: "pelloryWorkflows.loadErrorMessage"
                anchors.horizontalCenter: parent.horizontalCenter
                text: root.vm.loadError
                color: Theme.textSecondary
                font.pixelSize: 13
                textFormat: Text.PlainText
            }
            FormButton {
                objectName: "pelloryWorkflows.retryButton"
                anchors.horizontalCenter: parent.horizontalCenter
                title: "Retry"
                tint: Theme.accent
                titleSize: 13
                titleWeight: Font.Normal
                onClicked: root.vm.refresh()
            }
        }
    }

    listWidth: 330
    listColumnObjectName: "pelloryWorkflows.list"
    list: PelloryWorkflowList {
        id: workflowList
        anchors.fill: parent
        viewModel: root.vm
    }

    detail: Rectangle {
        objectName: "pelloryWorkflows.detail"
        Layout.fillWidth: true
        Layout.fillHeight: true
        color: Theme.surface1

        Column {
            anchors.centerIn: parent
            visible: !root.vm.hasSelectedWorkflow
            spacing: 8
            SymbolIcon {
                anchors.horizontalCenter: parent.horizontalCenter
                width: 28
                height: 28
                name: "point.3.filled.connected.trianglepath.dotted"
                color: Theme.textTertiary
            }
            Text { text: "Select a workflow"; color: Theme.textTertiary; font.pixelSize: 13 }
        }

        Flickable {
            id: detailScroll
            anchors.fill: parent
            visible: root.vm.hasSelectedWorkflow
            clip: true
            boundsBehavior: Flickable.StopAtBounds
            contentHeight: detail.implicitHeight + 40
            Controls.ScrollBar.vertical: Controls.ScrollBar { policy: Controls.ScrollBar.AsNeeded }

            ColumnLayout {
                id: detail
                x: 20
                y: 20
                width: detailScroll.width - 40
                spacing: 16
                Text {
                    objectName: "pelloryWorkflows.actionMessage"
                    Layout.fillWidth: true
                    visible: root.vm.actionMessage !== ""
                    text: root.vm.actionMessage
                    color: Theme.success
                    font.pixelSize: 11
                    font.weight: Font.Medium
                    wrapMode: Text.Wrap
                    textFormat: Text.PlainText
                }
                ColumnLayout {
                    spacing: 8
                    Text {
                        text: root.workflow.name ?? ""
                        color: Theme.textPrimary
                        font.pixelSize: 17
                        font.bold: true
                        textFormat: Text.PlainText
                    }
                    Text {
                        Layout.fillWidth: true
                        text: root.workflow.displayPath ?? ""
                        color: Theme.textTertiary
                        font.family: Theme.monospaceFamily
                        font.pixelSize: 11
                        maximumLineCount: 2
                        wrapMode: Text.WrapAnywhere
                        elide: Text.ElideRight
                        textFormat: Text.PlainText
                    }
                }
                Rectangle { Layout.fillWidth: true; height: 1; color: Theme.border }
                Repeater {
                    model: root.workflow.infoRows ?? []
                    InfoRow {
                        required property var modelData
                        Layout.fillWidth: true
                        label: modelData.label
                        value: modelData.value
                    }
                }
                Rectangle { Layout.fillWidth: true; height: 1; color: Theme.border }

                Controls.AbstractButton {
                    id: runButton
                    objectName: "pelloryWorkflows.runButton"
                    Layout.fillWidth: true
                    implicitHeight: 36
                    visible: !root.vm.showRunPrompt
                    focusPolicy: Qt.StrongFocus
                    hoverEnabled: true
                    onClicked: {
                        root.vm.openRunPrompt()
                        refInput.forceActiveFocus()
                    }
                    Keys.onReturnPressed: clicked()
                    background: Rectangle {
                        radius: 8
                        color: runButton.hovered ? Qt.lighter(Theme.accent, 1.1) : Theme.accent
                        border.width: runButton.visualFocus ? 1 : 0
                        border.color: Theme.textPrimary
                    }
                    contentItem: Item {
                        Row {
                            anchors.centerIn: parent
                            spacing: 6
                            SymbolIcon {
                                anchors.verticalCenter: parent.verticalCenter
                                width: 12
                                height: 12
                                name: "play.fill"
                                color: Theme.textPrimary
                            }
                            Text { text: "Run Workflow"; color: Theme.textPrimary; font.pixelSize: 13; font.weight: Font.Medium }
                        }
                    }
                }

                ColumnLayout {
                    objectName: "pelloryWorkflows.runPrompt"
                    Layout.fillWidth: true
                    visible: root.vm.showRunPrompt
                    spacing: 12
                    Text { text: "Run workflow"; color: Theme.textPrimary; font.pixelSize: 12; font.weight: Font.DemiBold }
                    Text { text: "Choose the git ref to run against."; color: Theme.textTertiary; font.pixelSize: 11 }
                    InfoRow { Layout.fillWidth: true; label: "Workflow"; value: root.workflow.name ?? "" }
                    InputField {
                        id: refInput
                        objectName: "pelloryWorkflows.refInput"
                        Layout.fillWidth: true
                        placeholderText: "Git ref"
                        text: root.vm.refInput
                        onTextEdited: root.vm.refInput = text
                        // Return only ends the edit.
                        Keys.onReturnPressed: runConfirm.forceActiveFocus()
                    }
                    Row {
                        spacing: 8
                        FormButton {
                            id: runConfirm
                            objectName: "pelloryWorkflows.runConfirmButton"
                            title: root.vm.isTriggering ? "Running..." : "Run"
                            fill: root.vm.isTriggering ? Qt.rgba(76 / 255, 141 / 255, 1, 0.6) : Theme.accent
                            titleSize: 12
                            leftPadding: 14
                            rightPadding: 14
                            chipHeight: 30
                            busy: root.vm.isTriggering
                            enabled: !root.vm.isTriggering
                            opacity: 1
                            onClicked: root.vm.run()
                        }
                        FormButton {
                            objectName: "pelloryWorkflows.cancelButton"
                            title: "Cancel"
                            fill: Theme.pillFill
                            tint: Theme.textSecondary
                            titleSize: 12
                            leftPadding: 14
                            rightPadding: 14
                            chipHeight: 30
                            enabled: !root.vm.isTriggering
                            onClicked: {
                                root.vm.closeRunPrompt()
                                runButton.forceActiveFocus()
                            }
                        }
                    }
                    Text {
                        objectName: "pelloryWorkflows.promptError"
                        Layout.fillWidth: true
                        visible: root.vm.promptError !== ""
                        text: root.vm.promptError
                        color: Theme.danger
                        font.pixelSize: 11
                        wrapMode: Text.Wrap
                        textFormat: Text.PlainText
                    }
                }
            }
        }
    }
}
