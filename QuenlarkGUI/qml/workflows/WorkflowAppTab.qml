pragma ComponentBehavior: Bound

import QtQuick
import QtQuick.Controls as Controls
import Quenlark.Theme
import Quenlark.Workflows

// The App tab: the workflow's front-end while one is found, the lookup while
// it runs, or why there is none.
Item {
    id: tab
    required property WorkflowsViewModel viewModel
    readonly property string state_: viewModel.app.state

    // The front-end while a controller is there (made by a repeater, as Qt
    // 6.4's Loader refuses a bound component).
    Repeater {
        model: tab.viewModel.app.controller !== null ? 1 : 0
        delegate: WorkflowFrontendView {
            width: tab.width
            height: tab.height
            controller: tab.viewModel.app.controller
            header: tab.viewModel.app.header
            surfaceId: tab.viewModel.app.surfaceId
            bundleDirectory: tab.viewModel.app.directory
        }
    }

    Column {
        objectName: "workflows.app.loading"
        anchors.centerIn: parent
        visible: tab.state_ === "loading"
        spacing: 10
        Controls.BusyIndicator {
            anchors.horizontalCenter: parent.horizontalCenter
            scale: 0.8
            running: parent.visible
        }
        Text {
            anchors.horizontalCenter: parent.horizontalCenter
            text: "Checking for workflow frontend..."
            color: Theme.textSecondary
            font.pixelSize: 12
        }
    }

    Column {
        objectName: "workflows.app.empty"
        anchors.centerIn: parent
        width: parent.width - 48
        visible: tab.state_ === "empty"
        spacing: 10
        SymbolIcon {
            anchors.horizontalCenter: parent.horizontalCenter
            width: 26
            height: 26
            name: "rectangle.on.rectangle.slash"
            color: Theme.textTertiary
        }
        Text {
            anchors.horizontalCenter: parent.horizontalCenter
            text: "No custom frontend"
            color: Theme.textPrimary
            font.pixelSize: 13
            font.bold: true
        }
        Text {
            width: parent.width
            horizontalAlignment: Text.AlignHCenter
            wrapMode: Text.Wrap
            text: tab.viewModel.app.loadError !== "" ? tab.viewModel.app.loadError
                  : "Add a `<workflow>.frontend/manifest.json` bundle next to the workflow to expose an app here."
            color: Theme.textSecondary
            font.pixelSize: 11
            textFormat: Text.PlainText
        }
    }
}
