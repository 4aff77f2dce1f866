import QtQuick
import QtQuick.Controls
import Quenlark.Shell
import Quenlark.Theme

// The question for a folder asked for from outside the application; it opens
// for each request, and closing it by any means answers it.
Item {
    id: content
    required property WorkspaceManager workspaceManager
    readonly property alias dialog: confirmOpen

    Dialog {
        id: confirmOpen
        objectName: "openFolder.confirmation"
        anchors.centerIn: parent
        modal: true
        width: Math.min(520, content.width - 80)
        title: "Open Folder?"
        closePolicy: Popup.CloseOnEscape
        standardButtons: Dialog.Open | Dialog.Cancel
        background: Rectangle {
            color: Theme.surface2
            radius: 10
            border.color: Theme.border
        }
        header: Label {
            text: confirmOpen.title
            color: Theme.textPrimary
            font.pixelSize: 15
            font.weight: Font.DemiBold
            padding: 18
            bottomPadding: 4
        }
        // The folder as it was when the dialog opened (the manager drops
        // requests while one waits); control and bidirectional characters
        // come escaped, and a link shows where it leads.
        property string shownText: ""
        property string shownTarget: ""
        onAboutToShow: {
            shownText = content.workspaceManager ? content.workspaceManager.pendingOpenText : ""
            shownTarget = content.workspaceManager ? content.workspaceManager.pendingOpenTarget : ""
        }
        contentItem: Label {
            objectName: "openFolder.confirmation.text"
            text: "Another program asked Quenlark to open this folder as a workspace:\n\n" + confirmOpen.shownText
                  + (confirmOpen.shownTarget !== "" ? "\n\nIt links to:\n\n" + confirmOpen.shownTarget : "")
            textFormat: Text.PlainText
            wrapMode: Text.WrapAnywhere
            color: Theme.textSecondary
            font.pixelSize: 13
        }
        onAccepted: content.workspaceManager.confirmPendingOpen()
        onRejected: content.workspaceManager.cancelPendingOpen()
    }
}
