pragma ComponentBehavior: Bound

import QtQuick
import QtQuick.Controls as Controls
import Quenlark.Theme

// The task graph: tasks as cards in pipeline order with their outgoing edges
// as text, the input pipeline when there are no tasks, and the schema
// details behind "Show Details". `graph` holds the view model's keys.
Column {
    id: section
    property var graph: ({})
    property bool showDetails: false
    signal toggleDetails

    objectName: "workflows.graph"
    spacing: 8

    Item {
        width: parent.width
        height: detailsButton.implicitHeight
        Text {
            anchors.verticalCenter: parent.verticalCenter
            text: "WORKFLOW DAG"
            color: Theme.textTertiary
            font.pixelSize: 10
            font.bold: true
        }
        Controls.AbstractButton {
            id: detailsButton
            objectName: "workflows.dag.toggleDetails"
            anchors.right: parent.right
            focusPolicy: Qt.TabFocus
            onClicked: section.toggleDetails()
            Keys.onReturnPressed: section.toggleDetails()
            contentItem: Text {
                text: section.showDetails ? "Hide Details" : "Show Details"
                color: Theme.accent
                font.pixelSize: 10
                font.weight: Font.Medium
                font.underline: detailsButton.visualFocus
            }
        }
    }

    Row {
        objectName: "workflows.graph.loading"
        visible: section.graph.state === "loading"
        spacing: 8
        Controls.BusyIndicator {
            anchors.verticalCenter: parent.verticalCenter
            width: 28
            height: 28
            scale: 0.5
            running: parent.visible
        }
        Text {
            anchors.verticalCenter: parent.verticalCenter
            text: "Loading graph..."
            color: Theme.textTertiary
            font.pixelSize: 11
        }
    }

    Text {
        objectName: "workflows.graph.unavailable"
        visible: section.graph.state === "unavailable"
        width: parent.width
        text: section.graph.unavailableText || ""
        color: section.graph.unavailableIsError ? Theme.warning : Theme.textTertiary
        font.pixelSize: 11
        wrapMode: Text.Wrap
        textFormat: Text.PlainText
    }

    // The graph body.
    Row {
        visible: section.graph.state === "graph"
        spacing: 8
        WorkflowBadge {
            anchors.verticalCenter: parent.verticalCenter
            text: section.graph.mode || ""
            colorName: section.graph.modeColor || "success"
        }
        Row {
            anchors.verticalCenter: parent.verticalCenter
            visible: (section.graph.entry || "") !== ""
            spacing: 4
            SymbolIcon {
                anchors.verticalCenter: parent.verticalCenter
                width: 10
                height: 10
                name: "person.crop.square"
                color: Theme.textSecondary
            }
            Text {
                text: "entry " + (section.graph.entry || "")
                color: Theme.textSecondary
                font.pixelSize: 10
                textFormat: Text.PlainText
            }
        }
    }
    Text {
        visible: section.graph.state === "graph" && (section.graph.message || "") !== ""
        width: parent.width
        text: section.graph.message || ""
        color: Theme.textTertiary
        font.pixelSize: 10
        wrapMode: Text.Wrap
        textFormat: Text.PlainText
    }
    Row {
        visible: section.graph.state === "graph" && section.graph.body === "nodes"
        spacing: 8
        Repeater {
            model: [["circle.grid.cross", section.graph.nodeCount || ""], ["arrow.right", section.graph.edgeCount || ""]]
            Row {
                required property var modelData
                spacing: 4
                SymbolIcon {
                    anchors.verticalCenter: parent.verticalCenter
                    width: 10
                    height: 10
                    name: parent.modelData[0]
                    color: Theme.textTertiary
                }
                Text {
                    text: parent.modelData[1]
                    color: Theme.textTertiary
                    font.pixelSize: 10
                }
            }
        }
    }
    Column {
        visible: section.graph.state === "graph" && section.graph.body === "nodes"
        width: parent.width
        spacing: 6
        Repeater {
            model: section.graph.nodes || []
            Rectangle {
                id: card
                required property var modelData
                objectName: "workflows.graph.node." + modelData.nodeId
                width: parent.width
                height: cardColumn.implicitHeight + 14
                radius: 6
                color: Theme.surface2
                border.width: 1
                border.color: Theme.border
                Column {
                    id: cardColumn
                    x: 10
                    y: 7
                    width: parent.width - 20
                    spacing: 4
                    Item {
                        width: parent.width
                        height: Math.max(nodeName.implicitHeight, 14)
                        Row {
                            spacing: 8
                            anchors.verticalCenter: parent.verticalCenter
                            SymbolIcon {
                                anchors.verticalCenter: parent.verticalCenter
                                width: 10
                                height: 10
                                name: "smallcircle.filled.circle"
                                color: Theme.accent
                            }
                            Text {
                                id: nodeName
                                anchors.verticalCenter: parent.verticalCenter
                                text: card.modelData.nodeId
                                color: Theme.textPrimary
                                font.pixelSize: 11
                                font.weight: Font.Medium
                                font.family: Theme.monospaceFamily
                                textFormat: Text.PlainText
                            }
                            Rectangle {
                                anchors.verticalCenter: parent.verticalCenter
                                visible: card.modelData.table !== ""
                                width: tableText.implicitWidth + 10
                                height: tableText.implicitHeight + 2
                                radius: 3
                                color: Theme.pillFill
                                border.width: 1
                                border.color: Theme.pillBorder
                                Text {
                                    id: tableText
                                    anchors.centerIn: parent
                                    text: card.modelData.table
                                    color: Theme.textTertiary
                                    font.pixelSize: 9
                                    font.family: Theme.monospaceFamily
                                }
                            }
                        }
                        Text {
                            anchors.right: parent.right
                            anchors.verticalCenter: parent.verticalCenter
                            visible: card.modelData.approval
                            text: "approval"
                            color: Theme.warning
                            font.pixelSize: 9
                            font.weight: Font.DemiBold
                        }
                    }
                    Text {
                        objectName: "workflows.graph.edges." + card.modelData.nodeId
                        visible: card.modelData.edges !== ""
                        leftPadding: 22
                        text: card.modelData.edges
                        color: Theme.textTertiary
                        font.pixelSize: 10
                        font.family: Theme.monospaceFamily
                        textFormat: Text.PlainText
                    }
                }
            }
        }
    }
    Column {
        objectName: "workflows.graph.pipeline"
        visible: section.graph.state === "graph" && section.graph.body === "pipeline"
        spacing: 6
        Text {
            text: "Input pipeline"
            color: Theme.textSecondary
            font.pixelSize: 10
            font.weight: Font.DemiBold
        }
        Row {
            spacing: 6
            Repeater {
                model: section.graph.pipeline || []
                Row {
                    id: stage
                    required property var modelData
                    required property int index
                    spacing: 6
                    Rectangle {
                        anchors.verticalCenter: parent.verticalCenter
                        width: chip.implicitWidth + 12
                        height: chip.implicitHeight + 6
                        radius: 4
                        color: Theme.surface2
                        border.width: 1
                        border.color: Theme.border
                        Text {
                            id: chip
                            anchors.centerIn: parent
                            text: stage.modelData
                            color: Theme.textSecondary
                            font.pixelSize: 10
                            font.family: Theme.monospaceFamily
                        }
                    }
                    SymbolIcon {
                        anchors.verticalCenter: parent.verticalCenter
                        visible: stage.index < (section.graph.pipeline || []).length - 1 || (section.graph.entry || "") !== ""
                        width: 9
                        height: 9
                        name: "arrow.right"
                        color: Theme.textTertiary
                    }
                }
            }
            Text {
                anchors.verticalCenter: parent.verticalCenter
                visible: (section.graph.entry || "") !== ""
                text: section.graph.entry || ""
                color: Theme.accent
                font.pixelSize: 10
                font.family: Theme.monospaceFamily
            }
        }
    }
    Text {
        objectName: "workflows.graph.empty"
        visible: section.graph.state === "graph" && section.graph.body === "empty"
        text: "No graph nodes or input fields found"
        color: Theme.textTertiary
        font.pixelSize: 11
    }
    Column {
        visible: section.graph.state === "graph" && (section.graph.schema || []).length > 0
        width: parent.width
        spacing: 8
        Text {
            text: "SCHEMA DETAILS"
            color: Theme.textTertiary
            font.pixelSize: 10
            font.bold: true
        }
        Repeater {
            model: section.graph.schema || []
            Item {
                id: schemaEntry
                required property var modelData
                width: parent.width
                height: schemaRow.implicitHeight + 4
                Row {
                    id: schemaRow
                    y: 2
                    spacing: 8
                    Text { text: schemaEntry.modelData.name; color: Theme.textPrimary; font.pixelSize: 11; font.weight: Font.Medium; textFormat: Text.PlainText }
                    Text { text: schemaEntry.modelData.type; color: Theme.textTertiary; font.pixelSize: 10; font.family: Theme.monospaceFamily; textFormat: Text.PlainText }
                    Text { text: "key: " + schemaEntry.modelData.key; color: Theme.textTertiary; font.pixelSize: 10; font.family: Theme.monospaceFamily; textFormat: Text.PlainText }
                }
                Text {
                    anchors.right: parent.right
                    y: 2
                    visible: parent.modelData.defaultValue !== ""
                    text: "default: " + parent.modelData.defaultValue
                    color: Theme.textTertiary
                    font.pixelSize: 10
                    textFormat: Text.PlainText
                }
            }
        }
    }
}
