import QtQuick

// Gives its content a muted, warm tint while it shows a recorded frame of
// the run: desaturated, multiplied by a warm white and under a warm wash, as
// one layer effect. Input still reaches the content. The change takes
// 0.18 s, or none under reduce motion.
Item {
    id: overlay

    property bool isHistorical: false
    property bool reduceMotion: false
    default property alias content: holder.data

    // 0 live, 1 historical; the shader scales every step by it.
    property real amount: isHistorical ? 1 : 0
    Behavior on amount {
        enabled: !overlay.reduceMotion
        NumberAnimation { duration: 180; easing.type: Easing.InOutQuad }
    }

    Item {
        id: holder
        objectName: "historical.content"
        anchors.fill: parent
        layer.enabled: overlay.amount > 0
        layer.effect: ShaderEffect {
            property real amount: overlay.amount
            fragmentShader: "shaders/historical.frag.qsb"
        }
    }
}
