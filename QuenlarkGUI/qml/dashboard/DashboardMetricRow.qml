import QtQuick
import QtQuick.Layouts
import Quenlark.Theme

// A label/value line: accent icon, title, and the detail at the trailing edge.
RowLayout {
    id: metric
    property string icon
    property string title
    property string detail

    spacing: 10
    implicitHeight: Math.max(titleText.implicitHeight, detailText.implicitHeight) + 14

    SymbolIcon {
        Layout.preferredWidth: 14
        Layout.preferredHeight: 11
        Layout.alignment: Qt.AlignVCenter
        name: metric.icon
        color: Theme.accent
    }
    Text {
        id: titleText
        text: metric.title
        color: Theme.textPrimary
        font.pixelSize: 12
        font.weight: Font.Medium
        textFormat: Text.PlainText
    }
    Item { Layout.fillWidth: true }
    Text {
        id: detailText
        text: metric.detail
        color: Theme.textTertiary
        font.family: Theme.monospaceFamily
        font.pixelSize: 11
        textFormat: Text.PlainText
    }
}
