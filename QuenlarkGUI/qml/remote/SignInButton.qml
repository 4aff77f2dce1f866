import QtQuick
import Quenlark.Theme
import Quenlark.Controls as Shared

// The sign-in panels' buttons, drawn for the dark theme: `prominent` the
// filled accent button, `flat` a text button, otherwise a faint outlined one.
Shared.Button {
    property bool prominent: false
    property bool flat: false
    title: text
    stretchTitle: true
    chipHeight: 30
    leftPadding: 16
    rightPadding: 16
    titleSize: 13
    titleWeight: Font.Normal
    disabledOpacity: 1
    tint: prominent ? "white" : flat ? Qt.rgba(1, 1, 1, 0.60) : Qt.rgba(1, 1, 1, 0.88)
    fill: prominent ? Theme.accent : flat ? "transparent" : Qt.rgba(1, 1, 1, 0.06)
    hoverFill: prominent ? Qt.lighter(Theme.accent, 1.08) : flat ? Qt.rgba(1, 1, 1, 0.06) : Qt.rgba(1, 1, 1, 0.10)
    pressedFill: prominent ? Qt.darker(Theme.accent, 1.2) : flat ? Qt.rgba(1, 1, 1, 0.06) : Qt.rgba(1, 1, 1, 0.14)
    borderColor: prominent || flat ? "transparent" : Qt.rgba(1, 1, 1, 0.14)
}
