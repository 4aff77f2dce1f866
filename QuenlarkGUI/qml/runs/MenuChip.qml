pragma ComponentBehavior: Bound
import QtQuick
import QtQuick.Controls
import Quenlark.Theme
import Quenlark.Controls as Shared

// A filter menu: its label chip with a chevron opens a list of `options`;
// choosing one calls chosen(index). Index 0 is the "All ..." entry; a divider
// follows it when `dividerAfterFirst`.
AbstractButton {
    id: chip
    property string label
    property var options: []
    property bool dividerAfterFirst: true
    signal chosen(int index)

    implicitWidth: row.implicitWidth + 20
    implicitHeight: 28
    hoverEnabled: true
    focusPolicy: Qt.TabFocus
    onClicked: menu.open()

    background: Shared.PillBackground {
        cornerRadius: 6
        fill: chip.hovered ? Theme.pillFill : Theme.inputBackground
        borderColor: Theme.border
    }
    contentItem: Item { // qmllint disable deferred-property-id
        Row {
            id: row
            anchors.centerIn: parent
            spacing: 4
            Text {
                anchors.verticalCenter: parent.verticalCenter
                text: chip.label
                color: Theme.textSecondary
                font.pixelSize: 11
                elide: Text.ElideRight
                width: Math.min(implicitWidth, 160)
                textFormat: Text.PlainText
            }
            SymbolIcon {
                anchors.verticalCenter: parent.verticalCenter
                width: 8
                height: 8
                name: "chevron.down"
                color: Theme.textSecondary
            }
        }
    }

    Menu {
        id: menu
        objectName: chip.objectName + ".menu"
        y: chip.height + 2
        Repeater {
            model: chip.options
            delegate: MenuItem {
                id: option
                required property string modelData
                required property int index
                text: modelData
                onTriggered: chip.chosen(index)
                // The divider after the "All ..." entry.
                Rectangle {
                    visible: chip.dividerAfterFirst && option.index === 1
                    width: option.width
                    height: 1
                    color: Theme.border
                }
            }
        }
    }
}
