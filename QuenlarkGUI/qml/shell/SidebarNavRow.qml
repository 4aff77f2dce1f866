import QtQuick
import Quenlark.Controls as Shared
import Quenlark.Theme

// A destination row of the sidebar: its symbol and label, the accent while
// selected, pressed by a click. Plain items (the first screen loads no
// controls' types).
Item {
    id: navRow
    property string symbol
    property string label
    property bool isSelected: false
    signal clicked
    objectName: "nav." + label.replace(/ /g, "")
    implicitWidth: 8 + 16 + 8 + title.implicitWidth + 8
    implicitHeight: Math.max(12, Math.ceil(title.implicitHeight)) + 12
    Accessible.role: Accessible.Button
    Accessible.name: label
    Accessible.onPressAction: clicked()

    Shared.SidebarRowBackground {
        anchors.fill: parent
        cornerRadius: 6
        isSelected: navRow.isSelected
    }
    SymbolIcon {
        x: 8
        y: Math.round((parent.height - height) / 2)
        width: 16
        height: 12
        name: navRow.symbol
        color: navRow.isSelected ? Theme.accent : Theme.textSecondary
    }
    Text {
        id: title
        height: Math.ceil(implicitHeight)
        x: 8 + 16 + 8
        y: Math.round((parent.height - height) / 2)
        width: parent.width - x - 8
        text: navRow.label
        elide: Text.ElideRight
        color: navRow.isSelected ? Theme.accent : Theme.textSecondary
        font.pixelSize: 12
        font.weight: navRow.isSelected ? Font.DemiBold : Font.Normal
    }
    MouseArea {
        anchors.fill: parent
        onClicked: navRow.clicked()
    }
}
