import QtQuick
import Quenlark.Shell
import Quenlark.Terminal

// The terminal destination: one terminal on the login shell in the workspace
// folder. Its session id keeps the shell and its screen alive while other
// screens are shown; when the shell ends, a new one starts in its place.
TerminalPane {
    id: screen
    objectName: "terminal.screen"

    required property TerminalScreenModel viewModel

    sessionId: viewModel.sessionId
    workingDirectory: viewModel.workspacePath

    Connections {
        target: screen.terminal
        function onProcessExited() { Qt.callLater(screen.terminal.restart); }
        function onNotification(title, body) { SurfaceNotificationStore.post(screen.sessionId, title, body); }
        function onFocused() { SurfaceNotificationStore.setFocusedSurface(screen.sessionId, ""); }
    }
}
