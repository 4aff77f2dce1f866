pragma ComponentBehavior: Bound

import QtQuick
import QtQuick.Controls as Controls
import QtQuick.Layouts
import Quenlark.Theme

// A dashboard screen: the 48 px header bar (title, repository, an optional
// warning line, the indicators, the busy indicator while loading and the
// refresh button), the tab bar, and the body: the screen's own error state,
// or its overview or one list tab in a scrolling page. The tab's content is
// a file of the screen (a DashboardPageTab), built anew with a fade for each
// tab, so its lists and their delegates are made in the context they are
// written in; each screen walks its lists with its view model's shared list
// keys (controls/KeyboardList).
//
// Properties:
//   title: string                the header's title (15 px, bold)
//   repoName, repoNameObjectName the repository beside the title; none when ""
//   notice: string               a warning line under the title; none when ""
//   indicators: list             {text, colorName, objectName} per indicator
//   isLoading: bool              shows the busy indicator
//   refreshObjectName: string    the refresh button's objectName
//   tabs: list<string>, tab      the tab bar's names and the selected one
//   tabObjectNamePrefix: string  a tab button is prefix + its name
//   pageObjectName: string       the scrolling page's objectName
//   overviewTab: string          the tab that shows `overviewSource` ("Overview")
//   overviewSource, listSource   the content files (a DashboardPageTab each)
//   contentProperties: object    the content's initial properties, beside `page`
//   hasError: bool, errorView    the screen's error state, shown instead of the page
// Signals:
//   refreshRequested()           the refresh button
//   tabSelected(name)            a tab button; the page then gives the new
//                                content's `list` the keyboard
// Functions:
//   showTab(name)                builds the content of that tab (the screen
//                                calls it when its model's tab changes)
Rectangle {
    id: screen
    color: Theme.surface1

    property string title
    property string repoName
    property string repoNameObjectName
    property string notice
    property var indicators: []
    property bool isLoading: false
    property string refreshObjectName
    property var tabs: []
    property string tab
    property string tabObjectNamePrefix
    property string pageObjectName
    property string overviewTab: "Overview"
    property url overviewSource
    property url listSource
    property var contentProperties: ({})
    property bool hasError: false
    property alias errorView: errorHolder.data

    signal refreshRequested()
    signal tabSelected(string name)

    function showTab(name: string) {
        const properties = Object.assign({ page: page }, screen.contentProperties)
        tabContent.source = ""
        tabContent.setSource(name === screen.overviewTab ? screen.overviewSource : screen.listSource, properties)
    }
    function focusContent() {
        const content = tabContent.item as DashboardPageTab
        if (content && content.list)
            content.list.forceActiveFocus()
    }

    ColumnLayout {
        anchors.fill: parent
        spacing: 0

        // Header bar.
        Item {
            Layout.fillWidth: true
            Layout.preferredHeight: 48
            RowLayout {
                anchors.fill: parent
                anchors.leftMargin: 20
                anchors.rightMargin: 20
                spacing: 12
                Column {
                    spacing: 2
                    Row {
                        spacing: 8
                        Text {
                            anchors.verticalCenter: parent.verticalCenter
                            text: screen.title
                            color: Theme.textPrimary
                            font.pixelSize: 15
                            font.bold: true
                        }
                        Text {
                            objectName: screen.repoNameObjectName
                            anchors.verticalCenter: parent.verticalCenter
                            visible: screen.repoName !== ""
                            text: screen.repoName
                            color: Theme.textTertiary
                            font.pixelSize: 11
                            font.weight: Font.Medium
                            textFormat: Text.PlainText
                        }
                    }
                    Text {
                        visible: screen.notice !== ""
                        text: screen.notice
                        color: Theme.warning
                        font.pixelSize: 10
                    }
                }
                Item { Layout.fillWidth: true }
                Row {
                    spacing: 8
                    Repeater {
                        model: screen.indicators
                        HeaderIndicator {
                            required property var modelData
                            objectName: modelData.objectName
                            text: modelData.text
                            color: Theme[modelData.colorName]
                        }
                    }
                }
                Controls.BusyIndicator {
                    Layout.preferredWidth: 16
                    Layout.preferredHeight: 16
                    visible: screen.isLoading
                    running: visible
                }
                Controls.AbstractButton {
                    id: refresh
                    objectName: screen.refreshObjectName
                    Layout.preferredWidth: 20
                    Layout.preferredHeight: 20
                    focusPolicy: Qt.TabFocus
                    onClicked: screen.refreshRequested()
                    contentItem: Item {
                        SymbolIcon {
                            anchors.centerIn: parent
                            width: 12
                            height: 12
                            name: "arrow.clockwise"
                            color: refresh.hovered || refresh.visualFocus ? Theme.textPrimary : Theme.textSecondary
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

        // Tab bar.
        Item {
            Layout.fillWidth: true
            Layout.preferredHeight: tabRow.implicitHeight + 1
            Row {
                id: tabRow
                spacing: 0
                Repeater {
                    model: screen.tabs
                    TabBarButton {
                        required property string modelData
                        objectName: screen.tabObjectNamePrefix + modelData
                        label: modelData
                        isActive: screen.tab === modelData
                        onClicked: {
                            screen.tabSelected(modelData)
                            screen.focusContent()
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

        // Body: the screen's error, or the selected tab in a scrolling page.
        Item {
            id: errorHolder
            Layout.fillWidth: true
            Layout.fillHeight: true
            visible: screen.hasError
        }
        Flickable {
            id: page
            objectName: screen.pageObjectName
            Layout.fillWidth: true
            Layout.fillHeight: true
            visible: !screen.hasError
            clip: true
            contentWidth: width
            contentHeight: tabContent.implicitHeight
            boundsBehavior: Flickable.StopAtBounds
            Controls.ScrollBar.vertical: Controls.ScrollBar { policy: Controls.ScrollBar.AsNeeded }

            Loader {
                id: tabContent
                width: page.width
                onLoaded: {
                    page.contentY = 0
                    fade.restart()
                }
                NumberAnimation {
                    id: fade
                    target: tabContent.item
                    property: "opacity"
                    from: 0
                    to: 1
                    duration: 200
                    easing.type: Easing.InOutQuad
                }
            }
        }
    }
}
