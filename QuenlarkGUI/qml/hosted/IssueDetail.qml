import QtQuick
import QtQuick.Controls as Controls
import QtQuick.Layouts
import Quenlark.Theme
import Quenlark.Surfaces
import Quenlark.Hosted

// The selected issue: title with Close or Reopen, number, state badge and
// labels, assignees, and the body drawn as markdown (no raw HTML, no remote
// images; links open on click only). A placeholder without a selection.
Rectangle {
    id: pane
    required property IssuesViewModel viewModel
    readonly property var issue: viewModel.selectedIssue

    objectName: "issues.detail"
    color: Theme.surface1

    Column {
        objectName: "issues.detail.placeholder"
        anchors.centerIn: parent
        visible: !pane.viewModel.hasSelectedIssue
        spacing: 8
        SymbolIcon {
            anchors.horizontalCenter: parent.horizontalCenter
            width: 28
            height: 28
            name: "sidebar.right"
            color: Theme.textTertiary
        }
        Text { text: "Select an issue"; color: Theme.textTertiary; font.pixelSize: 13 }
    }

    Flickable {
        id: scroller
        anchors.fill: parent
        visible: pane.viewModel.hasSelectedIssue
        clip: true
        boundsBehavior: Flickable.StopAtBounds
        contentHeight: content.implicitHeight + 40
        Controls.ScrollBar.vertical: Controls.ScrollBar { policy: Controls.ScrollBar.AlwaysOn }

        ColumnLayout {
            id: content
            x: 20
            y: 20
            width: scroller.width - 40
            spacing: 16

            RowLayout {
                Layout.fillWidth: true
                spacing: 8
                Text {
                    objectName: "issues.detail.title"
                    Layout.fillWidth: true
                    text: pane.issue.title ?? ""
                    color: Theme.textPrimary
                    font.pixelSize: 16
                    font.bold: true
                    wrapMode: Text.Wrap
                    textFormat: Text.PlainText
                }
                Controls.BusyIndicator {
                    Layout.preferredWidth: 16
                    Layout.preferredHeight: 16
                    visible: pane.viewModel.detailLoading
                    running: visible
                }
                Controls.AbstractButton {
                    id: stateAction
                    objectName: pane.issue.isOpen ? "issues.detail.close" : "issues.detail.reopen"
                    readonly property bool closing: pane.issue.isOpen === true
                    visible: pane.issue.isOpen === true || pane.issue.isClosed === true
                    implicitWidth: actionRow.implicitWidth + 20
                    implicitHeight: 28
                    hoverEnabled: true
                    focusPolicy: Qt.TabFocus
                    onClicked: closing ? pane.viewModel.beginClose() : pane.viewModel.reopenSelected()
                    background: Rectangle {
                        radius: 6
                        color: stateAction.hovered ? Theme.rowHover : Theme.pillFill
                        border.width: 1
                        border.color: stateAction.visualFocus ? Theme.accent : Theme.pillBorder
                    }
                    contentItem: Item { // qmllint disable deferred-property-id
                        Row {
                            id: actionRow
                            anchors.centerIn: parent
                            spacing: 4
                            SymbolIcon {
                                anchors.verticalCenter: parent.verticalCenter
                                width: 11
                                height: 11
                                name: stateAction.closing ? "checkmark.circle" : "arrow.uturn.left.circle"
                                color: stateAction.closing ? Theme.textSecondary : Theme.success
                            }
                            Text {
                                text: stateAction.closing ? "Close" : "Reopen"
                                color: stateAction.closing ? Theme.textSecondary : Theme.success
                                font.pixelSize: 11
                                font.weight: Font.Medium
                            }
                        }
                    }
                }
            }

            Flow {
                Layout.fillWidth: true
                spacing: 8
                Text {
                    visible: (pane.issue.number ?? "") !== ""
                    text: pane.issue.number ?? ""
                    color: Theme.textTertiary
                    font.family: Theme.monospaceFamily
                    font.pixelSize: 12
                }
                Rectangle {
                    objectName: "issues.detail.stateBadge"
                    readonly property color tint: pane.issue.isOpen ? Theme.success : Theme.textTertiary
                    implicitWidth: badge.implicitWidth + 12
                    implicitHeight: badge.implicitHeight + 4
                    radius: 4
                    color: Qt.rgba(tint.r, tint.g, tint.b, 0.12)
                    Text {
                        id: badge
                        anchors.centerIn: parent
                        text: pane.issue.stateBadge ?? ""
                        color: parent.tint
                        font.pixelSize: 11
                        font.weight: Font.Medium
                        textFormat: Text.PlainText
                    }
                }
                Repeater {
                    model: pane.issue.labels ?? []
                    LabelPill { required property string modelData; text: modelData; compact: false }
                }
            }

            Row {
                visible: (pane.issue.assignees ?? "") !== ""
                spacing: 4
                Text { text: "Assignees:"; color: Theme.textTertiary; font.pixelSize: 11 }
                Text {
                    text: pane.issue.assignees ?? ""
                    color: Theme.textPrimary
                    font.pixelSize: 11
                    textFormat: Text.PlainText
                }
            }

            Rectangle { Layout.fillWidth: true; height: 1; color: Theme.border }

            MarkdownContentView {
                objectName: "issues.detail.body"
                Layout.fillWidth: true
                Layout.preferredHeight: contentHeight
                visible: (pane.issue.body ?? "") !== ""
                interactive: false
                content: pane.issue.body ?? ""
            }
        }
    }
}
