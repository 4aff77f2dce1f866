pragma ComponentBehavior: Bound

import QtQuick
import Quenlark.Controls as Shared
import QtQuick.Controls as Controls
import Quenlark.Theme
import Quenlark.Vcs

// The change list: one row per change (short id, "WC", description, the
// first two bookmarks), or the empty state once a load found none. Up and
// Down select the neighbouring change, Return selects the current one again.
ListView {
    id: list
    required property ChangesViewModel viewModel

    objectName: "changes.list"
    clip: true
    boundsBehavior: Flickable.StopAtBounds
    activeFocusOnTab: true
    keyNavigationEnabled: false
    model: viewModel.changes
    currentIndex: viewModel.selectedIndex
    Controls.ScrollBar.vertical: Controls.ScrollBar { policy: Controls.ScrollBar.AsNeeded }

    function selectAt(index) {
        if (index < 0 || index >= count)
            return
        viewModel.selectChangeAt(index)
        positionViewAtIndex(index, ListView.Contain)
    }
    Keys.onUpPressed: selectAt(Math.max(0, currentIndex - 1))
    Keys.onDownPressed: selectAt(currentIndex < 0 ? 0 : Math.min(count - 1, currentIndex + 1))
    Keys.onReturnPressed: selectAt(currentIndex)
    Keys.onEnterPressed: selectAt(currentIndex)
    // F5 reloads the repository and the list, as pulling it would.
    Keys.onPressed: event => {
        if (event.key === Qt.Key_F5) {
            viewModel.retry()
            event.accepted = true
        }
    }

    // Parented to the list: a component made in script is otherwise the
    // garbage collector's to take while the list still makes items of it.
    header: Qt.createComponent("ChangeListHeader.qml", Component.PreferSynchronous, list)

    delegate: Controls.AbstractButton {
        id: row
        required property int index
        required property string shortId
        required property bool isWorkingCopy
        required property string title
        required property string bookmarks
        required property string rowId
        readonly property bool selected: rowId === list.viewModel.selectedChangeID

        objectName: "changes.row." + rowId
        width: ListView.view.width
        implicitHeight: content.implicitHeight + 21
        hoverEnabled: true
        focusPolicy: Qt.NoFocus
        onClicked: {
            list.forceActiveFocus()
            list.viewModel.selectChange(rowId)
        }
        background: Shared.SidebarRowBackground {
            cornerRadius: 0
            isSelected: row.selected
            Rectangle {
                anchors.bottom: parent.bottom
                width: parent.width
                height: 1
                color: Theme.border
            }
            Rectangle {
                visible: row.selected && list.activeFocus
                anchors.fill: parent
                color: "transparent"
                border.width: 1
                border.color: Qt.rgba(76 / 255, 141 / 255, 1, 0.5)
            }
        }
        contentItem: Item { // qmllint disable deferred-property-id
            implicitHeight: content.implicitHeight
            Item {
                id: marker
                x: 16
                width: 14
                height: parent.height
                SymbolIcon {
                    anchors.centerIn: parent
                    width: row.selected ? 10 : 6
                    height: width
                    name: row.selected ? "arrowtriangle.right.fill" : "circle.fill"
                    color: row.selected ? Theme.accent : Theme.textTertiary
                }
            }
            Column {
                id: content
                x: marker.x + marker.width + 10
                y: 10
                width: parent.width - x - 16
                spacing: 2
                Row {
                    spacing: 6
                    Text {
                        text: row.shortId
                        color: Theme.accent
                        font.family: Theme.monospaceFamily
                        font.pixelSize: 10
                        textFormat: Text.PlainText
                    }
                    Text {
                        visible: row.isWorkingCopy
                        text: "WC"
                        color: Theme.warning
                        font.pixelSize: 9
                        font.bold: true
                    }
                }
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
                Text {
                    width: parent.width
                    visible: row.bookmarks !== ""
                    text: row.bookmarks
                    color: Theme.textTertiary
                    font.pixelSize: 10
                    elide: Text.ElideRight
                    maximumLineCount: 1
                    textFormat: Text.PlainText
                }
            }
        }
    }
}
