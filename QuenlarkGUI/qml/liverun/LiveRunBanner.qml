import QtQuick
import QtQuick.Layouts
import Quenlark.Theme

// The frame every live run banner shares: a row padded 12 points at the sides
// and `verticalPadding` above and below, on a tinted background, with a
// hairline along its bottom edge.
Rectangle {
    id: banner
    property color tint: Theme.warning
    property real tintOpacity: 0.12
    property int verticalPadding: 7
    property int spacing: 8
    default property alias content: row.data

    implicitHeight: row.implicitHeight + 2 * verticalPadding
    color: Qt.rgba(tint.r, tint.g, tint.b, tintOpacity)

    RowLayout {
        id: row
        anchors.fill: parent
        anchors.leftMargin: 12
        anchors.rightMargin: 12
        anchors.topMargin: banner.verticalPadding
        anchors.bottomMargin: banner.verticalPadding
        spacing: banner.spacing
    }
    Rectangle {
        anchors.left: parent.left
        anchors.right: parent.right
        anchors.bottom: parent.bottom
        height: 1
        color: Theme.border
    }
}
