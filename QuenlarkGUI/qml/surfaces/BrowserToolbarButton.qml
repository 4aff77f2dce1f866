import QtQuick
import QtQuick.Controls
import Quenlark.Theme

// One square button of the browser toolbar: a symbol on an input-coloured
// rounded square, its label as tooltip.
AbstractButton {
    id: button
    property string systemName
    property string label

    objectName: "browser." + label
    implicitWidth: 24
    implicitHeight: 24
    hoverEnabled: true
    focusPolicy: Qt.NoFocus
    Accessible.name: label

    ToolTip.visible: hovered
    ToolTip.text: label
    ToolTip.delay: 600

    background: Rectangle {
        radius: 6
        color: button.pressed ? Theme.pillFill : (button.hovered ? Theme.rowHover : Theme.inputBackground)
        border.width: 1
        border.color: Theme.border
    }
    contentItem: Item {
        SymbolIcon {
            anchors.centerIn: parent
            width: 11
            height: 11
            name: button.systemName
            color: Theme.textSecondary
        }
    }
}
