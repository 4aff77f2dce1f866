import QtQuick
import Quenlark.Theme

// A label/value line: accent icon, title, and the detail at the trailing edge.
Item {
    id: metric
    property string icon
    property string title
    property string detail

    implicitHeight: Math.max(titleText.implicitHeight, detailText.implicitHeight) + 14
    implicitWidth: 24 + titleText.implicitWidth + 10 + detailText.implicitWidth

    SymbolIcon {
        anchors.verticalCenter: parent.verticalCenter
        x: 1
        width: 11
        height: 11
        name: metric.icon
        color: Theme.accent
    }
    Text {
        id: titleText
        anchors.verticalCenter: parent.verticalCenter
        x: 24
        width: Math.min(implicitWidth, parent.width - x - detailText.implicitWidth - 10)
        text: metric.title
        color: Theme.textPrimary
        font.pixelSize: 12
        font.weight: Font.Medium
        elide: Text.ElideRight
        textFormat: Text.PlainText
    }
    Text {
        id: detailText
        anchors.verticalCenter: parent.verticalCenter
        anchors.right: parent.right
        text: metric.detail
        color: Theme.textTertiary
        font.family: Theme.monospaceFamily
        font.pixelSize: 11
        textFormat: Text.PlainText
    }
}
