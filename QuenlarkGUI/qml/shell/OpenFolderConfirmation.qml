import QtQuick
import QtQuick.Layouts
import Quenlark.Shell
import Quenlark.Theme
import Quenlark.Controls as Shared

// The question for a folder asked for from outside the application, in the
// shared confirmation; it opens for each request, and closing it by any means
// answers it. Cancel is its default: Return keeps the window as it is.
Item {
    id: content
    required property WorkspaceManager workspaceManager
    anchors.fill: parent

    // It asks for each request: the first is waiting already when it is built.
    Component.onCompleted: if (workspaceManager.pendingOpenPath !== "") confirmOpen.open()
    Connections {
        target: content.workspaceManager
        function onPendingOpenPathChanged() {
            if (content.workspaceManager.pendingOpenPath !== "")
                confirmOpen.open()
        }
    }

    Shared.ConfirmDialog {
        id: confirmOpen
        objectName: "openFolder.confirmation"
        visible: false
        title: "Open Folder?"
        confirmText: "Open"
        destructive: false
        confirmObjectName: "openFolder.confirmation.open"
        dismissObjectName: "openFolder.confirmation.cancel"
        dialogWidth: 520
        // The folder as it was when the dialog opened (the manager drops
        // requests while one waits); control and bidirectional characters
        // come escaped, and a link shows where it leads.
        property string shownText: ""
        property string shownTarget: ""
        function open() {
            shownText = content.workspaceManager ? content.workspaceManager.pendingOpenText : ""
            shownTarget = content.workspaceManager ? content.workspaceManager.pendingOpenTarget : ""
            visible = true
        }
        function accept() {
            visible = false
            content.workspaceManager.confirmPendingOpen()
        }
        function reject() {
            visible = false
            content.workspaceManager.cancelPendingOpen()
        }
        onConfirmed: accept()
        onDismissed: reject()

        Text {
            objectName: "openFolder.confirmation.text"
            Layout.fillWidth: true
            text: "Another program asked Quenlark to open this folder as a workspace:\n\n" + confirmOpen.shownText
                  + (confirmOpen.shownTarget !== "" ? "\n\nIt links to:\n\n" + confirmOpen.shownTarget : "")
            textFormat: Text.PlainText
            wrapMode: Text.WrapAnywhere
            color: Theme.textSecondary
            font.pixelSize: 13
        }
    }
}
