import QtQuick
import QtQuick.Controls
import Quenlark.Theme
import Quenlark.Runkit

// Two dots that tell whether the run is alive: the engine heartbeat (8 px,
// pulses when an event arrives) and the viewers heartbeat (6 px, breathes
// every two seconds); green on time, amber late, red stopped. States, labels
// and tooltips come from the header's model; nothing moves under reduce
// motion.
Row {
    id: indicator
    objectName: "liveRun.header.heartbeat"
    required property var model
    readonly property bool reduceMotion: model.reduceMotion
    property bool enginePulse: false

    spacing: 4

    // A new event pulses the engine dot for 0.3 s (not the first value).
    readonly property real lastEventAtMs: model.lastEventAtMs
    onLastEventAtMsChanged: {
        if (indicator.reduceMotion)
            return;
        indicator.enginePulse = true;
        if (!pulseReset.running)
            pulseReset.start();
    }
    // Whether the viewers dot has finished its last turn; it turns on a tick.
    property bool breathSettled: true
    readonly property bool breathIn: model.viewersBreathIn
    onBreathInChanged: breathSettled = false
    Connections {
        target: indicator.breathSettled ? null : RunClock
        function onHalfTicked() {
            indicator.breathSettled = true;
        }
    }

    Timer {
        id: pulseReset
        interval: 300
        onTriggered: indicator.enginePulse = false
    }

    Item {
        id: engineDot
        objectName: "liveRun.header.heartbeat.engine"
        anchors.verticalCenter: parent.verticalCenter
        width: 8
        height: 8
        readonly property string colorName: indicator.model.engineColorName
        Accessible.role: Accessible.StaticText
        Accessible.name: indicator.model.engineLabel

        Rectangle {
            anchors.fill: parent
            radius: 4
            color: Theme[engineDot.colorName]
            // Grows to 1.4 at once and back when the pulse ends: two
            // redraws an event, where an animation drew at every frame.
            scale: indicator.enginePulse && !indicator.reduceMotion ? 1.4 : 1.0
        }
        HoverHandler { id: engineHover }
        ToolTip.visible: engineHover.hovered
        ToolTip.text: indicator.model.engineTooltip
        ToolTip.delay: 500
    }

    Item {
        id: viewersDot
        objectName: "liveRun.header.heartbeat.viewers"
        anchors.verticalCenter: parent.verticalCenter
        width: 6
        height: 6
        readonly property string colorName: indicator.model.viewersColorName
        Accessible.role: Accessible.StaticText
        Accessible.name: indicator.model.viewersLabel

        Rectangle {
            anchors.fill: parent
            radius: 3
            color: Theme[viewersDot.colorName]
            opacity: 0.8
            // Eased over half a second in two steps on the app's clock:
            // half-way on the tick that turns it, the rest on the half-tick
            // after it, in the frames that draw the clock anyway.
            scale: indicator.reduceMotion ? 1.0 : indicator.breathSettled
                   ? (indicator.model.viewersBreathIn ? 1.3 : 1.0) : 1.15
        }
        HoverHandler { id: viewersHover }
        ToolTip.visible: viewersHover.hovered
        ToolTip.text: indicator.model.viewersTooltip
        ToolTip.delay: 500
    }
}
