import QtQuick
import QtQuick.Controls as Controls
import Quenlark.Theme

// A filled or plain text button of the hosted screens' forms: an optional
// small spinner, then the label.
Controls.AbstractButton {
    id: button
    property string label
    property color fill: "transparent"
    property color textColor: Theme.textPrimary
    property int pixelSize: 11
    property int weight: Font.Medium
    property bool busy: false
    property int sidePadding: 12
    property int buttonHeight: 28

    implicitWidth: row.implicitWidth + 2 * sidePadding
    implicitHeight: buttonHeight
    focusPolicy: Qt.StrongFocus
    hoverEnabled: true
    opacity: enabled ? 1 : 0.45
    Keys.onReturnPressed: if (enabled) clicked()
    Keys.onEnterPressed: if (enabled) clicked()
    background: Rectangle {
        radius: 6
        color: button.fill
        border.width: button.visualFocus ? 1 : 0
        border.color: Theme.accent
    }
    contentItem: Item {
        Row {
            id: row
            anchors.centerIn: parent
            spacing: 6
            Controls.BusyIndicator {
                visible: button.busy
                running: visible
                width: 10
                height: 10
                anchors.verticalCenter: parent.verticalCenter
            }
            Text {
                anchors.verticalCenter: parent.verticalCenter
                text: button.label
                color: button.textColor
                font.pixelSize: button.pixelSize
                font.weight: button.weight
                font.underline: button.fill === "transparent" && (button.hovered || button.visualFocus)
            }
        }
    }
}
