pragma ComponentBehavior: Bound

import QtQuick
import Quenlark.Remote
import Quenlark.Shell
import Quenlark.Stage
import Quenlark.Theme

// What the application window holds: the main window of the active
// workspace; with none open, the remote shell while remote mode asks for it,
// else the welcome screen. A folder asked for from outside the application
// opens only after the user confirms it here.
Item {
    id: content

    // The application window (Main), which shows the view model of the main
    // window shown as its contentModel.
    required property Main window
    required property WorkspaceManager workspaceManager
    // The process's remote mode (none: remote mode is not part of this run).
    property RemoteModeStatus remoteMode: null
    readonly property bool workspaceOpen: workspaceManager !== null && workspaceManager.activeWorkspacePath !== ""
    readonly property bool remoteShellShown: !workspaceOpen && remoteMode !== null && remoteMode.showsRemoteShell
    // True while the main window shown still shows its start-up stage.
    readonly property bool starting: shownWindow !== null && shownWindow.starting
    property MainWindowView shownWindow: null

    ContentViewFactory {
        id: factory
        workspaceManager: content.workspaceManager
        remoteMode: content.remoteMode
    }

    // A new active path replaces the whole main window and its state; the
    // remote shell is the main window keyed "remote-shell", without a folder.
    Repeater {
        model: content.workspaceOpen ? [content.workspaceManager.activeWorkspacePath]
               : content.remoteShellShown ? ["remote-shell"] : []
        delegate: MainWindowView {
            id: mainWindow
            required property string modelData
            width: content.width
            height: content.height
            Component.onCompleted: {
                model = content.workspaceOpen ? factory.create(modelData, "home", mainWindow)
                                             : factory.create("", "workspaces", mainWindow)
                content.window.contentModel = model
                content.shownWindow = mainWindow
            }
            Component.onDestruction: {
                if (content.window.contentModel === model)
                    content.window.contentModel = null
                if (content.shownWindow === mainWindow)
                    content.shownWindow = null
            }
        }
    }

    // The welcome screen, built when first shown and by its address, so that
    // its types load only then; kept, hidden, while a main window is shown.
    Loader {
        id: welcome
        anchors.fill: parent
        readonly property bool shown: !content.workspaceOpen && !content.remoteShellShown
        visible: shown
        onShownChanged: build()
        Component.onCompleted: build()
        function build() {
            if (shown && status === Loader.Null)
                setSource("qrc:/qt/qml/Quenlark/Shell/WelcomeView.qml",
                          { "manager": content.workspaceManager, "remoteMode": content.remoteMode })
        }
    }

    // The question for a folder asked for from outside, built with the first
    // request and by its address, so that the controls' types load only then;
    // kept. It opens for each request, and closing it by any means answers it.
    Loader {
        id: confirmOpenLoader
        anchors.fill: parent
    }
    Connections {
        target: content.workspaceManager
        function onPendingOpenPathChanged() {
            // Built with the first request, it then opens for each by itself.
            if (content.workspaceManager.pendingOpenPath !== "" && confirmOpenLoader.status === Loader.Null)
                confirmOpenLoader.setSource("qrc:/qt/qml/Quenlark/Shell/OpenFolderConfirmation.qml",
                                            { "workspaceManager": content.workspaceManager })
        }
    }

    // The controls' palette of the window, in the theme's colours: set with
    // the window's content, since the window draws its start-up stage before
    // the theme has loaded.
    Component.onCompleted: {
        const p = window.palette
        p.window = Theme.base
        p.windowText = Theme.textPrimary
        p.base = Theme.surface1
        p.alternateBase = Theme.surface2
        p.text = Theme.textPrimary
        p.button = Theme.surface2
        p.buttonText = Theme.textPrimary
        p.highlight = Theme.accent
        p.highlightedText = Theme.textOnFill
        p.toolTipBase = Theme.surface2
        p.toolTipText = Theme.textPrimary
        p.placeholderText = Theme.textTertiary
        p.dark = Theme.textSecondary
        p.mid = Theme.border
        p.light = Theme.surface2
        p.midlight = Theme.surface2
        p.shadow = Theme.shadow
    }
}
