import QtQuick
import Quenlark.Shell
import Quenlark.Terminal

// A terminal destination: a tab's program (its shell when it has none) in the
// tab's folder, a command terminal, or the workspace folder's shell. Its
// session id keeps the program and its screen alive while other screens are
// shown.
TerminalPane {
    id: screen
    objectName: "terminal.screen"

    required property TerminalScreenModel viewModel

    sessionId: viewModel.sessionId
    command: viewModel.command
    workingDirectory: viewModel.workspacePath

    Connections {
        target: screen.terminal
        // The workspace folder's shell starts anew; a tab's program ending
        // closes the tab, a command terminal's closes the screen.
        function onProcessExited() {
            if (screen.viewModel.sessionId.startsWith("workspace:"))
                Qt.callLater(screen.terminal.restart)
            else if (screen.viewModel.closesOnExit)
                screen.viewModel.requestClose()
            else
                screen.viewModel.processExited()
        }
        function onNotification(title, body) { SurfaceNotificationStore.post(screen.sessionId, title, body); }
        function onFocused() { SurfaceNotificationStore.setFocusedSurface(screen.sessionId, ""); }
    }
}
