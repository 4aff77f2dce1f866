import QtQuick
import QtQuick.Controls as Controls
import Quenlark.Theme
import Quenlark.Controls as Shared

// A mode pill of the data screens: accent text on the active fill while
// current, secondary text on the pill fill otherwise. Return or Space runs it.
Controls.AbstractButton {
    id: pill
    property string title
    property bool current: false

    implicitHeight: 28
    implicitWidth: label.implicitWidth + 20
    focusPolicy: Qt.TabFocus
    hoverEnabled: true
    Keys.onReturnPressed: clicked()
    Keys.onEnterPressed: clicked()

    background: Shared.PillBackground {
        cornerRadius: 6
        fill: pill.current ? Theme.pillActive : Theme.pillFill
        borderColor: pill.visualFocus ? Theme.accent : Theme.pillBorder
    }
    contentItem: Item { // qmllint disable deferred-property-id
        Text {
            id: label
            anchors.centerIn: parent
            text: pill.title
            color: pill.current ? Theme.accent : Theme.textSecondary
            font.pixelSize: 11
            font.weight: pill.current ? Font.DemiBold : Font.Normal
        }
    }
}
