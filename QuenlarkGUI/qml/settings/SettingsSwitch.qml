import QtQuick
import QtQuick.Controls
import Quenlark.Theme

// The settings screen's switch: shows `value`, reports the user's change with
// `picked` (the screen writes it at once) and keeps following `value` after
// it; keyboard reachable (Space toggles), its label hidden (accessibility only).
Switch {
    id: control
    property string accessibleName
    property bool value
    signal picked(bool on)
    checked: value
    onToggled: {
        picked(checked)
        checked = Qt.binding(() => control.value)
    }
    focusPolicy: Qt.StrongFocus
    Accessible.name: accessibleName
    padding: 0
    implicitWidth: 34
    implicitHeight: 20
    indicator: Rectangle {
        x: 0
        y: 0
        implicitWidth: 34
        implicitHeight: 20
        radius: 10
        color: control.checked ? Theme.accent : Theme.pillBorder
        opacity: control.enabled ? 1 : 0.4
        border.width: control.activeFocus ? 2 : 0
        border.color: Qt.rgba(1, 1, 1, 0.6)
        Rectangle {
            x: control.checked ? parent.width - width - 2 : 2
            y: 2
            width: 16
            height: 16
            radius: 8
            color: "white"
            Behavior on x { NumberAnimation { duration: 120 } }
        }
    }
    contentItem: Item {}
}
