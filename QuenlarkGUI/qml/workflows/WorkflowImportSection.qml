import QtQuick
import Quenlark.Theme

// The heading of one group of the Imports tab's list ("COMPONENTS",
// "PROMPTS"). A file of its own: the tab's file binds its components, and a
// bound file cannot build a list's section delegate.
Rectangle {
    required property string section
    width: ListView.view ? ListView.view.width : 0
    height: 22
    color: Qt.rgba(20 / 255, 24 / 255, 38 / 255, 0.5)
    Text {
        x: 12
        anchors.verticalCenter: parent.verticalCenter
        text: parent.section
        color: Theme.textTertiary
        font.pixelSize: 9
        font.bold: true
    }
}
