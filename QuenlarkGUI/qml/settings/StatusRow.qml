import QtQuick
import QtQuick.Layouts
import Quenlark.Theme
import Quenlark.Controls as Shared

// A lookup's status under a card's setting row: a badge, what was found (or
// what to do) and a Refresh button.
RowLayout {
    id: row
    property string badge
    property color badgeColor: Theme.success
    property string text
    property bool monospaced: false
    property string refreshName
    signal refresh()
    width: parent ? parent.width : 0
    spacing: 8

    Rectangle {
        visible: row.badge !== ""
        Layout.alignment: Qt.AlignVCenter
        implicitWidth: badgeText.implicitWidth + 14
        implicitHeight: badgeText.implicitHeight + 6
        radius: 5
        color: Qt.rgba(row.badgeColor.r, row.badgeColor.g, row.badgeColor.b, 0.14)
        Text {
            id: badgeText
            anchors.centerIn: parent
            text: row.badge
            color: row.badgeColor
            font.pixelSize: 10
            font.bold: true
        }
    }
    Text {
        Layout.fillWidth: true
        text: row.text
        color: Theme.textSecondary
        font.pixelSize: 11
        font.family: row.monospaced ? Theme.monospaceFamily : ""
        maximumLineCount: 2
        wrapMode: Text.WrapAnywhere
        elide: Text.ElideRight
    }
    Shared.LinkButton {
        objectName: row.refreshName
        text: "Refresh"
        weight: Font.DemiBold
        padding: 2
        onClicked: row.refresh()
    }
}
