import QtQuick

// The application window. Its first frame shows only the start-up stage,
// drawn before the application library is loaded (plain Qt Quick: no type of
// the application's own modules); what it holds (MainWindowContent: the
// active workspace's main window, the remote shell or the welcome screen) is
// loaded by its address once the application has set its services here. The
// stage stays until the main window shown has started.
Window {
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
    color: stage.color
    title: workspaceManager && workspaceManager.activeWorkspacePath !== ""
           ? folderName(workspaceManager.activeWorkspacePath) + " \u2014 Quenlark" : "Quenlark"

    // The process's workspace manager (a WorkspaceManager, untyped here: the
    // window knows no type of the application's modules); the content is
    // built once it is set.
    property var workspaceManager: null
    // The process's remote mode (none: remote mode is not part of this run).
    property QtObject remoteMode: null
    // Picture modes keep the window at exactly its initial size.
    property bool fixedSize: false
    // The view model of the main window shown, if any (read by the tour).
    property QtObject contentModel: null
    // True once the window's first frame has gone out to the display, or a
    // second has passed without one (a window the display has not exposed).
    property bool firstFrameDrawn: false
    readonly property bool contentReady: content.status === Loader.Ready
    // The main window shown (a MainWindowContent), untyped for the same reason.
    readonly property var shownContent: content.item

    function folderName(path) {
        const parts = path.split("/").filter(p => p.length > 0)
        return parts.length > 0 ? parts[parts.length - 1] : "/"
    }

    Binding on maximumWidth { when: window.fixedSize; value: window.width }
    Binding on maximumHeight { when: window.fixedSize; value: window.height }

    onWorkspaceManagerChanged: content.build()
    onFirstFrameDrawnChanged: content.build()

    Loader {
        id: content
        objectName: "app.content"
        anchors.fill: parent
        function build() {
            if (status === Loader.Null && window.firstFrameDrawn && window.workspaceManager !== null)
                setSource("qrc:/qt/qml/Quenlark/Shell/MainWindowContent.qml",
                          { "window": window, "workspaceManager": window.workspaceManager,
                            "remoteMode": window.remoteMode })
        }
    }

    Connections {
        target: window
        enabled: !window.firstFrameDrawn
        function onFrameSwapped() { afterFirstFrame.start() }
    }
    Timer {
        id: afterFirstFrame
        interval: 0
        onTriggered: window.firstFrameDrawn = true
    }
    Timer {
        interval: 1000
        running: !window.firstFrameDrawn
        onTriggered: window.firstFrameDrawn = true
    }

    BootstrapStageView {
        id: stage
        objectName: "app.startupStage"
        anchors.fill: parent
        z: 1
        visible: !window.contentReady || window.shownContent.starting
    }
}
