pragma ComponentBehavior: Bound
import QtQuick

// Gives its content a muted, warm tint while it shows a recorded frame of
// the run: desaturated, multiplied by a warm white and under a warm wash, as
// one layer effect. Input still reaches the content. The change takes
// 0.18 s, or none under reduce motion. The software renderer draws no
// shader effects: there the content gets the warm wash alone.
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

    readonly property bool shaderEffects: GraphicsInfo.api !== GraphicsInfo.Software

    Item {
        id: holder
        objectName: "historical.content"
        anchors.fill: parent
        layer.enabled: overlay.shaderEffects && overlay.amount > 0
        layer.effect: ShaderEffect {
            property real amount: overlay.amount
            fragmentShader: "shaders/historical.frag.qsb"
        }
    }

    Rectangle {
        anchors.fill: parent
        visible: !overlay.shaderEffects && overlay.amount > 0
        color: Qt.rgba(0.92, 0.79, 0.56, 1)
        opacity: 0.08 * overlay.amount
    }
}
