pragma ComponentBehavior: Bound
import QtQuick
import QtQuick.Layouts
import Quenlark.Theme

// The inspector's tab strip: one button per offered tab, the chosen one in
// the accent colour over an accent rule. Pressing a tab chooses it.
Rectangle {
    id: strip

    // [{key, title}]
    property var availableTabs: []
    property string selectedTab: ""
    signal tabChosen(string key)

    objectName: "inspector.tab.switcher"
    implicitHeight: 32
    color: Theme.surface1
    Accessible.role: Accessible.PageTabList

    Row {
        anchors.left: parent.left
        anchors.leftMargin: 12
        anchors.top: parent.top
        anchors.bottom: parent.bottom
        spacing: 0

        Repeater {
            model: strip.availableTabs

            Item {
                id: tab
                required property var modelData
                readonly property bool chosen: modelData.key === strip.selectedTab

                objectName: "inspector.tab." + modelData.key
                width: title.implicitWidth + 24
                height: parent.height
                activeFocusOnTab: true
                Accessible.role: Accessible.PageTab
                Accessible.name: modelData.title + " tab"
                Accessible.selected: chosen
                Accessible.onPressAction: strip.tabChosen(modelData.key)
                Keys.onReturnPressed: strip.tabChosen(modelData.key)
                Keys.onSpacePressed: strip.tabChosen(modelData.key)

                Text {
                    id: title
                    anchors.centerIn: parent
                    text: tab.modelData.title
                    font.pixelSize: 11
                    font.weight: tab.chosen ? Font.DemiBold : Font.Normal
                    color: tab.chosen ? Theme.accent : Theme.textSecondary
                }
                Rectangle {
                    anchors.left: parent.left
                    anchors.right: parent.right
                    anchors.bottom: parent.bottom
                    height: 2
                    color: tab.chosen ? Theme.accent : "transparent"
                }
                MouseArea {
                    anchors.fill: parent
                    cursorShape: Qt.PointingHandCursor
                    onClicked: strip.tabChosen(tab.modelData.key)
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
