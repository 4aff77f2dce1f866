import QtQuick
import QtQuick.Controls as Controls
import Quenlark.Theme

// A plain symbol button of the data screens' headers (refresh).
Controls.AbstractButton {
    id: button
    property string symbol
    implicitWidth: 20
    implicitHeight: 20
    focusPolicy: Qt.TabFocus
    hoverEnabled: true
    Keys.onReturnPressed: clicked()
    contentItem: Item {
        SymbolIcon {
            anchors.centerIn: parent
            width: 12
            height: 12
            name: button.symbol
            color: button.hovered || button.visualFocus ? Theme.textPrimary : Theme.textSecondary
        }
    }
}
