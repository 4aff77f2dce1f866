pragma ComponentBehavior: Bound

import QtQuick
import Quenlark.Theme

// One agent tool: its status glyph, name and the Availability and Usable
// tags over six detail rows. Dimmed in the not-detected section.
Rectangle {
    id: card
    property var agent: ({})
    property bool dimmed: false

    objectName: "agents.card." + (agent.id || "")
    implicitHeight: body.implicitHeight + 24
    radius: 8
    color: Qt.rgba(Theme.surface2.r, Theme.surface2.g, Theme.surface2.b, dimmed ? 0.7 : 1)
    border.width: 1
    border.color: Theme.border

    Column {
        id: body
        x: 12
        y: 12
        width: card.width - 24
        spacing: 8

        Item {
            width: parent.width
            height: Math.max(nameText.implicitHeight, tags.implicitHeight)
            Row {
                anchors.verticalCenter: parent.verticalCenter
                spacing: 8
                Text {
                    anchors.verticalCenter: parent.verticalCenter
                    text: card.agent.statusSymbol || ""
                    color: Theme[card.agent.statusColor || "textSecondary"]
                    font.pixelSize: 11
                    font.weight: Font.DemiBold
                    font.family: Theme.monospaceFamily
                }
                Text {
                    id: nameText
                    anchors.verticalCenter: parent.verticalCenter
                    text: card.agent.name || ""
                    color: card.dimmed ? Theme.textSecondary : Theme.textPrimary
                    font.pixelSize: 13
                    font.weight: Font.DemiBold
                    textFormat: Text.PlainText
                }
            }
            Row {
                id: tags
                anchors.right: parent.right
                anchors.verticalCenter: parent.verticalCenter
                spacing: 8
                AgentTag {
                    objectName: "agents.tag.availability." + (card.agent.id || "")
                    label: "Availability"
                    value: card.agent.availability || ""
                }
                AgentTag {
                    objectName: "agents.tag.usable." + (card.agent.id || "")
                    label: "Usable"
                    value: card.agent.usable || ""
                }
            }
        }

        Repeater {
            model: card.agent.rows || []
            Row {
                id: infoRow
                required property var modelData
                width: body.width
                spacing: 8
                Text {
                    anchors.verticalCenter: parent.verticalCenter
                    width: 72
                    text: infoRow.modelData.label
                    color: Theme.textTertiary
                    font.pixelSize: 10
                    font.weight: Font.DemiBold
                }
                TextEdit {
                    id: value
                    anchors.verticalCenter: parent.verticalCenter
                    width: parent.width - 80
                    // At most two lines.
                    height: Math.min(implicitHeight, Math.ceil(metrics.lineSpacing * 2))
                    clip: true
                    text: infoRow.modelData.value
                    color: Theme.textSecondary
                    font.pixelSize: 11
                    font.family: infoRow.modelData.mono ? Theme.monospaceFamily : Qt.application.font.family
                    readOnly: true
                    selectByMouse: true
                    selectionColor: Qt.rgba(76 / 255, 141 / 255, 1, 0.35)
                    wrapMode: TextEdit.WrapAnywhere
                    textFormat: TextEdit.PlainText
                    activeFocusOnPress: false
                    FontMetrics { id: metrics; font: value.font }
                }
            }
        }
    }
}
