import QtQuick
import QtQuick.Controls as Controls
import QtQuick.Layouts
import Quenlark.Theme
import Quenlark.Diff
import Quenlark.Hosted

// The Checks tab of the selected landing: the checks' text, or that there
// are none, or a spinner while they load.
Item {
    id: tab
    required property LandingsViewModel viewModel

    objectName: "landings.checks"
    implicitHeight: tab.viewModel.checksState === "text" ? checks.implicitHeight + 32 : 100
    height: implicitHeight
    Controls.BusyIndicator {
        anchors.centerIn: parent
        visible: tab.viewModel.checksState === "loading"
        running: visible
    }
    Text {
        anchors.centerIn: parent
        visible: tab.viewModel.checksState === "empty"
        text: "No checks available"
        color: Theme.textTertiary
        font.pixelSize: 12
    }
    TextEdit {
        id: checks
        objectName: "landings.checks.text"
        x: 16
        y: 16
        width: parent.width - 32
        visible: tab.viewModel.checksState === "text"
        readOnly: true
        selectByMouse: true
        text: tab.viewModel.checksText
        color: Theme.textPrimary
        font.family: Theme.monospaceFamily
        font.pixelSize: 11
        textFormat: TextEdit.PlainText
        wrapMode: TextEdit.Wrap
    }
}
