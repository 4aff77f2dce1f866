pragma ComponentBehavior: Bound

import QtQuick
import QtQuick.Controls as Controls
import QtQuick.Layouts
import Quenlark.Theme
import Quenlark.Surfaces
import Quenlark.Hosted
import Quenlark.Controls as Shared

// The issue list: one row per issue (its state, title, number, labels and
// comment count), the create form and the empty state on top. Up, Down,
// Page Up, Page Down, Home and End move the selection as every list does,
// Return opens the current issue, F5 loads the list again.
ListView {
    id: issueList
    required property IssuesViewModel viewModel
    objectName: "issues.list"
    clip: true
    boundsBehavior: Flickable.StopAtBounds
    activeFocusOnTab: true
    keyNavigationEnabled: false
    model: issueList.viewModel.issues
    currentIndex: issueList.viewModel.selectedIndex
    Controls.ScrollBar.vertical: Controls.ScrollBar { policy: Controls.ScrollBar.AlwaysOn }

    function selectAt(index) {
        if (index < 0 || index >= count)
            return
        issueList.viewModel.selectIssueAt(index)
        positionViewAtIndex(index, ListView.Contain)
    }
    Keys.onReturnPressed: selectAt(currentIndex)
    Keys.onEnterPressed: selectAt(currentIndex)
    // F5 is the list's refresh action; the moves are every list's.
    Keys.onPressed: event => {
        if (event.key === Qt.Key_F5) {
            issueList.viewModel.refresh()
            event.accepted = true
        } else if (issueList.viewModel.moveSelection(event.key, event.modifiers)) {
            positionViewAtIndex(issueList.viewModel.selectedIndex, ListView.Contain)
            event.accepted = true
        }
    }

    // Parented to the list: a component made in script is otherwise the
    // garbage collector's to take while the list still makes items of it.
    header: Qt.createComponent("IssueListHeader.qml", Component.PreferSynchronous, issueList)

    delegate: Controls.AbstractButton {
        id: row
        required property int index
        required property string title
        required property string number
        required property bool isOpen
        required property var labels
        required property string commentCount
        required property string rowId
        readonly property bool selected: rowId === issueList.viewModel.selectedId

        objectName: "issue.row." + rowId
        width: ListView.view.width
        implicitHeight: rowContent.implicitHeight + 21
        hoverEnabled: true
        focusPolicy: Qt.NoFocus
        onClicked: {
            issueList.forceActiveFocus()
            issueList.viewModel.selectIssue(rowId)
        }
        background: Shared.SidebarRowBackground {
            cornerRadius: 0
            isSelected: row.selected
            Rectangle { anchors.bottom: parent.bottom; width: parent.width; height: 1; color: Theme.border }
            Rectangle {
                visible: row.selected && issueList.activeFocus
                anchors.fill: parent
                color: "transparent"
                border.width: 1
                border.color: Qt.rgba(76 / 255, 141 / 255, 1, 0.5)
            }
        }
        contentItem: Item { // qmllint disable deferred-property-id
            implicitHeight: rowContent.implicitHeight
            Item {
                id: marker
                x: 16
                width: 16
                height: 16
                SymbolIcon {
                    anchors.centerIn: parent
                    width: 12
                    height: 12
                    name: row.isOpen ? "circle" : "checkmark.circle.fill"
                    color: row.isOpen ? Theme.success : Theme.textTertiary
                }
            }
            Column {
                id: rowContent
                x: marker.x + marker.width + 10
                y: 10
                width: parent.width - x - 16
                spacing: 2
                Text {
                    width: parent.width
                    text: row.title
                    color: Theme.textPrimary
                    font.pixelSize: 12
                    font.weight: Font.Medium
                    elide: Text.ElideRight
                    maximumLineCount: 1
                    textFormat: Text.PlainText
                }
                RowLayout {
                    width: parent.width
                    spacing: 6
                    Text {
                        visible: row.number !== ""
                        text: row.number
                        color: Theme.textTertiary
                        font.family: Theme.monospaceFamily
                        font.pixelSize: 10
                    }
                    Repeater {
                        model: row.labels
                        LabelPill { required property string modelData; text: modelData }
                    }
                    Item { Layout.fillWidth: true }
                    Row {
                        visible: row.commentCount !== ""
                        spacing: 2
                        SymbolIcon {
                            anchors.verticalCenter: parent.verticalCenter
                            width: 9
                            height: 9
                            name: "bubble.right"
                            color: Theme.textTertiary
                        }
                        Text { text: row.commentCount; color: Theme.textTertiary; font.pixelSize: 10 }
                    }
                }
            }
        }
    }
}
