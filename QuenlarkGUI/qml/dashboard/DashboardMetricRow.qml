import QtQuick
import QtQuick.Layouts
import Quenlark.Theme

// A label/value line: accent icon, title, and the detail at the trailing edge.
Item {
    id: metric
    property string icon
    property string title
    property string detail

    implicitHeight: row.implicitHeight + 14
    implicitWidth: row.implicitWidth

    RowLayout {
        id: row
        anchors.left: parent.left
        anchors.right: parent.right
        anchors.verticalCenter: parent.verticalCenter
        spacing: 10
        Item {
            Layout.preferredWidth: 14
            Layout.preferredHeight: 11
            SymbolIcon {
                anchors.centerIn: parent
                width: 11
                height: 11
                name: metric.icon
                color: Theme.accent
            }
        }
        Text {
            text: metric.title
            color: Theme.textPrimary
            font.pixelSize: 12
            font.weight: Font.Medium
            textFormat: Text.PlainText
        }
        Item { Layout.fillWidth: true }
        Text {
            text: metric.detail
            color: Theme.textTertiary
            font.family: Theme.monospaceFamily
            font.pixelSize: 11
            textFormat: Text.PlainText
        }
    }
}
