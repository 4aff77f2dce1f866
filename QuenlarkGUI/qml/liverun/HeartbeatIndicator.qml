import QtQuick
import QtQuick.Controls
import Quenlark.Theme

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
            property real pulseScale: indicator.enginePulse && !indicator.reduceMotion ? 1.4 : 1.0
            Behavior on pulseScale {
                enabled: !indicator.reduceMotion
                NumberAnimation { duration: 300; easing.type: Easing.OutQuad }
            }
            // Drawn in steps of 0.2: the window draws the dot twice each
            // way, not at every frame of the animation.
            scale: 1 + Math.round((pulseScale - 1) * 5) / 5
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
            property real breathScale: indicator.model.viewersBreathIn ? 1.3 : 1.0
            Behavior on breathScale {
                enabled: !indicator.reduceMotion
                NumberAnimation { duration: 500; easing.type: Easing.InOutQuad }
            }
            // Drawn in steps of 0.15, as the engine dot.
            scale: 1 + Math.round((breathScale - 1) / 0.15) * 0.15
        }
        HoverHandler { id: viewersHover }
        ToolTip.visible: viewersHover.hovered
        ToolTip.text: indicator.model.viewersTooltip
        ToolTip.delay: 500
    }
}
