import QtQuick
import QtQuick.Controls as Controls
import Quenlark.Theme
import Quenlark.Vcs

// The status section above the working copy's diff: the loading line, the
// status or its error, and the heading, error or clean note of the
// uncommitted diff. A file of its own: the list makes it as its header, and
// Qt 6.4's ListView makes no header of a component bound to another file.
Column {
    id: statusSection
    // The status view this heads, and through it the screen's view model.
    readonly property ChangesStatusView view: ListView.view as ChangesStatusView
    readonly property ChangesViewModel vm: view ? view.viewModel : null
    width: view ? view.width : 0
    padding: 20
    spacing: 14
    Row {
        visible: statusSection.vm.statusLoading
        spacing: 8
        Controls.BusyIndicator { width: 16; height: 16; running: parent.visible }
        Text {
            anchors.verticalCenter: parent.verticalCenter
            text: "Loading status..."
            color: Theme.textSecondary
            font.pixelSize: 12
        }
    }
    Text {
        objectName: "changes.statusError"
        visible: statusSection.vm.statusError !== ""
        width: parent.width - 40
        text: "Error: " + statusSection.vm.statusError
        color: Theme.danger
        font.pixelSize: 12
        wrapMode: Text.Wrap
        textFormat: Text.PlainText
    }
    Column {
        visible: statusSection.vm.showStatusSection
        spacing: 6
        width: parent.width - 40
        Text {
            text: "Working Copy Status"
            color: Theme.textSecondary
            font.pixelSize: 11
            font.weight: Font.DemiBold
        }
        TextEdit {
            objectName: "changes.statusText"
            width: parent.width
            readOnly: true
            selectByMouse: true
            text: statusSection.vm.statusText
            color: Theme.textPrimary
            font.family: Theme.monospaceFamily
            font.pixelSize: 11
            textFormat: TextEdit.PlainText
            wrapMode: TextEdit.Wrap
        }
    }
    Rectangle { width: parent.width - 40; height: 1; color: Theme.border }
    Text {
        visible: statusSection.vm.workingDiff !== ""
        text: "Uncommitted Changes"
        color: Theme.textSecondary
        font.pixelSize: 11
        font.weight: Font.DemiBold
    }
    Text {
        objectName: "changes.workingDiffError"
        visible: statusSection.vm.workingDiff === "" && statusSection.vm.workingDiffError !== ""
        width: parent.width - 40
        text: "Diff error: " + statusSection.vm.workingDiffError
        color: Theme.danger
        font.pixelSize: 12
        wrapMode: Text.Wrap
        textFormat: Text.PlainText
    }
    Text {
        objectName: "changes.cleanWorkingCopy"
        visible: statusSection.vm.showCleanWorkingCopy
        text: "Clean working copy."
        color: Theme.textTertiary
        font.pixelSize: 12
    }
}
