pragma ComponentBehavior: Bound

import QtQuick
import Quenlark.Theme

// One section of the agents screen: its title with the count, then a card per
// agent in the gateway's order.
Column {
    id: section
    property string title
    property string titleObjectName
    property var agents

    spacing: 10
    Text {
        objectName: section.titleObjectName
        text: section.title
        color: Theme.textTertiary
        font.pixelSize: 11
        font.bold: true
    }
    Repeater {
        model: section.agents
        AgentCard {
            width: section.width
        }
    }
}
