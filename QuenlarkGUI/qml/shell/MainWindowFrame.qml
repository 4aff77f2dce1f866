import QtQuick
import Quenlark.Shell
import Quenlark.Theme
import Quenlark.Workspaces

// What a workspace's main window shows once it has started: the toolbar with
// the history buttons, the sidebar, the terminal layer, the engine-version
// warning above the current screen (or its placeholder), the trailing panels
// and the shortcut footer; the drop area, the hidden shortcut buttons and the
// markdown file picker of the window.
Item {
    id: frame

    // The main window it belongs to; its model is the window's.
    required property MainWindowView view
    readonly property ContentViewModel model: view.model
    readonly property var keyboard: model ? model.keyboard : null
    // Icons of the footer.
    required property Component symbolComponent
    // The sidebar column's width: ideally 240, dragged between 180 and 360.
    property real sidebarWidth: 240

    // Laid out by anchors and plain sizes (no layouts module: the first
    // screen loads only what it draws).
    Item {
        anchors.fill: parent
        visible: frame.model !== null && !frame.model.bootstrap.isLoading

        NavigationToolbar {
            id: toolbar
            width: parent.width
            height: implicitHeight
            model: frame.model
        }

        Item {
            anchors.top: toolbar.bottom
            anchors.bottom: parent.bottom
            width: parent.width

            SidebarView {
                id: sidebarView
                width: visible ? Math.max(180, Math.min(360, frame.sidebarWidth)) : 0
                height: parent.height
                visible: frame.model !== null && frame.model.sidebarVisible && frame.model.sidebar !== null
                sidebar: frame.model ? frame.model.sidebar : null
            }
            // The split's divider; dragging it sizes the sidebar (180 to 360).
            Rectangle {
                id: divider
                objectName: "sidebar.divider"
                x: sidebarView.width
                width: visible ? 1 : 0
                height: parent.height
                color: Theme.border
                visible: frame.model !== null && frame.model.sidebarVisible
                MouseArea {
                    anchors.fill: parent
                    anchors.leftMargin: -3
                    anchors.rightMargin: -3
                    cursorShape: Qt.SplitHCursor
                    property real pressedAt: 0
                    property real widthAtPress: 0
                    onPressed: mouse => {
                        pressedAt = mapToItem(frame, mouse.x, 0).x
                        widthAtPress = frame.sidebarWidth
                    }
                    onPositionChanged: mouse => {
                        if (pressed)
                            frame.sidebarWidth = Math.max(180, Math.min(360,
                                widthAtPress + mapToItem(frame, mouse.x, 0).x - pressedAt))
                    }
                }
            }

            // The detail column: its layers, then the cheat-sheet footer, which
            // so spans the detail alone, not the sidebar.
            Item {
                anchors.left: divider.right
                anchors.right: operatorSidebar.left
                height: parent.height

                Item {
                    width: parent.width
                    anchors.top: parent.top
                    anchors.bottom: footerSlot.top

                    // Terminal tabs stay alive here while screens are shown.
                    Item {
                        id: terminalLayer
                        objectName: "terminal.layer"
                        anchors.fill: parent
                        readonly property bool active: frame.model !== null && frame.model.activeTerminalId !== ""
                        opacity: active ? 1 : 0
                        enabled: active

                        // Built with the window's first terminal tab (or at once for
                        // tabs restored with the session), by its address, so that
                        // the terminal views' types load only then; kept.
                        Loader {
                            id: terminalTabs
                            anchors.fill: parent
                            readonly property SessionStore store: frame.model ? frame.model.sessionStore : null
                            readonly property bool wanted: store !== null && store.terminalTabsModel.count > 0 // qmllint disable type
                            onWantedChanged: build()
                            Component.onCompleted: build()
                            function build() {
                                if (wanted && status === Loader.Null)
                                    setSource("qrc:/qt/qml/Quenlark/Workspaces/TerminalTabsLayer.qml", {
                                        "store": Qt.binding(() => terminalTabs.store),
                                        "activeTerminalId": Qt.binding(() => frame.model ? frame.model.activeTerminalId : "")
                                    })
                            }
                        }
                    }

                    Item {
                        anchors.fill: parent
                        visible: !terminalLayer.active

                        // The engine-version warning, built when first shown and by its
                        // address, so that its types load only then; kept.
                        Loader {
                            id: versionWarning
                            width: parent.width
                            height: visible ? implicitHeight : 0
                            readonly property bool shown: frame.model !== null && frame.model.showVersionWarning
                            visible: shown
                            onShownChanged: build()
                            Component.onCompleted: build()
                            function build() {
                                if (shown && status === Loader.Null)
                                    setSource("qrc:/qt/qml/Quenlark/Shell/VersionWarningBanner.qml", {
                                        "installed": Qt.binding(() => frame.model ? frame.model.installedVersion : ""),
                                        "required": Qt.binding(() => frame.model ? frame.model.requiredVersion : ""),
                                        "upgradeAvailable": Qt.binding(() => frame.model !== null && frame.model.windowOperator.upgradeAvailable),
                                        "upgrading": Qt.binding(() => frame.model !== null && frame.model.windowOperator.upgrading),
                                        "statusText": Qt.binding(() => frame.model ? frame.model.windowOperator.upgradeStatusText : "")
                                    })
                            }
                            Connections {
                                target: versionWarning.item
                                function onUpgrade() { frame.model.windowOperator.upgrade() }
                                function onCancelUpgrade() { frame.model.windowOperator.cancelUpgrade() }
                            }
                        }

                        // A new destination or refresh nonce rebuilds the screen.
                        // The keyboard layer looks here for the screen's main item.
                        Item {
                            objectName: "app.screen"
                            width: parent.width
                            anchors.top: versionWarning.bottom
                            anchors.bottom: parent.bottom
                            Repeater {
                                // The screen is given the window's model it is built
                                // for, so that it reads nothing of the frame's.
                                model: frame.model && !terminalLayer.active
                                       ? [{ "identity": frame.model.detailIdentity, "content": frame.model }] : []
                                delegate: Loader {
                                    id: screenLoader
                                    required property var modelData
                                    readonly property ContentViewModel content: modelData ? modelData.content : null
                                    width: parent ? parent.width : 0
                                    height: parent ? parent.height : 0
                                    // The router's name of the screen, fixed while it lives.
                                    objectName: content ? content.screenObjectName : ""
                                    readonly property string lifecycleName: content ? content.screenLifecycleName : ""
                                    // A screen with a view model receives it as `viewModel`.
                                    Component.onCompleted: {
                                        const source = content.screenSource
                                        if (source.toString() === "")
                                            setSource("qrc:/qt/qml/Quenlark/Shell/DestinationPlaceholder.qml", {
                                                "title": Qt.binding(() => screenLoader.content ? screenLoader.content.destinationTitle : ""),
                                                "icon": Qt.binding(() => screenLoader.content ? screenLoader.content.destinationIcon : "")
                                            })
                                        else if (content.screenModel)
                                            setSource(source, { "viewModel": content.screenModel })
                                        else
                                            setSource(source)
                                        content.screenAppeared(lifecycleName)
                                    }
                                    Component.onDestruction: if (content) content.screenDisappeared(lifecycleName)
                                }
                            }
                        }
                    }
                }

                // The shortcut cheat-sheet footer, while its setting is on. It
                // rises from the bottom edge and fades in, and leaves the same
                // way before it goes.
                Item {
                    id: footerSlot
                    readonly property bool wanted: frame.keyboard !== null && frame.keyboard.footer.visible
                    // Built from its entry to the end of its leaving.
                    property bool present: false
                    // How far the footer is in, 0 to 1.
                    property real reveal: 0
                    width: parent.width
                    anchors.bottom: parent.bottom
                    height: footerLoader.item ? (footerLoader.item as Item).implicitHeight * reveal : 0
                    clip: true
                    visible: footerLoader.item !== null
                    onWantedChanged: show()
                    Component.onCompleted: show()
                    function show() {
                        if (wanted) {
                            footerLeave.stop()
                            present = true
                            footerEnter.restart()
                        } else if (present) {
                            footerEnter.stop()
                            footerLeave.restart()
                        }
                    }

                    // By its address, so that its types load when it is first shown.
                    Loader {
                        id: footerLoader
                        objectName: "app.shortcutFooter"
                        width: parent.width
                        y: item ? (item as Item).implicitHeight * (1 - footerSlot.reveal) : 0
                        opacity: footerSlot.reveal
                        readonly property bool present: footerSlot.present
                        onPresentChanged: build()
                        Component.onCompleted: build()
                        function build() {
                            if (!present)
                                source = ""
                            else if (status === Loader.Null)
                                setSource("qrc:/qt/qml/Quenlark/Commands/ShortcutCheatSheetFooter.qml",
                                          { "footer": frame.keyboard.footer, "symbolComponent": frame.symbolComponent })
                        }
                    }
                    NumberAnimation {
                        id: footerEnter
                        target: footerSlot
                        property: "reveal"
                        to: 1
                        duration: 180
                        easing.type: Easing.OutCubic
                    }
                    SequentialAnimation {
                        id: footerLeave
                        NumberAnimation {
                            target: footerSlot
                            property: "reveal"
                            to: 0
                            duration: 180
                            easing.type: Easing.OutCubic
                        }
                        PropertyAction { target: footerSlot; property: "present"; value: false }
                    }
                }
            }

            // The operator sidebar while its setting is on: a strip or the panel;
            // the debug panel comes after it, at the window's edge.
            Loader {
                id: operatorSidebar
                objectName: "app.operatorSidebar"
                readonly property QtObject current: frame.model ? frame.model.windowOperator.sidebar : null
                anchors.right: debugPanelSlot.left
                height: parent.height
                // The panel's own implicit width: the loader's would follow
                // the width set here and loop.
                width: item ? (item as Item).implicitWidth : 0
                visible: item !== null
                onCurrentChanged: show()
                Component.onCompleted: show()
                function show() {
                    if (current)
                        setSource("qrc:/qt/qml/Quenlark/Operator/OperatorSidebar.qml", { "sidebar": current })
                    else
                        source = ""
                }
            }

            // The developer debug panel at the trailing side while it is shown,
            // built anew each time; it moves in from the trailing edge and fades
            // in, and leaves the same way. Its model is handed over once and
            // stays alive until the panel has gone.
            Item {
                id: debugPanelSlot
                readonly property QtObject current: frame.model ? frame.model.developerDebugPanel : null
                // How far the panel is in, 0 to 1; the slot widens with it, so
                // the panel's leading edge comes in from the window's edge.
                property real reveal: 0
                anchors.right: parent.right
                height: parent.height
                width: visible ? Math.min(640, 480 * reveal) : 0
                clip: true
                visible: debugPanel.item !== null
                onCurrentChanged: show()
                Component.onCompleted: show()
                function show() {
                    if (current) {
                        debugLeave.stop()
                        debugPanel.setSource("qrc:/qt/qml/Quenlark/Diagnostics/DeveloperDebugPanel.qml",
                                             { "panel": current })
                        debugEnter.restart()
                    } else if (debugPanel.item) {
                        debugEnter.stop()
                        debugLeave.restart()
                    }
                }

                Loader {
                    id: debugPanel
                    objectName: "app.developerDebugPanel"
                    height: parent.height
                    // Its full width throughout; the slot shows what is in.
                    width: Math.max(420, Math.min(640, debugPanelSlot.reveal > 0
                                                       ? debugPanelSlot.width / debugPanelSlot.reveal : 480))
                    opacity: debugPanelSlot.reveal
                }
                NumberAnimation {
                    id: debugEnter
                    target: debugPanelSlot
                    property: "reveal"
                    to: 1
                    duration: 180
                    easing.type: Easing.OutCubic
                }
                SequentialAnimation {
                    id: debugLeave
                    NumberAnimation {
                        target: debugPanelSlot
                        property: "reveal"
                        to: 0
                        duration: 180
                        easing.type: Easing.OutCubic
                    }
                    PropertyAction { target: debugPanel; property: "source"; value: "" }
                }
            }
        }
    }

    // Files dropped on the window: markdown files open, other drops are refused.
    DropArea {
        objectName: "app.dropArea"
        anchors.fill: parent
        keys: ["text/uri-list"]
        onDropped: (drop) => {
            if (frame.model && frame.model.actions.handleDroppedFiles(drop.urls))
                drop.accept(Qt.CopyAction)
        }
    }

    // The window's hidden shortcut buttons.
    HiddenShortcutButtons {
        buttons: frame.model ? frame.model.shortcutButtons : null
    }

    // The markdown file picker, built with the window's first request for it
    // and by its address, so that its dialogs' module loads only then; the
    // dialog then opens for this and every later request itself.
    property QtObject markdownPickerDialog: null
    Connections {
        target: frame.keyboard ? frame.keyboard.markdownPicker : null
        enabled: frame.markdownPickerDialog === null
        function onRequestChanged() {
            const picker = frame.keyboard.markdownPicker
            if (!picker.active)
                return
            const component = Qt.createComponent("qrc:/qt/qml/Quenlark/Palette/MarkdownFilePickerDialog.qml")
            frame.markdownPickerDialog = component.createObject(frame, { "picker": picker })
            if (frame.markdownPickerDialog === null)
                console.warn("The markdown file picker did not load:", component.errorString())
            else
                frame.markdownPickerDialog.open()
        }
    }
}
