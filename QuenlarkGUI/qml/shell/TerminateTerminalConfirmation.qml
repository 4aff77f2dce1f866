import QtQuick
import Quenlark.Controls as Shared
import Quenlark.Shell

// The window's confirmation before a terminal ends at its own close request.
Shared.ConfirmDialog {
    required property ContentViewModel model
    objectName: "app.terminateTerminal"
    visible: model.pendingTerminalCloseId !== ""
    dialogWidth: 460
    title: "Terminate Terminal?"
    message: "Terminate \"" + model.pendingTerminalCloseTitle
             + "\"? This will stop the terminal session and close the workspace. This action cannot be undone."
    confirmText: "Terminate Terminal"
    confirmObjectName: "app.terminateTerminal.confirm"
    dismissObjectName: "app.terminateTerminal.cancel"
    onConfirmed: model.actions.confirmTerminalClose()
    onDismissed: if (model.pendingTerminalCloseId !== "") model.actions.clearPendingTerminalClose()
}
