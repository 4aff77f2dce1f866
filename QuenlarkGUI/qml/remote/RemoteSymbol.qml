import QtQuick
import Quenlark.Theme

// The filled symbols of the sign-in panels: a disc of `color` holding the
// matching glyph of the Breeze icon theme. Unknown names show the disc alone.
Item {
    id: root
    property string name
    property int size: 24
    property color color: Theme.accent

    readonly property string glyph: {
        switch (name) {
        case "hammer.circle.fill": return "actions/symbolic/tools-symbolic.svg"
        case "checkmark.seal.fill": return "actions/22/checkmark.svg"
        case "lock.shield.fill": return "status/symbolic/security-high-symbolic.svg"
        }
        return ""
    }

    implicitWidth: size
    implicitHeight: size

    Rectangle {
        anchors.fill: parent
        radius: width / 2
        color: root.color
    }
    Image {
        anchors.centerIn: parent
        visible: root.glyph.length > 0
        source: root.glyph.length > 0 ? "file:///usr/share/icons/breeze-dark/" + root.glyph : ""
        sourceSize.width: Math.round(root.size * 0.58)
        sourceSize.height: Math.round(root.size * 0.58)
        width: sourceSize.width
        height: sourceSize.height
        fillMode: Image.PreserveAspectFit
        smooth: true
    }
}
