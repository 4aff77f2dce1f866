import QtQuick
import Quenlark.Theme

// A run's status as a small coloured pill: the upper-case label on the status
// colour at 15 %. `colorName` is the theme colour of the status.
PillBackground {
    id: pill
    property string label
    property string colorName: "textTertiary"
    readonly property color tint: Theme[colorName]
    // The width of the widest status's pill: a column of pills that wide
    // lines up what follows it. A function, so that only the screens that
    // line pills up measure the nine words, not every pill of every list.
    function columnWidth(): real {
        return Math.ceil(Math.max(...["RUNNING", "APPROVAL", "WAITING", "FINISHED", "FAILED",
                                      "CANCELLED", "STALE", "ORPHANED", "UNKNOWN"]
                                     .map(word => metrics.advanceWidth(word)))) + 12 // qmllint disable type
    }

    implicitWidth: text.implicitWidth + 12
    implicitHeight: text.implicitHeight + 6
    cornerRadius: 4
    fill: Qt.rgba(tint.r, tint.g, tint.b, 0.15)
    borderColor: "transparent"

    FontMetrics {
        id: metrics
        font: text.font
    }
    Text {
        id: text
        anchors.centerIn: parent
        text: pill.label
        color: pill.tint
        font.pixelSize: 9
        font.bold: true
        textFormat: Text.PlainText
    }
}
