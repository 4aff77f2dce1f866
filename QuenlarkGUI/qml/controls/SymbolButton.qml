import QtQuick
import QtQuick.Controls as T
import Quenlark.Theme

// A plain button showing one symbol, with its spoken name and a tooltip.
// While hovered or focused the symbol takes `hoverTint` at full opacity
// (a header's refresh and close symbols brighten; `restingOpacity` dims the
// symbol otherwise); `side` is the square it answers in. Tab takes the
// keyboard; Return, Enter or Space presses it.
T.AbstractButton {
    id: button

    property string symbol: ""
    property color tint: Theme.textTertiary
    property color hoverTint: tint
    property real restingOpacity: 1
    property int size: 9
    property int side: size + 6
    property string accessibleName: ""
    property string toolTip: ""
    readonly property bool lit: hovered || visualFocus

    implicitWidth: side
    implicitHeight: side
    hoverEnabled: true
    focusPolicy: Qt.TabFocus
    Accessible.name: accessibleName
    Keys.onReturnPressed: if (enabled) clicked()
    Keys.onEnterPressed: if (enabled) clicked()
    T.ToolTip.visible: toolTip.length > 0 && hovered
    T.ToolTip.text: toolTip
    HoverHandler { cursorShape: Qt.PointingHandCursor }

    background: Item {}
    contentItem: Item {
        SymbolIcon {
            anchors.centerIn: parent
            name: button.symbol
            color: button.lit ? button.hoverTint : button.tint
            opacity: button.lit ? 1 : button.restingOpacity
            width: button.size
            height: button.size
        }
    }
}
