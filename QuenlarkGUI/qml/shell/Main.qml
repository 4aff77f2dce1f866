import QtQuick
import Quenlark.Remote
import Quenlark.Shell
import Quenlark.Theme
import QtQuick.Controls

// The application window: the main window of the active workspace; with
// none open, the remote shell while remote mode asks for it, else the
// welcome screen. A folder asked for from outside the
// application opens only after the user confirms it here.
ApplicationWindow {
    id: window
    objectName: "app.window"
    width: 1280
    height: 800
    // The narrowest width at which a run row (title, progress, percentage,
    // duration and its buttons) and the runs filter bar still fit beside
    // the sidebar.
    minimumWidth: 860
    minimumHeight: 600
    visible: true
    color: Theme.base
    title: workspaceManager && workspaceManager.activeWorkspacePath !== ""
           ? folderName(workspaceManager.activeWorkspacePath) + " \u2014 Quenlark" : "Quenlark"

    required property WorkspaceManager workspaceManager
    // The process's remote mode (none: remote mode is not part of this run).
    property RemoteModeStatus remoteMode: null
    readonly property bool workspaceOpen: workspaceManager !== null && workspaceManager.activeWorkspacePath !== ""
    readonly property bool remoteShellShown: !workspaceOpen && remoteMode !== null && remoteMode.showsRemoteShell
    // Picture modes keep the window at exactly its initial size.
    property bool fixedSize: false
    // The view model of the main window shown, if any (read by the tour).
    property QtObject contentModel: null

    function folderName(path) {
        const parts = path.split("/").filter(p => p.length > 0)
        return parts.length > 0 ? parts[parts.length - 1] : "/"
    }

    palette.window: Theme.base
    palette.windowText: Theme.textPrimary
    palette.base: Theme.surface1
    palette.alternateBase: Theme.surface2
    palette.text: Theme.textPrimary
    palette.button: Theme.surface2
    palette.buttonText: Theme.textPrimary
    palette.highlight: Theme.accent
    palette.highlightedText: "#FFFFFF"
    palette.toolTipBase: Theme.surface2
    palette.toolTipText: Theme.textPrimary
    palette.placeholderText: Theme.textTertiary
    palette.dark: Theme.textSecondary
    palette.mid: Theme.border
    palette.light: Theme.surface2
    palette.midlight: Theme.surface2
    palette.shadow: Theme.shadow

    Binding on maximumWidth { when: window.fixedSize; value: window.width }
    Binding on maximumHeight { when: window.fixedSize; value: window.height }

    ContentViewFactory {
        id: factory
        workspaceManager: window.workspaceManager
        remoteMode: window.remoteMode
    }

    // A new active path replaces the whole main window and its state; the
    // remote shell is the main window keyed "remote-shell", without a folder.
    Repeater {
        model: window.workspaceOpen ? [workspaceManager.activeWorkspacePath]
               : window.remoteShellShown ? ["remote-shell"] : []
        delegate: MainWindowView {
            id: mainWindow
            required property string modelData
            width: window.contentItem.width
            height: window.contentItem.height
            Component.onCompleted: {
                model = window.workspaceOpen ? factory.create(modelData, "home", mainWindow)
                                             : factory.create("", "workspaces", mainWindow)
                window.contentModel = model
            }
            Component.onDestruction: if (window.contentModel === model) window.contentModel = null
        }
    }

    // The welcome screen, built when first shown and by its address, so that
    // its types load only then; kept, hidden, while a main window is shown.
    Loader {
        id: welcome
        anchors.fill: parent
        readonly property bool shown: !window.workspaceOpen && !window.remoteShellShown
        visible: shown
        onShownChanged: build()
        Component.onCompleted: build()
        function build() {
            if (shown && status === Loader.Null)
                setSource("qrc:/qt/qml/Quenlark/Shell/WelcomeView.qml",
                          { "manager": window.workspaceManager, "remoteMode": window.remoteMode })
        }
    }

    // The question for a folder asked for from outside, built with the first
    // request and kept; it opens for each request, and closing it by any
    // means answers it.
    Loader {
        id: confirmOpenLoader
        anchors.fill: parent
        active: false
        sourceComponent: Item {
            readonly property alias dialog: confirmOpen
            Dialog {
                id: confirmOpen
                objectName: "openFolder.confirmation"
                anchors.centerIn: parent
                modal: true
                width: Math.min(520, window.width - 80)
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
                    shownText = workspaceManager ? workspaceManager.pendingOpenText : ""
                    shownTarget = workspaceManager ? workspaceManager.pendingOpenTarget : ""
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
                onAccepted: workspaceManager.confirmPendingOpen()
                onRejected: workspaceManager.cancelPendingOpen()
            }
        }
    }
    Connections {
        target: window.workspaceManager
        function onPendingOpenPathChanged() {
            if (window.workspaceManager.pendingOpenPath === "")
                return
            confirmOpenLoader.active = true
            confirmOpenLoader.item.dialog.open()
        }
    }
}
