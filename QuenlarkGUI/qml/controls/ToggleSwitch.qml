import QtQuick
import QtQuick.Controls as T
import Quenlark.Theme

// The one switch: the accent track when on, the pill colours when off, a
// white knob, a focus ring while it has the keyboard, and its label after it
// when `text` is set. Space toggles it; `accessibleName` (else the label) is
// its spoken name. `small` draws the toolbar's size.
T.Switch {
    id: control
    property string accessibleName
    property bool small: false
    readonly property int trackWidth: small ? 24 : 34
    readonly property int trackHeight: small ? 14 : 20

    focusPolicy: Qt.StrongFocus
    Accessible.name: accessibleName !== "" ? accessibleName : text
    font.pixelSize: 11
    padding: 0
    spacing: 6

    indicator: Rectangle {
        x: control.leftPadding
        anchors.verticalCenter: parent.verticalCenter
        implicitWidth: control.trackWidth
        implicitHeight: control.trackHeight
        radius: height / 2
        color: control.checked ? Theme.accent : Theme.pillFill
        opacity: control.enabled ? 1 : 0.4
        border.width: control.visualFocus ? 2 : 1
        border.color: control.visualFocus ? Qt.rgba(1, 1, 1, 0.6) : (control.checked ? Theme.accent : Theme.pillBorder)

        Rectangle {
            x: control.checked ? parent.width - width - 2 : 2
            anchors.verticalCenter: parent.verticalCenter
            width: parent.height - 4
            height: width
            radius: width / 2
            color: control.checked ? "white" : Theme.textSecondary
            Behavior on x { NumberAnimation { duration: 120; easing.type: Easing.OutCubic } }
        }
    }

    contentItem: Text {
        leftPadding: control.text !== "" ? control.indicator.width + control.spacing : control.indicator.width
        verticalAlignment: Text.AlignVCenter
        text: control.text
        font: control.font
        color: control.checked ? Theme.textPrimary : Theme.textSecondary
    }
}
