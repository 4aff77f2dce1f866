import QtQuick
import QtQuick.Controls
import Quenlark.Theme

// A full-width action of the Actions tab: symbol and title on a card.
AbstractButton {
    id: button
    property string symbol
    width: parent ? parent.width : 0
    implicitHeight: row.implicitHeight + 12
    hoverEnabled: true
    background: Rectangle {
        radius: 6
        color: button.pressed ? Theme.pillFill : LevelColors.withAlpha(Theme.surface2, button.hovered ? 1 : 0.7)
        border.width: 1
        border.color: button.visualFocus ? Theme.accent : Theme.border
    }
    contentItem: Item {
        Row {
            id: row
            x: 8
            anchors.verticalCenter: parent.verticalCenter
            spacing: 8
            SymbolIcon {
                anchors.verticalCenter: parent.verticalCenter
                width: 14
                height: 14
                name: button.symbol
                color: Theme.textPrimary
            }
            Text {
                anchors.verticalCenter: parent.verticalCenter
                text: button.text
                color: Theme.textPrimary
                font.pixelSize: 12
            }
        }
    }
}
