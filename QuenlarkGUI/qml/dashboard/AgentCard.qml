pragma ComponentBehavior: Bound

import QtQuick
import Quenlark.Theme
import Quenlark.Dashboard

// One agent tool: its status glyph, name and the Availability and Usable
// tags over six detail rows. Dimmed when not detected. A section's
// delegate: its properties are the roles of the card's row.
Rectangle {
    id: card
    required property string agentId
    required property string name
    required property string statusSymbol
    required property string statusColor
    required property string availability
    required property string usable
    required property bool dimmed
    // The agentDetailRow values, in order.
    required property var details

    objectName: "agents.card." + agentId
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
                    text: card.statusSymbol
                    color: Theme[card.statusColor]
                    font.pixelSize: 11
                    font.weight: Font.DemiBold
                    font.family: Theme.monospaceFamily
                }
                Text {
                    id: nameText
                    anchors.verticalCenter: parent.verticalCenter
                    text: card.name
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
                    objectName: "agents.tag.availability." + card.agentId
                    label: "Availability"
                    value: card.availability
                }
                AgentTag {
                    objectName: "agents.tag.usable." + card.agentId
                    label: "Usable"
                    value: card.usable
                }
            }
        }

        Repeater {
            model: card.details
            Row {
                id: infoRow
                required property agentDetailRow modelData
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
                    font.family: infoRow.modelData.mono ? Theme.monospaceFamily : Qt.application.font.family // qmllint disable type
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
