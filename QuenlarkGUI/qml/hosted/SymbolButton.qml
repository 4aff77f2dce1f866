import QtQuick
import QtQuick.Controls as Controls
import Quenlark.Theme

// A plain header button showing one symbol; brighter while hovered or
// focused.
Controls.AbstractButton {
    id: button
    property string symbol
    property color tint: Theme.textSecondary
    property int symbolSize: 12

    implicitWidth: 20
    implicitHeight: 20
    focusPolicy: Qt.TabFocus
    hoverEnabled: true
    contentItem: Item {
        SymbolIcon {
            anchors.centerIn: parent
            width: button.symbolSize
            height: button.symbolSize
            name: button.symbol
            color: button.tint
            opacity: button.hovered || button.visualFocus ? 1 : 0.85
        }
    }
}
