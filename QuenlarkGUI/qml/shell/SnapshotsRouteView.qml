pragma ComponentBehavior: Bound

import QtQuick
import Quenlark.Controls as Shared
import QtQuick.Controls
import QtQuick.Layouts
import Quenlark.Runkit as Runkit
import Quenlark.Shell
import Quenlark.Theme

// The snapshots destination: the runs newest first on the left, the selected
// run's facts and "Open Snapshots" on the right.
Rectangle {
    id: root
    color: Theme.surface1

    required property SnapshotsRouteViewModel viewModel
    readonly property bool isLoading: viewModel.isLoading

    Component.onCompleted: viewModel.loadRuns()

    component FactRow: RowLayout {
        property string label
        property string value
        spacing: 8
        Label {
            Layout.preferredWidth: 72
            text: parent.label
            color: Theme.textTertiary
            font.pixelSize: 10
        }
        Label {
            Layout.fillWidth: true
            text: parent.value
            textFormat: Text.PlainText
            elide: Text.ElideRight
            color: Theme.textSecondary
            font.family: Theme.monospaceFamily
            font.pixelSize: 10
        }
    }

    ColumnLayout {
        anchors.fill: parent
        spacing: 0

        // Header.
        Item {
            Layout.fillWidth: true
            Layout.preferredHeight: 52
            RowLayout {
                anchors.fill: parent
                anchors.leftMargin: 16
                anchors.rightMargin: 16
                ColumnLayout {
                    spacing: 3
                    Label {
                        text: "Timeline / Snapshots"
                        color: Theme.textPrimary
                        font.pixelSize: 15
                        font.bold: true
                    }
                    Label {
                        text: "Choose a run to inspect snapshots."
                        color: Theme.textTertiary
                        font.pixelSize: 11
                    }
                }
                Item { Layout.fillWidth: true }
                BusyIndicator {
                    Layout.preferredWidth: 16
                    Layout.preferredHeight: 16
                    visible: root.viewModel.isLoading
                    running: visible
                }
                Button {
                    id: refresh
                    objectName: "snapshots.refresh"
                    Layout.preferredHeight: 24
                    leftPadding: 10
                    rightPadding: 10
                    onClicked: root.viewModel.loadRuns()
                    background: Rectangle {
                        radius: 6
                        color: Theme.pillFill
                        border.color: Theme.border
                        border.width: 1
                    }
                    contentItem: Row {
                        spacing: 4
                        SymbolIcon {
                            anchors.verticalCenter: parent.verticalCenter
                            width: 10
                            height: 10
                            name: "arrow.clockwise"
                            color: Theme.textSecondary
                        }
                        Label {
                            anchors.verticalCenter: parent.verticalCenter
                            text: "Refresh"
                            color: Theme.textSecondary
                            font.pixelSize: 11
                            font.weight: Font.Medium
                        }
                    }
                }
            }
            Rectangle {
                anchors.left: parent.left
                anchors.right: parent.right
                anchors.bottom: parent.bottom
                height: 1
                color: Theme.border
            }
        }

        // Loading.
        ColumnLayout {
            Layout.fillWidth: true
            Layout.fillHeight: true
            visible: root.viewModel.isLoading
            spacing: 8
            Item { Layout.fillHeight: true }
            BusyIndicator {
                Layout.alignment: Qt.AlignHCenter
                running: parent.visible
            }
            Label {
                Layout.alignment: Qt.AlignHCenter
                text: "Loading runs..."
                color: Theme.textTertiary
                font.pixelSize: 12
            }
            Item { Layout.fillHeight: true }
        }

        // Error.
        ColumnLayout {
            Layout.fillWidth: true
            Layout.fillHeight: true
            Layout.margins: 20
            visible: !root.viewModel.isLoading && root.viewModel.error !== ""
            spacing: 10
            Item { Layout.fillHeight: true }
            SymbolIcon {
                Layout.alignment: Qt.AlignHCenter
                Layout.preferredWidth: 24
                Layout.preferredHeight: 24
                name: "exclamationmark.triangle"
                color: Theme.warning
            }
            Label {
                Layout.fillWidth: true
                text: root.viewModel.error
                textFormat: Text.PlainText
                horizontalAlignment: Text.AlignHCenter
                wrapMode: Text.Wrap
                color: Theme.textSecondary
                font.pixelSize: 12
            }
            Button {
                objectName: "snapshots.retry"
                Layout.alignment: Qt.AlignHCenter
                flat: true
                onClicked: root.viewModel.loadRuns()
                contentItem: Label {
                    text: "Retry"
                    color: Theme.accent
                    font.pixelSize: 11
                    font.bold: true
                }
                background: Item {}
            }
            Item { Layout.fillHeight: true }
        }

        // Empty.
        ColumnLayout {
            Layout.fillWidth: true
            Layout.fillHeight: true
            visible: !root.viewModel.isLoading && root.viewModel.error === "" && root.viewModel.runCount === 0
            spacing: 8
            Item { Layout.fillHeight: true }
            SymbolIcon {
                Layout.alignment: Qt.AlignHCenter
                Layout.preferredWidth: 24
                Layout.preferredHeight: 24
                name: "clock.arrow.circlepath"
                color: Theme.textTertiary
            }
            Label {
                Layout.alignment: Qt.AlignHCenter
                text: "No runs found"
                color: Theme.textTertiary
                font.pixelSize: 12
            }
            Label {
                Layout.alignment: Qt.AlignHCenter
                text: "Run a workflow first, then open snapshots."
                color: Theme.textTertiary
                font.pixelSize: 11
            }
            Item { Layout.fillHeight: true }
        }

        // List and detail.
        RowLayout {
            Layout.fillWidth: true
            Layout.fillHeight: true
            spacing: 0
            visible: !root.viewModel.isLoading && root.viewModel.error === "" && root.viewModel.runCount > 0

            Rectangle {
                Layout.preferredWidth: 340
                Layout.fillHeight: true
                color: Theme.surface2
                ListView {
                    id: runList
                    objectName: "snapshots.list"
                    anchors.fill: parent
                    anchors.margins: 12
                    spacing: 8
                    clip: true
                    model: root.viewModel.runs
                    ScrollBar.vertical: ScrollBar { policy: ScrollBar.AlwaysOn }
                    Shared.PullToRefresh {
                        flickable: runList
                        onRefresh: root.viewModel.loadRuns()
                    }
                    delegate: Button {
                        id: row
                        required property string runId
                        required property string title
                        required property string status
                        required property string statusColor
                        required property string started
                        required property string slug
                        readonly property bool selected: runId === root.viewModel.selectedRunId
                        objectName: "snapshots.run." + slug
                        width: runList.width - 12
                        padding: 10
                        onClicked: root.viewModel.select(runId)
                        background: Shared.SidebarRowBackground {
                            cornerRadius: 8
                            isSelected: row.selected
                            defaultFill: Theme.surface2
                            border.color: Theme.border
                            border.width: 1
                        }
                        contentItem: ColumnLayout {
                            spacing: 4
                            RowLayout {
                                Label {
                                    Layout.fillWidth: true
                                    text: row.title
                                    textFormat: Text.PlainText
                                    elide: Text.ElideRight
                                    color: Theme.textPrimary
                                    font.pixelSize: 12
                                    font.weight: Font.Medium
                                }
                                Label {
                                    text: row.status
                                    color: row.statusColor
                                    font.pixelSize: 9
                                    font.bold: true
                                }
                            }
                            RowLayout {
                                Runkit.RunIdText {
                                    Layout.fillWidth: true
                                    runId: row.runId
                                }
                                Label {
                                    visible: row.started !== ""
                                    text: row.started
                                    color: Theme.textTertiary
                                    font.family: Theme.monospaceFamily
                                    font.pixelSize: 9
                                }
                            }
                        }
                    }
                }
            }

            Rectangle {
                Layout.preferredWidth: 1
                Layout.fillHeight: true
                color: Theme.border
            }

            // Nothing selected: the placeholder fills the pane.
            ColumnLayout {
                objectName: "snapshots.detail.placeholder"
                Layout.fillWidth: true
                Layout.fillHeight: true
                visible: root.viewModel.selectedRunId === ""
                spacing: 8
                Item { Layout.fillHeight: true }
                SymbolIcon {
                    Layout.alignment: Qt.AlignHCenter
                    Layout.preferredWidth: 20
                    Layout.preferredHeight: 20
                    name: "clock.arrow.circlepath"
                    color: Theme.textTertiary
                }
                Label {
                    Layout.alignment: Qt.AlignHCenter
                    text: "Select a run"
                    color: Theme.textTertiary
                    font.pixelSize: 12
                }
                Item { Layout.fillHeight: true }
            }

            ColumnLayout {
                objectName: "snapshots.detail"
                Layout.fillWidth: true
                Layout.fillHeight: true
                Layout.margins: 16
                visible: root.viewModel.selectedRunId !== ""
                spacing: 12
                readonly property var run: root.viewModel.selectedRun

                Label {
                    objectName: "snapshots.detail.title"
                    Layout.fillWidth: true
                    text: parent.run.title || ""
                    textFormat: Text.PlainText
                    elide: Text.ElideRight
                    color: Theme.textPrimary
                    font.pixelSize: 15
                    font.bold: true
                }
                FactRow { Layout.fillWidth: true; label: "Run ID"; value: parent.run.runId || "" }
                FactRow { Layout.fillWidth: true; label: "Status"; value: parent.run.status || "" }
                FactRow { Layout.fillWidth: true; label: "Started"; value: parent.run.started || "" }
                FactRow { Layout.fillWidth: true; label: "Elapsed"; value: parent.run.elapsed || "" }
                Rectangle {
                    Layout.fillWidth: true
                    Layout.preferredHeight: 1
                    color: Theme.border
                }
                Label {
                    text: "Open Timeline"
                    color: Theme.textSecondary
                    font.pixelSize: 11
                    font.bold: true
                }
                Label {
                    Layout.fillWidth: true
                    wrapMode: Text.Wrap
                    text: "Open the snapshots viewer for this run to inspect timeline frames, then fork or replay."
                    color: Theme.textTertiary
                    font.pixelSize: 11
                }
                Button {
                    objectName: "snapshots.open"
                    Layout.preferredHeight: 28
                    leftPadding: 12
                    rightPadding: 12
                    onClicked: root.viewModel.openSnapshots()
                    background: Rectangle {
                        radius: 7
                        color: Theme.pillFill
                        border.color: Theme.border
                        border.width: 1
                    }
                    contentItem: Row {
                        spacing: 6
                        SymbolIcon {
                            anchors.verticalCenter: parent.verticalCenter
                            width: 10
                            height: 10
                            name: "clock.arrow.circlepath"
                            color: Theme.textPrimary
                        }
                        Label {
                            anchors.verticalCenter: parent.verticalCenter
                            text: "Open Snapshots"
                            color: Theme.textPrimary
                            font.pixelSize: 11
                            font.weight: Font.DemiBold
                        }
                    }
                }
                Item { Layout.fillHeight: true }
            }
        }
    }
}
