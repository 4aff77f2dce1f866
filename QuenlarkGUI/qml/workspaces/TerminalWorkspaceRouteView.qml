pragma ComponentBehavior: Bound

import QtQuick
import Quenlark.Theme
import QtQuick.Controls
import QtQuick.Layouts
import Quenlark.Workspaces

// One terminal tab: its workspace once the store has it, a placeholder until
// then. Coming on screen asks the store to build (or restore) the workspace.
Rectangle {
    id: root
    color: Theme.base

    required property QtObject store
    required property string terminalId
    property bool restartAvailable: false

    TerminalWorkspaceRoute {
        id: route
        store: root.store
        terminalId: root.terminalId
    }

    // The workspace once there (made by a repeater, as Qt 6.4's Loader
    // refuses a bound component; by count, so a new workspace keeps the view).
    Repeater {
        model: route.workspace !== null ? 1 : 0
        delegate: TerminalWorkspaceView {
            width: root.width
            height: root.height
            workspace: route.workspace
            restartAvailable: root.restartAvailable
        }
    }

    ColumnLayout {
        objectName: "workspace.terminal.loading"
        anchors.centerIn: parent
        spacing: 8
        visible: route.workspace === null

        BusyIndicator {
            Layout.alignment: Qt.AlignHCenter
            running: parent.visible
        }
        Text {
            Layout.alignment: Qt.AlignHCenter
            text: "Opening terminal workspace..."
            color: Qt.rgba(1, 1, 1, 0.45)
            font.pixelSize: 12
        }
    }

    Component.onCompleted: route.obtain()
}
