pragma ComponentBehavior: Bound
import QtQuick
import QtQuick.Layouts
import QtQuick.Controls as Controls
import Quenlark.Theme
import Quenlark.Controls as Shared

// The snapshots sheet of a run: the list of snapshots (newest first) beside
// the selected one's details, with Refresh, Fork, Replay and Close.
Rectangle {
    id: sheet
    objectName: "view.runsnapshots"
    required property var viewModel
    color: Theme.surface1

    Component.onCompleted: viewModel.refresh()

    component HeaderChip: Shared.Button {
        id: headerChip
        tintName: "textSecondary"
        chipHeight: 24
        fillOpacity: 0
        borderOpacity: 0
        disabledOpacity: 0.5
        background: Rectangle {
            radius: 6
            color: headerChip.hovered && headerChip.enabled ? Theme.pillFill : Theme.inputBackground
            border.width: 1
            border.color: Theme.border
        }
    }

    ColumnLayout {
        anchors.fill: parent
        spacing: 0
        Item {
            Layout.fillWidth: true
            Layout.preferredHeight: 52
            RowLayout {
                anchors.fill: parent
                anchors.leftMargin: 16
                anchors.rightMargin: 16
                spacing: 8
                ColumnLayout {
                    spacing: 2
                    Text { text: "Snapshots"; color: Theme.textPrimary; font.pixelSize: 15; font.bold: true }
                    Text {
                        text: sheet.viewModel.subtitle
                        color: Theme.textTertiary
                        font.family: Theme.monospaceFamily
                        font.pixelSize: 11
                        textFormat: Text.PlainText
                    }
                }
                Item { Layout.fillWidth: true }
                Controls.BusyIndicator {
                    Layout.preferredWidth: 16
                    Layout.preferredHeight: 16
                    visible: sheet.viewModel.isLoading
                    running: visible
                }
                HeaderChip {
                    objectName: "runsnapshots.action.refresh"
                    symbol: "arrow.clockwise"; title: "Refresh"
                    onClicked: sheet.viewModel.refresh()
                }
                HeaderChip {
                    objectName: "runsnapshots.action.fork"
                    symbol: "arrow.triangle.branch"; title: "Fork"
                    enabled: sheet.viewModel.hasSelection
                    onClicked: sheet.viewModel.fork()
                }
                HeaderChip {
                    objectName: "runsnapshots.action.replay"
                    symbol: "play.circle"; title: "Replay"
                    enabled: sheet.viewModel.hasSelection
                    onClicked: sheet.viewModel.replay()
                }
                HeaderChip {
                    objectName: "runsnapshots.close"
                    symbol: "xmark"; title: "Close"
                    onClicked: sheet.viewModel.close()
                }
            }
            Rectangle { anchors.bottom: parent.bottom; width: parent.width; height: 1; color: Theme.border }
        }

        Rectangle {
            Layout.fillWidth: true
            Layout.preferredHeight: visible ? 30 : 0
            visible: sheet.viewModel.actionMessage !== ""
            color: Theme.surface2
            Text {
                anchors.verticalCenter: parent.verticalCenter
                x: 16
                width: parent.width - 32
                text: sheet.viewModel.actionMessage
                color: Theme[sheet.viewModel.actionMessageColor]
                font.pixelSize: 11
                font.weight: Font.Medium
                elide: Text.ElideRight
                textFormat: Text.PlainText
            }
            Rectangle { anchors.bottom: parent.bottom; width: parent.width; height: 1; color: Theme.border }
        }

        Item {
            id: content
            Layout.fillWidth: true
            Layout.fillHeight: true
            readonly property string state: sheet.viewModel.isLoading ? "loading"
                                           : sheet.viewModel.hasError ? "error"
                                           : sheet.viewModel.count > 0 ? "list" : "empty"

            ColumnLayout {
                anchors.centerIn: parent
                visible: content.state === "loading"
                spacing: 8
                Controls.BusyIndicator { Layout.alignment: Qt.AlignHCenter; running: parent.visible }
                Text { text: "Loading snapshots..."; color: Theme.textTertiary; font.pixelSize: 12 }
            }
            ColumnLayout {
                objectName: "runsnapshots.errorState"
                anchors.centerIn: parent
                visible: content.state === "error"
                spacing: 10
                SymbolIcon {
                    Layout.alignment: Qt.AlignHCenter
                    width: 24; height: 24
                    name: "exclamationmark.triangle"
                    color: Theme.warning
                }
                Text {
                    Layout.alignment: Qt.AlignHCenter
                    Layout.maximumWidth: sheet.width - 80
                    text: sheet.viewModel.error
                    color: Theme.textSecondary
                    font.pixelSize: 12
                    wrapMode: Text.Wrap
                    horizontalAlignment: Text.AlignHCenter
                    textFormat: Text.PlainText
                }
                Shared.LinkButton {
                    objectName: "runsnapshots.retry"
                    Layout.alignment: Qt.AlignHCenter
                    text: "Retry"
                    bold: true
                    onClicked: sheet.viewModel.refresh()
                }
            }
            ColumnLayout {
                anchors.centerIn: parent
                visible: content.state === "empty"
                spacing: 8
                SymbolIcon {
                    Layout.alignment: Qt.AlignHCenter
                    width: 24; height: 24
                    name: "clock.arrow.circlepath"
                    color: Theme.textTertiary
                }
                Text { text: "No snapshots found"; color: Theme.textTertiary; font.pixelSize: 12 }
            }

            RowLayout {
                anchors.fill: parent
                visible: content.state === "list"
                spacing: 0
                Rectangle {
                    Layout.preferredWidth: 320
                    Layout.fillHeight: true
                    color: Theme.surface2
                    ListView {
                        id: snapshotList
                        objectName: "runsnapshots.list"
                        anchors.fill: parent
                        anchors.margins: 12
                        spacing: 8
                        clip: true
                        model: sheet.viewModel.snapshots
                        Controls.ScrollBar.vertical: Controls.ScrollBar {}
                        Shared.PullToRefresh {
                            flickable: snapshotList
                            onRefresh: sheet.viewModel.refresh()
                        }
                        delegate: Controls.AbstractButton {
                            required property string snapshotId
                            required property string slug
                            required property string title
                            required property string node
                            required property string kind
                            required property string created
                            required property bool selected
                            id: snapshotRow
                            objectName: "runsnapshots.row." + slug
                            width: ListView.view.width
                            implicitHeight: rowColumn.implicitHeight + 20
                            hoverEnabled: true
                            onClicked: sheet.viewModel.select(snapshotId)
                            background: Shared.SidebarRowBackground {
                                cornerRadius: 8
                                isSelected: snapshotRow.selected
                                defaultFill: Theme.surface2
                                border.width: 1
                                border.color: Theme.border
                            }
                            contentItem: Item { // qmllint disable deferred-property-id
                                ColumnLayout {
                                    id: rowColumn
                                    x: 10; y: 10
                                    width: parent.width - 20
                                    spacing: 4
                                    Text {
                                        Layout.fillWidth: true
                                        text: snapshotRow.title
                                        color: Theme.textPrimary
                                        font.pixelSize: 12
                                        font.weight: Font.Medium
                                        elide: Text.ElideRight
                                        textFormat: Text.PlainText
                                    }
                                    Text {
                                        text: snapshotRow.node
                                        color: Theme.textTertiary
                                        font.family: Theme.monospaceFamily
                                        font.pixelSize: 10
                                        textFormat: Text.PlainText
                                    }
                                    RowLayout {
                                        Layout.fillWidth: true
                                        Text { text: snapshotRow.kind; color: Theme.info; font.pixelSize: 9; font.bold: true; textFormat: Text.PlainText }
                                        Item { Layout.fillWidth: true }
                                        Text {
                                            text: snapshotRow.created
                                            color: Theme.textTertiary
                                            font.family: Theme.monospaceFamily
                                            font.pixelSize: 9
                                        }
                                    }
                                }
                            }
                        }
                    }
                }
                Rectangle { Layout.preferredWidth: 1; Layout.fillHeight: true; color: Theme.border }
                Flickable {
                    Layout.fillWidth: true
                    Layout.fillHeight: true
                    contentHeight: detailColumn.implicitHeight + 32
                    clip: true
                    ColumnLayout {
                        id: detailColumn
                        x: 16; y: 16
                        width: parent.width - 32
                        spacing: 12
                        Text {
                            text: sheet.viewModel.selectedSnapshot.title || ""
                            color: Theme.textPrimary
                            font.pixelSize: 14
                            font.bold: true
                            textFormat: Text.PlainText
                        }
                        Repeater {
                            model: [["Snapshot ID", "id"], ["Run", "runId"], ["Node", "node"], ["Kind", "kind"],
                                    ["Created", "created"], ["Relative", "relative"], ["Parent", "parent"]]
                            delegate: RowLayout {
                                id: snapshotFact
                                required property var modelData
                                spacing: 8
                                Text { Layout.preferredWidth: 84; text: snapshotFact.modelData[0]; color: Theme.textTertiary; font.pixelSize: 10 }
                                Text {
                                    text: sheet.viewModel.selectedSnapshot[snapshotFact.modelData[1]] || ""
                                    color: Theme.textSecondary
                                    font.family: Theme.monospaceFamily
                                    font.pixelSize: 10
                                    textFormat: Text.PlainText
                                }
                            }
                        }
                        Rectangle { Layout.fillWidth: true; height: 1; color: Theme.border }
                        Text { text: "Actions"; color: Theme.textSecondary; font.pixelSize: 11; font.bold: true }
                        Text {
                            Layout.fillWidth: true
                            text: "Use Fork to branch a new run from this snapshot, or Replay to rerun it with original context."
                            color: Theme.textTertiary
                            font.pixelSize: 11
                            wrapMode: Text.Wrap
                        }
                    }
                }
            }
        }
    }
}
