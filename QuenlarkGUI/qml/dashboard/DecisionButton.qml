import QtQuick
import QtQuick.Controls as Controls
import Quenlark.Theme

// Approve or Deny: a symbol and a title on a solid rounded fill, dimmed
// while the decision runs.
Controls.AbstractButton {
    id: button
    property string symbol
    property string title
    property color fill: Theme.success

    implicitWidth: label.implicitWidth + 40
    implicitHeight: 36
    hoverEnabled: true
    focusPolicy: Qt.StrongFocus
    opacity: enabled ? 1 : 0.45
    Keys.onReturnPressed: if (enabled) clicked()
    Keys.onEnterPressed: if (enabled) clicked()

    background: Rectangle {
        radius: 8
        color: button.hovered && button.enabled ? Qt.lighter(button.fill, 1.08) : button.fill
        border.width: button.visualFocus ? 2 : 0
        border.color: Theme.textPrimary
    }
    contentItem: Item {
        Row {
            id: label
            anchors.centerIn: parent
            spacing: 6
            SymbolIcon {
                anchors.verticalCenter: parent.verticalCenter
                width: 13
                height: 13
                name: button.symbol
                color: Theme.textPrimary
            }
            Text {
                anchors.verticalCenter: parent.verticalCenter
                text: button.title
                color: Theme.textPrimary
                font.pixelSize: 13
                font.weight: Font.Medium
            }
        }
    }
}
