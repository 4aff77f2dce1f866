import QtQuick
import Quenlark.Controls as Shared

// The settings screen's switch: shows `value`, reports the user's change with
// `picked` (the screen writes it at once) and keeps following `value` after
// it; keyboard reachable (Space toggles), its label hidden (accessibility only).
Shared.ToggleSwitch {
    id: control
    property bool value
    signal picked(bool on)
    checked: value
    onToggled: {
        picked(checked)
        checked = Qt.binding(() => control.value)
    }
}
