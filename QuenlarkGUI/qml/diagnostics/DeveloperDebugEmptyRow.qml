import QtQuick
import Quenlark.Theme

// One muted line on a card, for an empty section.
Rectangle {
    property alias text: label.text
    width: parent ? parent.width : 0
    height: label.implicitHeight + 20
    radius: 6
    color: LevelColors.withAlpha(Theme.surface2, 0.7)
    Text {
        id: label
        x: 10
        y: 10
        width: parent.width - 20
        color: Theme.textTertiary
        font.pixelSize: 11
        wrapMode: Text.Wrap
    }
}
