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
            scale: indicator.enginePulse && !indicator.reduceMotion ? 1.4 : 1.0
            Behavior on scale {
                enabled: !indicator.reduceMotion
                NumberAnimation { duration: 300; easing.type: Easing.OutQuad }
            }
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
            scale: indicator.model.viewersBreathIn ? 1.3 : 1.0
            Behavior on scale {
                enabled: !indicator.reduceMotion
                NumberAnimation { duration: 500; easing.type: Easing.InOutQuad }
            }
        }
        HoverHandler { id: viewersHover }
        ToolTip.visible: viewersHover.hovered
        ToolTip.text: indicator.model.viewersTooltip
        ToolTip.delay: 500
    }
}
