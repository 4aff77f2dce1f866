import QtQuick
import Quenlark.Shell
import Quenlark.Stage
import Quenlark.Palette
import Quenlark.Notifications
import Quenlark.Theme
import Quenlark.Controls as Shared

// One workspace's main window: its frame (MainWindowFrame) behind the
// start-up stage until the engine connection has been checked, and the
// dialogs, sheets and overlays above it.
Item {
    id: root
    objectName: "app.root"

    property ContentViewModel model: null

    onModelChanged: {
        if (!model)
            return
        model.startBootstrap()
        if (!model.bootstrap.isLoading || windowDrawn)
            frameLoader.build()
    }

    // The application window has drawn its start-up stage already: the
    // frame need not wait for a frame of its own.
    readonly property bool windowDrawn: (root.Window.window as Main) !== null && (root.Window.window as Main).firstFrameDrawn
    onWindowDrawnChanged: if (windowDrawn) frameLoader.build()

    readonly property var keyboard: model ? model.keyboard : null
    // True while the start-up stage covers the window.
    readonly property bool starting: model === null || model.bootstrap.isLoading || frameLoader.status !== Loader.Ready

    // The key monitor looks at this window's keys.
    Binding {
        target: root.keyboard
        property: "window"
        value: root.Window.window
        when: root.keyboard !== null
    }

    // Icons of the palette, the footer and the toasts.
    Component {
        id: symbolIcon
        SymbolIcon {
            // The Loader that shows it: each use declares its own name and tint.
            readonly property var holder: parent
            anchors.fill: parent
            name: holder ? holder.name : ""
            color: holder ? holder.tint : "white"
        }
    }

    Rectangle {
        anchors.fill: parent
        color: Theme.base
    }

    // The window's frame is built once the start-up stage has been drawn, or
    // when the stage ends if that comes first: the first frame shows only the
    // stage. The toasts come with it.
    Loader {
        id: frameLoader
        objectName: "app.frame"
        anchors.fill: parent
        function build() {
            if (root.model !== null && status === Loader.Null)
                setSource("qrc:/qt/qml/Quenlark/Shell/MainWindowFrame.qml",
                          { "view": root, "symbolComponent": symbolIcon })
        }
    }
    Connections {
        target: root.Window.window
        enabled: frameLoader.status === Loader.Null
        // After the frame has gone out to the display.
        function onFrameSwapped() { afterFirstFrame.start() }
    }
    Timer {
        id: afterFirstFrame
        interval: 0
        onTriggered: frameLoader.build()
    }
    Connections {
        target: root.model ? root.model.bootstrap : null
        function onIsLoadingChanged() {
            if (!root.model.bootstrap.isLoading)
                frameLoader.build()
        }
    }

    // The terminate confirmation of the window (a terminal's own close request). Built
    // with the first request and by its address, so that its types load only then; kept.
    Loader {
        id: terminateLoader
        anchors.fill: parent
        // The keyboard goes back to the item that had it when this closes.
        readonly property bool focusReturnsWhenClosed: true
        readonly property bool asked: root.model !== null && root.model.pendingTerminalCloseId !== ""
        onAskedChanged: {
            if (asked && status === Loader.Null)
                setSource("qrc:/qt/qml/Quenlark/Shell/TerminateTerminalConfirmation.qml", { "model": root.model })
        }
    }

    // The run snapshots sheet, over the whole window while one is shown.
    Shared.SheetFrame {
        z: 15
        // The keyboard goes back to the item that had it when this closes.
        readonly property bool focusReturnsWhenClosed: true
        visible: root.model !== null && root.model.runSnapshotsSheet !== null
        sheetWidth: 840
        sheetHeight: 520
        onDismissed: root.model.closeRunSnapshots()
        // By its address, so that the sheet's types load with the first one shown.
        Loader {
            id: runSnapshots
            anchors.fill: parent
            readonly property QtObject sheet: root.model ? root.model.runSnapshotsSheet : null
            onSheetChanged: build()
            Component.onCompleted: build()
            function build() {
                if (sheet === null)
                    source = ""
                else if (status === Loader.Null)
                    setSource("qrc:/qt/qml/Quenlark/Runs/RunSnapshotsSheet.qml",
                              { "viewModel": Qt.binding(() => runSnapshots.sheet) })
            }
        }
    }

    // By its address, as the window's other layers: a component of this
    // file does not see its ids.
    Loader {
        id: toasts
        anchors.fill: parent
        z: 20
        readonly property bool shown: root.keyboard !== null && frameLoader.status === Loader.Ready
        onShownChanged: build()
        Component.onCompleted: build()
        function build() {
            if (!shown)
                source = ""
            else if (status === Loader.Null)
                setSource("qrc:/qt/qml/Quenlark/Notifications/AppToastOverlay.qml",
                          { "notifications": root.keyboard.notifications, "symbolComponent": symbolIcon })
        }
    }

    // The palette's quick launch: its progress, then the confirmation sheet;
    // drawn above the palette. Each by its address, so that the workflows'
    // types load with the first quick launch.
    Loader {
        id: quickLaunchLayer
        readonly property var quickLaunch: root.model ? root.model.quickLaunch : null
        // The keyboard goes back to the item that had it when this closes.
        readonly property bool focusReturnsWhenClosed: true
        // What it shows: "", "progress" or "sheet".
        readonly property string shown: quickLaunch === null || quickLaunch.phase === "" ? ""
                                        : quickLaunch.sheet ? "sheet" : "progress"
        anchors.fill: parent
        z: 30.5
        opacity: shown !== "" ? 1 : 0
        Behavior on opacity { NumberAnimation { duration: 150 } }
        onShownChanged: build()
        Component.onCompleted: build()
        function build() {
            if (shown === "")
                source = ""
            else if (shown === "sheet")
                setSource("qrc:/qt/qml/Quenlark/Workflows/QuickLaunchConfirmSheetView.qml",
                          { "sheet": Qt.binding(() => quickLaunchLayer.quickLaunch.sheet) })
            else
                setSource("qrc:/qt/qml/Quenlark/Workflows/QuickLaunchProgressCard.qml", {
                    "workflowName": Qt.binding(() => quickLaunchLayer.quickLaunch.workflowName),
                    "failed": Qt.binding(() => quickLaunchLayer.quickLaunch.phase === "error"),
                    "message": Qt.binding(() => quickLaunchLayer.quickLaunch.message)
                })
        }
        Connections {
            target: quickLaunchLayer.shown === "progress" ? quickLaunchLayer.item : null
            ignoreUnknownSignals: true
            function onDismissed() { quickLaunchLayer.quickLaunch.dismiss() }
        }
    }

    Loader {
        id: paletteLayer
        anchors.fill: parent
        z: 30
        // The keyboard goes back to the item that had it when this closes.
        readonly property bool focusReturnsWhenClosed: true
        readonly property bool shown: root.keyboard !== null && root.keyboard.palette.visible && root.keyboard.palette.palette !== null
        onShownChanged: build()
        Component.onCompleted: build()
        function build() {
            if (!shown)
                source = ""
            else if (status === Loader.Null)
                setSource("qrc:/qt/qml/Quenlark/Palette/CommandPaletteView.qml",
                          { "palette": root.keyboard.palette.palette, "symbolComponent": symbolIcon })
        }
    }

    // The cheat sheet, by its address, so that its types load when it is first shown.
    Loader {
        id: cheatSheet
        anchors.fill: parent
        z: 31
        // The keyboard goes back to the item that had it when this closes.
        readonly property bool focusReturnsWhenClosed: true
        readonly property bool shown: root.keyboard !== null && root.keyboard.cheatSheet.visible
        onShownChanged: build()
        Component.onCompleted: build()
        function build() {
            if (!shown)
                source = ""
            else if (status === Loader.Null)
                setSource("qrc:/qt/qml/Quenlark/Commands/ShortcutCheatSheetView.qml",
                          { "sheet": root.keyboard.cheatSheet, "symbolComponent": symbolIcon })
        }
    }

    BootstrapStageView {
        anchors.fill: parent
        visible: root.starting
    }
}
