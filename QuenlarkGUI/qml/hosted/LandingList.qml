pragma ComponentBehavior: Bound

import QtQuick
import QtQuick.Controls as Controls
import QtQuick.Layouts
import Quenlark.Theme
import Quenlark.Hosted
import Quenlark.Controls as Shared

// The landing list: one row per landing (its state symbol, title, number,
// review status and state badge), the create form and the empty state on
// top. Up, Down, Page Up, Page Down, Home and End move the selection as
// every list does, Return opens the current landing, F5 loads the list again.
ListView {
    id: landingList
    required property LandingsViewModel viewModel
    objectName: "landings.list"
    clip: true
    boundsBehavior: Flickable.StopAtBounds
    activeFocusOnTab: true
    keyNavigationEnabled: false
    model: landingList.viewModel.landings
    currentIndex: landingList.viewModel.selectedIndex
    Controls.ScrollBar.vertical: Controls.ScrollBar { policy: Controls.ScrollBar.AlwaysOn }

    function selectAt(index) {
        if (index < 0 || index >= count)
            return
        landingList.viewModel.selectLandingAt(index)
        positionViewAtIndex(index, ListView.Contain)
    }
    Keys.onReturnPressed: selectAt(currentIndex)
    Keys.onEnterPressed: selectAt(currentIndex)
    // F5 is the list's refresh action; the moves are every list's.
    Keys.onPressed: event => {
        if (event.key === Qt.Key_F5) {
            landingList.viewModel.refresh()
            event.accepted = true
        } else if (landingList.viewModel.moveSelection(event.key, event.modifiers)) {
            positionViewAtIndex(landingList.viewModel.selectedIndex, ListView.Contain)
            event.accepted = true
        }
    }

    // Parented to the list: a component made in script is otherwise the
    // garbage collector's to take while the list still makes items of it.
    header: Qt.createComponent("LandingListHeader.qml", Component.PreferSynchronous, landingList)

    delegate: Controls.AbstractButton {
        id: row
        required property int index
        required property string title
        required property string number
        required property string symbol
        required property string symbolColor
        required property string reviewStatus
        required property string reviewColor
        required property string badge
        required property string badgeColor
        required property bool selected
        required property string rowId

        objectName: "landings.row." + rowId
        width: ListView.view.width
        implicitHeight: rowContent.implicitHeight + 21
        hoverEnabled: true
        focusPolicy: Qt.NoFocus
        onClicked: {
            landingList.forceActiveFocus()
            landingList.viewModel.selectLandingAt(index)
        }
        background: Shared.SidebarRowBackground {
            cornerRadius: 0
            isSelected: row.selected
            Rectangle { anchors.bottom: parent.bottom; width: parent.width; height: 1; color: Theme.border }
            Rectangle {
                visible: row.selected && landingList.activeFocus
                anchors.fill: parent
                color: "transparent"
                border.width: 1
                border.color: Qt.rgba(76 / 255, 141 / 255, 1, 0.5)
            }
        }
        contentItem: Item { // qmllint disable deferred-property-id
            implicitHeight: rowContent.implicitHeight
            SymbolIcon {
                id: marker
                x: 18
                y: 12
                width: 12
                height: 12
                name: row.symbol
                color: Theme[row.symbolColor]
            }
            Column {
                id: rowContent
                x: 42
                y: 10
                width: parent.width - x - badge.width - 26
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
                Row {
                    spacing: 6
                    Text {
                        visible: row.number !== ""
                        text: row.number
                        color: Theme.textTertiary
                        font.family: Theme.monospaceFamily
                        font.pixelSize: 10
                    }
                    Text {
                        visible: row.reviewStatus !== ""
                        text: row.reviewStatus
                        color: Theme[row.reviewColor]
                        font.pixelSize: 9
                        font.weight: Font.Medium
                        textFormat: Text.PlainText
                    }
                }
            }
            Rectangle {
                id: badge
                readonly property color tint: Theme[row.badgeColor]
                visible: row.badge !== ""
                anchors.right: parent.right
                anchors.rightMargin: 16
                anchors.verticalCenter: parent.verticalCenter
                width: visible ? badgeText.implicitWidth + 12 : 0
                height: badgeText.implicitHeight + 4
                radius: 4
                color: Qt.rgba(tint.r, tint.g, tint.b, 0.15)
                Text {
                    id: badgeText
                    anchors.centerIn: parent
                    text: row.badge
                    color: badge.tint
                    font.pixelSize: 9
                    font.bold: true
                    textFormat: Text.PlainText
                }
            }
        }
    }
}
