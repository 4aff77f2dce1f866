import QtQuick
import Quenlark.Shell
import Quenlark.Terminal

// A command terminal: a program a screen asked for, in its folder. When the
// program ends or the terminal asks to close, the window goes home (the view
// model decides).
TerminalPane {
    id: screen
    objectName: "terminal.screen"

    required property TerminalScreenModel viewModel

    sessionId: viewModel.sessionId
    command: viewModel.command
    workingDirectory: viewModel.workspacePath

    // The model takes the terminal's events in C++.
    Binding {
        target: screen.viewModel
        property: "terminal"
        value: screen.terminal
    }
}
