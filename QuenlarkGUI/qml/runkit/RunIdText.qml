import QtQuick
import QtQuick.Controls as Controls
import Quenlark.Theme

// A run id in a column: the whole id where it fits, else cut at the end with
// "…", never to a shorter id that would read as another run's (run-1000 for
// run-10000); a cut id shows whole in its tooltip.
Text {
    id: label
    property string runId
    // Text before the id ("Run: "), kept whole.
    property string prefix

    text: prefix + runId
    color: Theme.textTertiary
    font.family: Theme.monospaceFamily
    font.pixelSize: 10
    textFormat: Text.PlainText
    elide: Text.ElideRight
    maximumLineCount: 1
    wrapMode: Text.NoWrap

    HoverHandler { id: hover }
    Controls.ToolTip.visible: hover.hovered && label.truncated
    Controls.ToolTip.text: runId
    Controls.ToolTip.delay: 500
}
