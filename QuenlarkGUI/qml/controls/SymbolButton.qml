import QtQuick
import QtQuick.Controls
import Quenlark.Theme

// A plain button showing one symbol, with its spoken name and a tooltip.
Item {
    id: button

    property string symbol: ""
    property color tint: Theme.textTertiary
    property int size: 9
    property string accessibleName: ""
    property string toolTip: ""
    signal activated()

    implicitWidth: size + 6
    implicitHeight: size + 6
    activeFocusOnTab: true
    Accessible.role: Accessible.Button
    Accessible.name: accessibleName
    Accessible.onPressAction: activated()
    Keys.onReturnPressed: activated()
    Keys.onSpacePressed: activated()
    ToolTip.visible: toolTip.length > 0 && mouse.containsMouse
    ToolTip.text: toolTip

    SymbolIcon {
        anchors.centerIn: parent
        name: button.symbol
        color: button.tint
        width: button.size
        height: button.size
    }
    MouseArea {
        id: mouse
        anchors.fill: parent
        hoverEnabled: true
        cursorShape: Qt.PointingHandCursor
        onClicked: button.activated()
    }
}
