import QtQuick
import QtQuick.Controls as Controls
import Quenlark.Theme

// A small text button on a filled square (the input colour unless `fill`
// says otherwise), with an optional symbol and a spinner shown in place of the
// symbol while `busy`; the tickets and SQL browser screens' buttons. Return or
// Space runs it.
Controls.AbstractButton {
    id: button
    property string title
    property string symbol
    property color tint: Theme.textPrimary
    property color fill: Theme.inputBackground
    property bool busy: false

    implicitHeight: 26
    implicitWidth: label.implicitWidth + 20
    focusPolicy: Qt.StrongFocus
    hoverEnabled: true
    opacity: enabled ? 1 : 0.45
    Keys.onReturnPressed: if (enabled) clicked()
    Keys.onEnterPressed: if (enabled) clicked()

    background: Rectangle {
        radius: 6
        color: button.hovered && button.enabled ? Qt.lighter(button.fill, 1.3) : button.fill
        border.width: button.visualFocus ? 1 : 0
        border.color: Theme.accent
    }
    contentItem: Item { // qmllint disable deferred-property-id
        Row {
            id: label
            anchors.centerIn: parent
            spacing: 5
            Controls.BusyIndicator {
                anchors.verticalCenter: parent.verticalCenter
                width: 14
                height: 14
                visible: button.busy
                running: visible
            }
            SymbolIcon {
                anchors.verticalCenter: parent.verticalCenter
                width: 12
                height: 12
                visible: button.symbol !== "" && !button.busy
                name: button.symbol
                color: button.tint
            }
            Text {
                anchors.verticalCenter: parent.verticalCenter
                visible: button.title !== ""
                text: button.title
                color: button.tint
                font.pixelSize: 12
                font.weight: Font.DemiBold
            }
        }
    }
}
