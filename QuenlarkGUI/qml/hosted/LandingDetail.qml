pragma ComponentBehavior: Bound

import QtQuick
import QtQuick.Controls as Controls
import QtQuick.Layouts
import Quenlark.Theme
import Quenlark.Diff
import Quenlark.Hosted

// The selected landing: the Info, Diff and Checks tabs with the Review menu
// and the Land button, over the tab's content. The diff is one virtualised
// list of every section's title line and diff rows.
Rectangle {
    id: pane
    required property LandingsViewModel viewModel
    readonly property var landing: viewModel.selectedLanding

    objectName: "landings.detail"
    color: Theme.surface1

    Column {
        objectName: "landings.noSelection"
        anchors.centerIn: parent
        visible: !pane.viewModel.hasSelectedLanding
        spacing: 8
        SymbolIcon {
            anchors.horizontalCenter: parent.horizontalCenter
            width: 28
            height: 28
            name: "arrow.down.to.line"
            color: Theme.textTertiary
        }
        Text { text: "Select a landing"; color: Theme.textTertiary; font.pixelSize: 13 }
    }

    ColumnLayout {
        anchors.fill: parent
        visible: pane.viewModel.hasSelectedLanding
        spacing: 0

        // Tabs, Review and Land.
        Item {
            Layout.fillWidth: true
            Layout.preferredHeight: tabs.implicitHeight
            RowLayout {
                id: tabs
                anchors.left: parent.left
                anchors.right: parent.right
                spacing: 0
                Repeater {
                    model: ["Info", "Diff", "Checks"]
                    Controls.AbstractButton {
                        id: tab
                        required property string modelData
                        readonly property bool active: pane.viewModel.detailTab === modelData
                        objectName: "landings.tab." + modelData.toLowerCase()
                        implicitWidth: tabText.implicitWidth + 28
                        implicitHeight: tabText.implicitHeight + 16
                        focusPolicy: Qt.TabFocus
                        hoverEnabled: true
                        onClicked: pane.viewModel.chooseTab(modelData)
                        background: Item {
                            Rectangle {
                                visible: tab.active
                                anchors.bottom: parent.bottom
                                width: parent.width
                                height: 2
                                color: Theme.accent
                            }
                            Rectangle {
                                visible: tab.visualFocus
                                anchors.fill: parent
                                color: "transparent"
                                border.width: 1
                                border.color: Theme.accent
                            }
                        }
                        contentItem: Text { // qmllint disable deferred-property-id
                            id: tabText
                            text: tab.modelData
                            horizontalAlignment: Text.AlignHCenter
                            verticalAlignment: Text.AlignVCenter
                            color: tab.active ? Theme.accent : tab.hovered ? Theme.textPrimary : Theme.textSecondary
                            font.pixelSize: 12
                            font.weight: tab.active ? Font.DemiBold : Font.Normal
                        }
                    }
                }
                Item { Layout.fillWidth: true }
                MenuPill {
                    objectName: "landings.reviewMenu"
                    visible: pane.landing.showReview === true
                    label: "Review"
                    symbol: "text.bubble"
                    tint: Theme.success
                    fill: Qt.rgba(52 / 255, 211 / 255, 153 / 255, 0.12)
                    pillHeight: 26
                    horizontalInset: 8
                    weight: Font.Medium
                    Controls.MenuItem {
                        objectName: "landings.review.approve"
                        text: "Approve"
                        onTriggered: pane.viewModel.chooseReview("approve")
                    }
                    Controls.MenuItem {
                        objectName: "landings.review.requestChanges"
                        text: "Request Changes"
                        onTriggered: pane.viewModel.chooseReview("request_changes")
                    }
                    Controls.MenuItem {
                        objectName: "landings.review.comment"
                        text: "Comment"
                        onTriggered: pane.viewModel.chooseReview("comment")
                    }
                }
                Item { Layout.preferredWidth: 8; visible: land.visible }
                Controls.AbstractButton {
                    id: land
                    objectName: "landings.landButton"
                    visible: pane.landing.showLand === true
                    implicitWidth: landRow.implicitWidth + 16
                    implicitHeight: 26
                    focusPolicy: Qt.TabFocus
                    hoverEnabled: true
                    onClicked: pane.viewModel.requestLand()
                    background: Rectangle {
                        radius: 6
                        color: Qt.rgba(76 / 255, 141 / 255, 1, land.hovered ? 0.2 : 0.12)
                        border.width: land.visualFocus ? 1 : 0
                        border.color: Theme.accent
                    }
                    contentItem: Item { // qmllint disable deferred-property-id
                        Row {
                            id: landRow
                            anchors.centerIn: parent
                            spacing: 4
                            SymbolIcon {
                                anchors.verticalCenter: parent.verticalCenter
                                width: 11
                                height: 11
                                name: "arrow.down.to.line"
                                color: Theme.accent
                            }
                            Text { text: "Land"; color: Theme.accent; font.pixelSize: 11; font.weight: Font.Medium }
                        }
                    }
                }
                Item { Layout.preferredWidth: 12; visible: pane.landing.showReview === true }
            }
            Rectangle { anchors.bottom: parent.bottom; width: parent.width; height: 1; color: Theme.border }
        }

        // Tab content.
        Rectangle {
            Layout.fillWidth: true
            Layout.fillHeight: true
            color: pane.viewModel.detailTab === "Info" ? "transparent" : Theme.base

            Flickable {
                id: scroller
                objectName: "landings.content"
                anchors.fill: parent
                visible: pane.viewModel.detailTab !== "Diff"
                clip: true
                boundsBehavior: Flickable.StopAtBounds
                contentHeight: body.height
                activeFocusOnTab: visible
                Controls.ScrollBar.vertical: Controls.ScrollBar { policy: Controls.ScrollBar.AlwaysOn }
                Keys.onUpPressed: flick(0, 800)
                Keys.onDownPressed: flick(0, -800)

                // The tab's content, made anew for each tab; none on the Diff tab.
                Loader {
                    id: body
                    readonly property string tab: pane.viewModel.detailTab
                    width: scroller.width
                    onTabChanged: showTab()
                    Component.onCompleted: showTab()
                    function showTab() {
                        if (tab === "Checks")
                            setSource("LandingChecksTab.qml", { viewModel: pane.viewModel })
                        else if (tab === "Info")
                            setSource("LandingInfoTab.qml", { viewModel: pane.viewModel })
                        else
                            source = ""
                    }
                }
            }

            Loader {
                anchors.fill: parent
                active: pane.viewModel.detailTab === "Diff"
                Component.onCompleted: setSource("LandingDiffTab.qml", { viewModel: pane.viewModel })
            }
        }
    }
}
