pragma ComponentBehavior: Bound

import QtQuick
import Quenlark.Theme

// Stat cards side by side in equal widths, 12 apart; `cards` holds their
// {title, value, icon, colorName}.
Row {
    id: cardRow
    property var cards: []

    spacing: 12
    Repeater {
        model: cardRow.cards
        StatCard {
            required property var modelData
            width: (cardRow.width - cardRow.spacing * (cardRow.cards.length - 1)) / Math.max(1, cardRow.cards.length)
            title: modelData.title
            value: modelData.value
            icon: modelData.icon
            color: Theme[modelData.colorName]
        }
    }
}
