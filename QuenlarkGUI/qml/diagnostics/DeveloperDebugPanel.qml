pragma ComponentBehavior: Bound

import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Quenlark.Theme
import Quenlark.Diagnostics
import Quenlark.Controls as Shared

// The developer debug panel at the window's trailing side: the header with
// the current route, auto refresh, refresh and close; the tab picker; the
// selected tab. Coming on screen starts the model's loads and polling, going
// away stops them.
Rectangle {
    id: root
    objectName: "developerDebug.panel"
    required property DeveloperDebugPanelModel panel
    readonly property bool isLoading: panel.isLoading
    implicitWidth: 480
    color: Theme.surface1

    Component.onCompleted: panel.appeared()
    Component.onDestruction: if (panel) panel.disappeared()

    // The line along the leading edge.
    Rectangle { width: 1; height: parent.height; color: Theme.border; z: 2 }

    ColumnLayout {
        anchors.fill: parent
        anchors.leftMargin: 1
        spacing: 0

        // Header.
        Rectangle {
            Layout.fillWidth: true
            Layout.preferredHeight: 44
            color: Theme.surface1
            Rectangle { anchors.bottom: parent.bottom; width: parent.width; height: 1; color: Theme.border }
            RowLayout {
                anchors.fill: parent
                anchors.leftMargin: 12
                anchors.rightMargin: 12
                spacing: 8
                SymbolIcon {
                    Layout.preferredWidth: 16
                    Layout.preferredHeight: 16
                    name: "wrench.and.screwdriver"
                    color: Theme.accent
                }
                ColumnLayout {
                    Layout.fillWidth: true
                    spacing: 2
                    Text {
                        text: "Developer Debug"
                        color: Theme.textPrimary
                        font.pixelSize: 14
                        font.weight: Font.DemiBold
                    }
                    Text {
                        objectName: "developerDebug.route"
                        Layout.fillWidth: true
                        text: root.panel.destinationDetails
                        textFormat: Text.PlainText
                        elide: Text.ElideRight
                        maximumLineCount: 1
                        color: Theme.textTertiary
                        font.family: Theme.monospaceFamily
                        font.pixelSize: 10
                    }
                }
                Shared.ToggleSwitch {
                    objectName: "developerDebug.autoRefresh"
                    small: true
                    checked: root.panel.autoRefresh
                    onToggled: root.panel.autoRefresh = checked
                    accessibleName: "Auto"
                    ToolTip.visible: hovered
                    ToolTip.text: "Auto refresh diagnostics"
                    ToolTip.delay: 600
                }
                Shared.IconButton {
                    flat: true
                    side: 26
                    symbolSize: 14
                    objectName: "developerDebug.refresh"
                    symbol: "arrow.clockwise"
                    helpText: "Refresh diagnostics"
                    onClicked: root.panel.refresh()
                }
                Shared.IconButton {
                    flat: true
                    side: 26
                    symbolSize: 14
                    objectName: "developerDebug.close"
                    symbol: "xmark"
                    helpText: "Close developer debug"
                    onClicked: root.panel.close()
                }
            }
        }

        // The tab picker.
        TabBar {
            id: picker
            objectName: "developerDebug.tabPicker"
            Layout.fillWidth: true
            Layout.margins: 12
            Accessible.name: "Debug View"
            currentIndex: root.panel.tabs.indexOf(root.panel.selectedTab) // qmllint disable type
            background: Rectangle { radius: 7; color: Theme.pillFill; border.color: Theme.pillBorder }
            Repeater {
                model: root.panel.tabs
                delegate: TabButton {
                    id: tabButton
                    required property string modelData
                    objectName: "developerDebug.tab." + modelData
                    text: modelData
                    font.pixelSize: 12
                    onClicked: root.panel.selectedTab = modelData
                    contentItem: Text {
                        text: tabButton.text
                        font: tabButton.font
                        horizontalAlignment: Text.AlignHCenter
                        verticalAlignment: Text.AlignVCenter
                        color: tabButton.checked ? Theme.textPrimary : Theme.textSecondary
                    }
                    background: Rectangle {
                        radius: 6
                        color: tabButton.checked ? Theme.pillActive : "transparent"
                    }
                }
            }
        }
        Rectangle { Layout.fillWidth: true; Layout.preferredHeight: 1; color: Theme.border }

        // Each tab is a file of its own, made with the panel it shows (Qt 6.4's
        // Loader refuses a component of this file, whose components are bound).
        Loader {
            id: content
            objectName: "developerDebug.content"
            Layout.fillWidth: true
            Layout.fillHeight: true
            readonly property string tabFile: {
                switch (root.panel.selectedTab) {
                case "Metrics": return "DeveloperDebugMetricsTab.qml"
                case "Events": return "DeveloperDebugEventsTab.qml"
                case "Logs": return "DeveloperDebugLogsTab.qml"
                case "Actions": return "DeveloperDebugActionsTab.qml"
                default: return "DeveloperDebugStateTab.qml"
                }
            }
            function showTab() { setSource(Qt.resolvedUrl(tabFile), { "panel": root.panel }) }
            onTabFileChanged: showTab()
            Component.onCompleted: showTab()
        }
    }
}
