import QtQuick
import Quenlark.Terminal
import Quenlark.Workspaces

// A terminal surface's content: its pane, whose terminal the surface's
// controller takes.
TerminalPane {
    id: pane

    required property WorkspaceSurfaceController controller

    sessionId: controller.surfaceId
    command: controller.terminalCommand
    workingDirectory: controller.workingDirectory

    Binding {
        target: pane.controller
        property: "terminal"
        value: pane.terminal
    }
}
