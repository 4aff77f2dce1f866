pragma ComponentBehavior: Bound
import QtQuick

// The start-up stage's busy indicator: ten dots on a ring that fill one by
// one clockwise from the top, then empty the same way, a step each 100 ms.
// Plain Qt Quick, so the window's first frame needs no control types; the
// step follows the clock, so two indicators shown one after the other go on
// where the first was.
Item {
    id: dots
    implicitWidth: 60
    implicitHeight: 60

    property color color: Qt.rgba(1, 1, 1, 0.6)
    property bool running: visible
    property int step: 0

    function advance() { step = Math.floor(Date.now() / 100) % 20 }

    Timer {
        interval: 100
        repeat: true
        running: dots.running
        triggeredOnStart: true
        onTriggered: dots.advance()
    }

    Repeater {
        model: 10
        Rectangle {
            required property int index
            readonly property real angle: index * Math.PI / 5
            width: 8
            height: 8
            radius: 4
            x: dots.width / 2 + 20 * Math.sin(angle) - 4
            y: dots.height / 2 - 20 * Math.cos(angle) - 4
            border.width: 1
            border.color: dots.color
            color: (dots.step < 10 ? index < dots.step + 1 : index > dots.step - 10) ? dots.color : "transparent"
        }
    }
}
