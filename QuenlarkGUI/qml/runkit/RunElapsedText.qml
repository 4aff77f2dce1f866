import QtQuick
import Quenlark.Theme
import Quenlark.Runkit

// The time a run has taken: counts once a second (on the shared run clock)
// while the run is active, drawn once otherwise.
Text {
    id: elapsed
    property var startedAtMs
    property var finishedAtMs
    property bool active: false
    readonly property real drawnAt: RunClock.currentMs()

    text: RunClock.elapsedLabel(startedAtMs, finishedAtMs, active ? RunClock.nowMs : drawnAt) // qmllint disable type
    color: Theme.textTertiary
    font.family: Theme.monospaceFamily
    font.pixelSize: 10
    textFormat: Text.PlainText
}
