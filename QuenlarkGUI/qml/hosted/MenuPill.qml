import QtQuick
import QtQuick.Controls as Controls
import Quenlark.Theme

// A pill button that opens its menu below itself (Return, Space or a
// click); the items are given as `items`.
Controls.AbstractButton {
    id: pill
    property string label
    property string symbol
    property string trailingSymbol
    property color tint: Theme.textSecondary
    property color fill: Theme.inputBackground
    property int pillHeight: 28
    property int horizontalInset: 10
    property int pixelSize: 11
    property int weight: Font.Normal
    default property alias items: menu.contentData
    readonly property alias menu: menu

    implicitWidth: row.implicitWidth + 2 * horizontalInset
    implicitHeight: pillHeight
    focusPolicy: Qt.TabFocus
    hoverEnabled: true
    onClicked: menu.opened ? menu.close() : menu.popup(pill, 0, pill.height + 2)
    Keys.onReturnPressed: clicked()
    background: Rectangle {
        radius: 6
        color: pill.fill
        border.width: pill.visualFocus ? 1 : 0
        border.color: Theme.accent
    }
    contentItem: Item { // qmllint disable deferred-property-id
        Row {
            id: row
            anchors.centerIn: parent
            spacing: 4
            SymbolIcon {
                visible: pill.symbol !== ""
                anchors.verticalCenter: parent.verticalCenter
                width: pill.pixelSize
                height: pill.pixelSize
                name: pill.symbol
                color: pill.tint
            }
            Text {
                anchors.verticalCenter: parent.verticalCenter
                text: pill.label
                color: pill.tint
                font.pixelSize: pill.pixelSize
                font.weight: pill.weight
            }
            SymbolIcon {
                visible: pill.trailingSymbol !== ""
                anchors.verticalCenter: parent.verticalCenter
                width: 8
                height: 8
                name: pill.trailingSymbol
                color: pill.tint
            }
        }
    }
    Controls.Menu {
        id: menu
        palette.window: Theme.surface2
        palette.windowText: Theme.textPrimary
        palette.base: Theme.surface2
        palette.text: Theme.textPrimary
        palette.buttonText: Theme.textPrimary
        palette.highlight: Theme.accent
        palette.highlightedText: Theme.textPrimary
    }
}
