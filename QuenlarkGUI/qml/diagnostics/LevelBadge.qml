import QtQuick
import Quenlark.Theme

// A level's three-letter tag ("WAR") in its colour, centred in 36 points.
Item {
    id: levelBadge
    property string level
    implicitWidth: 36
    implicitHeight: badge.height
    Rectangle {
        id: badge
        anchors.centerIn: parent
        width: label.implicitWidth + 8
        height: label.implicitHeight + 2
        radius: 3
        color: LevelColors.withAlpha(LevelColors.of(levelBadge.level), 0.15)
        Text {
            id: label
            anchors.centerIn: parent
            text: levelBadge.level.substring(0, 3).toUpperCase()
            color: LevelColors.of(levelBadge.level)
            font.family: Theme.monospaceFamily
            font.pixelSize: 9
            font.bold: true
        }
    }
}
