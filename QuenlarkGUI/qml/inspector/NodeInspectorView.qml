import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Quenlark.Theme

// The node inspector panel: header and failed-node banner, the ghost banner,
// then for a task node its props and tool calls over the Output, Diff and
// Logs tabs (only the chosen tab's view exists), for any other node its
// props and the sentence on what its type does; an empty state without a
// selection.
Rectangle {
    id: root

    required property var model

    objectName: "view.node.inspector"
    color: Theme.surface1
    Accessible.role: Accessible.Pane
    Accessible.name: "Node inspector"

    Component.onCompleted: model.appeared()

    ColumnLayout {
        anchors.fill: parent
        spacing: 0
        visible: root.model.hasSelection

        NodeInspectorHeader {
            model: root.model
            Layout.fillWidth: true
        }
        NodeErrorBanner {
            model: root.model
            Layout.fillWidth: true
        }
        DepartedNodeBanner {
            isVisible: root.model.isGhost
            text: root.model.ghostText
            Layout.fillWidth: true
            onCleared: root.model.clearSelection()
        }

        // Props (and tool calls) of any node; the role sentence of others.
        ScrollView {
            id: propsScroll
            Layout.fillWidth: true
            Layout.fillHeight: !root.model.isTask
            Layout.preferredHeight: root.model.isTask ? Math.min(contentHeight, root.height * 0.4) : -1
            contentWidth: availableWidth
            clip: true
            ScrollBar.vertical.policy: ScrollBar.AsNeeded

            ColumnLayout {
                width: propsScroll.availableWidth
                spacing: 0

                ColumnLayout {
                    spacing: 8
                    Layout.fillWidth: true
                    Layout.margins: 12
                    Text {
                        text: "PROPS"
                        font.pixelSize: 10
                        font.bold: true
                        color: Theme.textTertiary
                    }
                    PropsTableView {
                        rows: root.model.propRows
                        expansion: root.model.propsExpansion
                        viewport: propsScroll.contentItem as Flickable
                        Layout.fillWidth: true
                        onCopyRequested: name => root.model.copyProp(name)
                        onOpenPromptRequested: root.model.openPrompt()
                    }
                }

                ColumnLayout {
                    objectName: "inspector.toolCalls"
                    visible: root.model.isTask && root.model.toolCalls.length > 0
                    spacing: 8
                    Layout.fillWidth: true
                    Layout.leftMargin: 12
                    Layout.rightMargin: 12
                    Layout.bottomMargin: 12
                    Text {
                        text: "TOOL CALLS"
                        font.pixelSize: 10
                        font.bold: true
                        color: Theme.textTertiary
                    }
                    Repeater {
                        model: root.model.isTask ? root.model.toolCalls : []
                        RowLayout {
                            id: call
                            required property var modelData
                            objectName: "inspector.toolCall." + modelData.id
                            spacing: 8
                            Layout.fillWidth: true
                            SymbolIcon {
                                name: "wrench.and.screwdriver"
                                color: Theme.textTertiary
                                Layout.preferredWidth: 10
                                Layout.preferredHeight: 10
                            }
                            Text {
                                text: call.modelData.name
                                textFormat: Text.PlainText
                                elide: Text.ElideMiddle
                                maximumLineCount: 1
                                font.family: Theme.monospaceFamily
                                font.pixelSize: 11
                                color: Theme.textPrimary
                                Layout.maximumWidth: 260
                            }
                            Text {
                                visible: call.modelData.status.length > 0
                                text: call.modelData.status
                                textFormat: Text.PlainText
                                font.pixelSize: 10
                                font.weight: Font.Medium
                                color: Theme.textTertiary
                            }
                            Item { Layout.fillWidth: true }
                            Rectangle {
                                visible: call.modelData.sideEffect.length > 0
                                readonly property color tint: Theme[call.modelData.sideEffectColor]
                                implicitWidth: effect.implicitWidth + 12
                                implicitHeight: effect.implicitHeight + 4
                                radius: height / 2
                                color: Qt.rgba(tint.r, tint.g, tint.b, 0.12)
                                Accessible.role: Accessible.StaticText
                                Accessible.name: "Side effect: " + call.modelData.sideEffect
                                Text {
                                    id: effect
                                    anchors.centerIn: parent
                                    text: call.modelData.sideEffect
                                    textFormat: Text.PlainText
                                    font.pixelSize: 10
                                    font.weight: Font.DemiBold
                                    color: parent.tint
                                }
                            }
                        }
                    }
                }

                ColumnLayout {
                    objectName: "inspector.role.description"
                    visible: !root.model.isTask
                    spacing: 4
                    Layout.fillWidth: true
                    Layout.margins: 12
                    Rectangle {
                        color: Theme.border
                        Layout.fillWidth: true
                        Layout.preferredHeight: 1
                    }
                    Text {
                        text: root.model.roleDescription
                        wrapMode: Text.Wrap
                        font.pixelSize: 11
                        color: Theme.textTertiary
                        Layout.fillWidth: true
                    }
                }
            }
        }

        InspectorTabBar {
            visible: root.model.isTask
            availableTabs: root.model.tabs
            selectedTab: root.model.selectedTab
            Layout.fillWidth: true
            onTabChosen: key => root.model.selectedTab = key
        }

        // The chosen tab's view, made for its controller.
        Loader {
            id: tabContent
            readonly property var controller: root.model.tabController
            visible: root.model.isTask
            Layout.fillWidth: true
            Layout.fillHeight: true
            onControllerChanged: load()
            Component.onCompleted: load()

            function load() {
                if (!controller) {
                    source = ""
                    return
                }
                const file = root.model.selectedTab === "output" ? "OutputTab.qml"
                           : root.model.selectedTab === "diff" ? "NodeDiffTab.qml" : "LogsTab.qml"
                setSource(file, { "controller": controller })
            }
            onLoaded: {
                item.objectName = "inspector.tab.content." + root.model.selectedTab
                if (item.hasOwnProperty("reduceMotion"))
                    item.reduceMotion = Qt.binding(() => root.model.reduceMotion)
            }
        }
    }

    ColumnLayout {
        objectName: "inspector.empty"
        visible: !root.model.hasSelection
        anchors.centerIn: parent
        spacing: 8
        SymbolIcon {
            name: "sidebar.right"
            color: Theme.textTertiary
            Layout.preferredWidth: 24
            Layout.preferredHeight: 24
            Layout.alignment: Qt.AlignHCenter
        }
        Text {
            text: "Select a node to inspect"
            font.pixelSize: 12
            color: Theme.textTertiary
        }
    }
}
