import QtQuick
import Quenlark.Theme
import QtQuick.Controls

// The buttons of the sign-in panels, drawn for the dark theme whatever the
// Controls style: `prominent` is the filled accent button, `flat` a text button.
Button {
    id: control
    property bool prominent: false
    readonly property color accent: Theme.accent

    font.pixelSize: 13
    implicitHeight: 30
    leftPadding: 16
    rightPadding: 16

    contentItem: Text {
        text: control.text
        font: control.font
        color: control.prominent ? "white" : control.flat ? Qt.rgba(1, 1, 1, 0.60) : Qt.rgba(1, 1, 1, 0.88)
        horizontalAlignment: Text.AlignHCenter
        verticalAlignment: Text.AlignVCenter
        elide: Text.ElideRight
    }
    background: Rectangle {
        radius: 6
        color: {
            if (control.prominent)
                return control.down ? Qt.darker(control.accent, 1.2) : control.hovered ? Qt.lighter(control.accent, 1.08) : control.accent
            if (control.flat)
                return control.down || control.hovered ? Qt.rgba(1, 1, 1, 0.06) : "transparent"
            return control.down ? Qt.rgba(1, 1, 1, 0.14) : control.hovered ? Qt.rgba(1, 1, 1, 0.10) : Qt.rgba(1, 1, 1, 0.06)
        }
        border.width: control.prominent || control.flat ? 0 : 1
        border.color: Qt.rgba(1, 1, 1, 0.14)

        Rectangle {
            anchors.fill: parent
            anchors.margins: -3
            radius: 8
            color: "transparent"
            border.width: 2
            border.color: control.accent
            opacity: 0.7
            visible: control.visualFocus
        }
    }
}
