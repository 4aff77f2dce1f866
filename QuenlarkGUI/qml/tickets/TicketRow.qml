import QtQuick
import Quenlark.Controls as Shared
import QtQuick.Controls as Controls
import Quenlark.Theme

// One ticket of the list: its id and the preview line, on the row background
// (accent when selected, a light fill while hovered). Reports clicks and the
// pointer entering and leaving; the view model decides what they do.
Controls.AbstractButton {
    id: row
    required property string ticketId
    required property string preview
    required property bool selected
    property bool listFocused: false
    signal hoverReported(bool inside)

    objectName: "tickets.row." + ticketId
    focusPolicy: Qt.NoFocus
    hoverEnabled: true
    implicitHeight: content.implicitHeight + 20 + 1
    onHoveredChanged: hoverReported(hovered)

    background: Shared.SidebarRowBackground {
        cornerRadius: 0
        isSelected: row.selected
        Rectangle {
            anchors.left: parent.left
            anchors.top: parent.top
            anchors.bottom: parent.bottom
            width: 2
            visible: row.selected && row.listFocused
            color: Theme.accent
        }
        Rectangle {
            anchors.left: parent.left
            anchors.right: parent.right
            anchors.bottom: parent.bottom
            height: 1
            color: Theme.border
        }
    }
    contentItem: Item { // qmllint disable deferred-property-id
        Column {
            id: content
            x: 14
            y: 10
            width: row.width - 28
            spacing: 5
            Text {
                width: parent.width
                text: row.ticketId
                textFormat: Text.PlainText
                elide: Text.ElideRight
                color: Theme.textPrimary
                font.family: Theme.monospaceFamily
                font.pixelSize: 12
                font.weight: Font.DemiBold
            }
            Text {
                width: parent.width
                visible: row.preview !== ""
                text: row.preview
                textFormat: Text.PlainText
                wrapMode: Text.Wrap
                maximumLineCount: 2
                elide: Text.ElideRight
                color: Theme.textTertiary
                font.pixelSize: 11
            }
        }
    }
}
