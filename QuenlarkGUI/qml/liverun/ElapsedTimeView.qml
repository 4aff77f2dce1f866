import QtQuick
import Quenlark.Theme

// How long the run has gone, as a clock counting up once a second ("04:07",
// "01:02:03"). The text comes from the header's model, which reads its clock
// on each tick of the app's one-second clock.
Text {
    id: elapsed
    objectName: "liveRun.header.elapsed"
    required property string clockText

    text: clockText
    color: Theme.textSecondary
    font.family: Theme.monospaceFamily
    font.pixelSize: 11
    textFormat: Text.PlainText
    Accessible.role: Accessible.StaticText
    Accessible.name: "Elapsed time: " + clockText
}
