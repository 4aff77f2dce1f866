import QtQuick
import QtQuick.Layouts
import QtQuick.Controls as Controls
import Quenlark.Theme
import Quenlark.Controls as Shared
import Quenlark.Runs

// The node inspect sheet: one task's label and id, state, execution and run.
// What it shows is the screen's nodeInspectSelection.
Rectangle {
    id: sheet
    objectName: "view.nodeinspect"
    required property RunInspectViewModel viewModel
    signal chatRequested
    signal snapshotsRequested
    signal closeRequested

    color: Theme.surface1

    component Card: Rectangle {
        id: card
        default property alias rows: cardColumn.data
        property string title
        Layout.fillWidth: true
        implicitHeight: cardColumn.implicitHeight + 24
        radius: 8
        color: Theme.surface2
        border.width: 1
        border.color: Theme.border
        ColumnLayout {
            id: cardColumn
            x: 12; y: 12
            width: parent.width - 24
            spacing: 10
            Text { text: card.title; color: Theme.textSecondary; font.pixelSize: 11; font.bold: true }
        }
    }
    component Field: RowLayout {
        property string name
        property string value
        spacing: 8
        Text { Layout.preferredWidth: 70; text: parent.name; color: Theme.textTertiary; font.pixelSize: 10 }
        Text {
            Layout.fillWidth: true
            text: parent.value
            color: Theme.textSecondary
            font.family: Theme.monospaceFamily
            font.pixelSize: 10
            elide: Text.ElideRight
            textFormat: Text.PlainText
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
                    Text { text: "Node Inspector"; color: Theme.textPrimary; font.pixelSize: 15; font.bold: true }
                    Text {
                        text: sheet.viewModel.nodeInspectSelection.subtitle
                        color: Theme.textTertiary
                        font.family: Theme.monospaceFamily
                        font.pixelSize: 11
                        elide: Text.ElideRight
                        textFormat: Text.PlainText
                    }
                }
                Item { Layout.fillWidth: true }
                Shared.Button {
                    objectName: "nodeinspect.action.chat"
                    symbol: "message"; title: "Chat"; tintName: "accent"; chipHeight: 24
                    onClicked: sheet.chatRequested()
                }
                Shared.Button {
                    objectName: "nodeinspect.action.snapshots"
                    symbol: "clock.arrow.circlepath"; title: "Snapshots"; tintName: "info"; chipHeight: 24
                    onClicked: sheet.snapshotsRequested()
                }
                Shared.Button {
                    objectName: "nodeinspect.action.close"
                    symbol: "xmark"; title: "Close"; tintName: "textSecondary"; chipHeight: 24
                    onClicked: sheet.closeRequested()
                }
            }
            Rectangle { anchors.bottom: parent.bottom; width: parent.width; height: 1; color: Theme.border }
        }
        Flickable {
            Layout.fillWidth: true
            Layout.fillHeight: true
            contentHeight: cards.implicitHeight + 32
            clip: true
            Controls.ScrollBar.vertical: Controls.ScrollBar {}
            ColumnLayout {
                id: cards
                x: 16; y: 16
                width: parent.width - 32
                spacing: 14
                Card {
                    title: "Node"
                    Field { name: "Label"; value: sheet.viewModel.nodeInspectSelection.label }
                    Field { name: "ID"; value: sheet.viewModel.nodeInspectSelection.nodeId }
                }
                Card {
                    title: "State"
                    RowLayout {
                        spacing: 8
                        SymbolIcon {
                            width: 12; height: 12
                            name: sheet.viewModel.nodeInspectSelection.stateSymbol || "circle"
                            color: Theme[sheet.viewModel.nodeInspectSelection.stateColor || "textTertiary"]
                        }
                        Text {
                            text: sheet.viewModel.nodeInspectSelection.stateText
                            color: Theme[sheet.viewModel.nodeInspectSelection.stateColor || "textTertiary"]
                            font.pixelSize: 12
                            font.weight: Font.DemiBold
                            textFormat: Text.PlainText
                        }
                    }
                }
                Card {
                    title: "Execution"
                    Field { name: "Iteration"; value: sheet.viewModel.nodeInspectSelection.iteration || "-" }
                    Field { name: "Attempt"; value: sheet.viewModel.nodeInspectSelection.attempt || "-" }
                    Field { name: "Updated"; value: sheet.viewModel.nodeInspectSelection.updated || "-" }
                    Field {
                        visible: sheet.viewModel.nodeInspectSelection.hasRelative
                        name: "Relative"
                        value: sheet.viewModel.nodeInspectSelection.relative
                    }
                }
                Card {
                    title: "Run"
                    Field { name: "Run ID"; value: sheet.viewModel.nodeInspectSelection.runId }
                }
            }
        }
    }
}
