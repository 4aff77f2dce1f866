import QtQuick
import Quenlark.Shell
import Quenlark.Terminal

// A command terminal: a program a screen asked for, in its folder. When the
// program ends or the terminal asks to close, the window goes home.
TerminalPane {
    id: screen
    objectName: "terminal.screen"

    required property TerminalScreenModel viewModel

    sessionId: viewModel.sessionId
    command: viewModel.command
    workingDirectory: viewModel.workspacePath

    Connections {
        target: screen.terminal
        function onProcessExited() { screen.viewModel.requestClose() }
        function onCloseRequested() { screen.viewModel.requestClose() }
        function onNotification(title, body) { SurfaceNotificationStore.post(screen.sessionId, title, body); }
        function onFocused() { SurfaceNotificationStore.setFocusedSurface(screen.sessionId, ""); }
    }
}
