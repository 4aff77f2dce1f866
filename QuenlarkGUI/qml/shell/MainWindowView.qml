import QtQuick
import Quenlark.Shell
import Quenlark.Palette
import Quenlark.Commands
import Quenlark.Runs
import Quenlark.Notifications
import Quenlark.Theme
import Quenlark.Workspaces
import QtQuick.Controls
import QtQuick.Layouts

// The frame of one workspace's main window: the toolbar with the history
// buttons, the terminal layer, the engine-version warning above the current
// screen (or its placeholder), all behind the start-up stage until the
// engine connection has been checked.
Item {
    id: root
    objectName: "app.root"

    property ContentViewModel model: null

    onModelChanged: if (model) model.startBootstrap()

    readonly property var keyboard: model ? model.keyboard : null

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
            anchors.fill: parent
            name: parent ? parent.name : ""
            color: parent ? parent.tint : "white"
        }
    }

    Rectangle {
        anchors.fill: parent
        color: Theme.base
    }

    ColumnLayout {
        anchors.fill: parent
        spacing: 0
        visible: root.model !== null && !root.model.bootstrap.isLoading

        NavigationToolbar {
            Layout.fillWidth: true
            model: root.model
        }

        RowLayout {
        Layout.fillWidth: true
        Layout.fillHeight: true
        spacing: 0

        SidebarView {
            Layout.preferredWidth: 240
            Layout.fillHeight: true
            visible: root.model !== null && root.model.sidebarVisible && root.model.sidebar !== null
            sidebar: root.model ? root.model.sidebar : null
        }
        Rectangle {
            Layout.preferredWidth: 1
            Layout.fillHeight: true
            color: Theme.border
            visible: root.model !== null && root.model.sidebarVisible
        }

        // The detail column.
        Item {
            Layout.fillWidth: true
            Layout.fillHeight: true

            // Terminal tabs stay alive here while screens are shown.
            Item {
                id: terminalLayer
                objectName: "terminal.layer"
                anchors.fill: parent
                readonly property bool active: root.model !== null && root.model.activeTerminalId !== ""
                opacity: active ? 1 : 0
                enabled: active

                TerminalTabsLayer {
                    anchors.fill: parent
                    store: root.model ? root.model.sessionStore : null
                    activeTerminalId: root.model ? root.model.activeTerminalId : ""
                }
            }

            ColumnLayout {
                anchors.fill: parent
                spacing: 0
                visible: !terminalLayer.active

                VersionWarningBanner {
                    Layout.fillWidth: true
                    visible: root.model !== null && root.model.showVersionWarning
                    installed: root.model ? root.model.installedVersion : ""
                    required: root.model ? root.model.requiredVersion : ""
                    upgradeAvailable: root.model !== null && root.model.windowOperator.upgradeAvailable
                    upgrading: root.model !== null && root.model.windowOperator.upgrading
                    statusText: root.model ? root.model.windowOperator.upgradeStatusText : ""
                    onUpgrade: root.model.windowOperator.upgrade()
                }

                // A new destination or refresh nonce rebuilds the screen.
                Item {
                    Layout.fillWidth: true
                    Layout.fillHeight: true
                    Repeater {
                        model: root.model && !terminalLayer.active ? [root.model.detailIdentity] : []
                        delegate: Loader {
                            id: screenLoader
                            width: parent ? parent.width : 0
                            height: parent ? parent.height : 0
                            // The router's name of the screen, fixed while it lives.
                            objectName: root.model.screenObjectName
                            readonly property string lifecycleName: root.model.screenLifecycleName
                            // A screen with a view model receives it as `viewModel`.
                            Component.onCompleted: {
                                const source = root.model.screenSource
                                if (source.toString() === "")
                                    sourceComponent = placeholder
                                else if (root.model.screenModel)
                                    setSource(source, { "viewModel": root.model.screenModel })
                                else
                                    setSource(source)
                                root.model.screenAppeared(lifecycleName)
                            }
                            Component.onDestruction: if (root.model) root.model.screenDisappeared(lifecycleName)
                        }
                    }
                }
            }
        }

        // The developer debug panel at the trailing side while it is shown,
        // built anew each time; it slides in from the trailing edge and fades
        // in. Its model is handed over once, so the panel keeps it while it goes.
        Loader {
            id: debugPanel
            objectName: "app.developerDebugPanel"
            readonly property QtObject current: root.model ? root.model.developerDebugPanel : null
            Layout.fillHeight: true
            Layout.preferredWidth: item ? 480 : 0
            Layout.minimumWidth: item ? 420 : 0
            Layout.maximumWidth: 640
            clip: true
            visible: item !== null
            onCurrentChanged: show()
            Component.onCompleted: show()
            function show() {
                if (current)
                    setSource("qrc:/qt/qml/Quenlark/Diagnostics/DeveloperDebugPanel.qml", { "panel": current })
                else
                    source = ""
            }
            onLoaded: slideIn.restart()
            ParallelAnimation {
                id: slideIn
                NumberAnimation { target: debugPanel.item; property: "opacity"; from: 0; to: 1; duration: 180 }
                NumberAnimation {
                    target: debugPanel.item
                    property: "x"
                    from: 60
                    to: 0
                    duration: 180
                    easing.type: Easing.OutCubic
                }
            }
        }

        // The operator sidebar while its setting is on: a strip or the panel.
        Loader {
            id: operatorSidebar
            objectName: "app.operatorSidebar"
            readonly property QtObject current: root.model ? root.model.windowOperator.sidebar : null
            Layout.fillHeight: true
            Layout.preferredWidth: item ? item.implicitWidth : 0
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
        }

        // The shortcut cheat sheet, while its setting is on.
        Loader {
            Layout.fillWidth: true
            Layout.preferredHeight: active && item ? item.implicitHeight : 0
            active: root.keyboard !== null && root.keyboard.footer.visible
            sourceComponent: ShortcutCheatSheetFooter {
                footer: root.keyboard.footer
                symbolComponent: symbolIcon
            }
        }
    }

    // Files dropped on the window: markdown files open, other drops are refused.
    DropArea {
        objectName: "app.dropArea"
        anchors.fill: parent
        keys: ["text/uri-list"]
        onDropped: (drop) => {
            if (root.model && root.model.actions.handleDroppedFiles(drop.urls))
                drop.accept(Qt.CopyAction)
        }
    }

    // The window's hidden shortcut buttons.
    HiddenShortcutButtons {
        buttons: root.model ? root.model.shortcutButtons : null
    }

    // The terminate confirmation of the window (a terminal's own close request).
    Dialog {
        id: terminateDialog
        objectName: "app.terminateTerminal"
        anchors.centerIn: parent
        modal: true
        width: Math.min(460, root.width - 80)
        visible: root.model !== null && root.model.pendingTerminalCloseId !== ""
        title: "Terminate Terminal?"
        closePolicy: Popup.CloseOnEscape
        onRejected: root.model.actions.clearPendingTerminalClose()
        onClosed: if (root.model && root.model.pendingTerminalCloseId !== "") root.model.actions.clearPendingTerminalClose()
        background: Rectangle {
            color: Theme.surface2
            radius: 10
            border.color: Theme.border
        }
        header: Label {
            text: terminateDialog.title
            color: Theme.textPrimary
            font.pixelSize: 15
            font.weight: Font.DemiBold
            padding: 18
            bottomPadding: 4
        }
        contentItem: Label {
            text: "Terminate \"" + (root.model ? root.model.pendingTerminalCloseTitle : "")
                  + "\"? This will stop the terminal session and close the workspace. This action cannot be undone."
            textFormat: Text.PlainText
            wrapMode: Text.Wrap
            color: Theme.textSecondary
            font.pixelSize: 13
        }
        footer: DialogButtonBox {
            Button {
                objectName: "app.terminateTerminal.confirm"
                text: "Terminate Terminal"
                onClicked: root.model.actions.confirmTerminalClose()
            }
            Button {
                objectName: "app.terminateTerminal.cancel"
                text: "Cancel"
                DialogButtonBox.buttonRole: DialogButtonBox.RejectRole
            }
        }
    }

    // The run snapshots sheet, over the whole window while one is shown.
    SheetFrame {
        z: 15
        visible: root.model !== null && root.model.runSnapshotsSheet !== null
        sheetWidth: 840
        sheetHeight: 520
        onDismissed: root.model.closeRunSnapshots()
        Loader {
            anchors.fill: parent
            active: root.model !== null && root.model.runSnapshotsSheet !== null
            sourceComponent: RunSnapshotsSheet { viewModel: root.model.runSnapshotsSheet }
        }
    }

    Loader {
        anchors.fill: parent
        z: 20
        active: root.keyboard !== null
        sourceComponent: AppToastOverlay {
            notifications: root.keyboard.notifications
            symbolComponent: symbolIcon
        }
    }

    Loader {
        anchors.fill: parent
        z: 30
        active: root.keyboard !== null && root.keyboard.palette.visible && root.keyboard.palette.palette !== null
        sourceComponent: CommandPaletteView {
            palette: root.keyboard.palette.palette
            symbolComponent: symbolIcon
        }
    }

    Loader {
        anchors.fill: parent
        z: 31
        active: root.keyboard !== null && root.keyboard.cheatSheet.visible
        sourceComponent: ShortcutCheatSheetView {
            sheet: root.keyboard.cheatSheet
            symbolComponent: symbolIcon
        }
    }

    MarkdownFilePickerDialog {
        picker: root.keyboard ? root.keyboard.markdownPicker : null
    }

    Component {
        id: placeholder
        DestinationPlaceholder {
            title: root.model ? root.model.destinationTitle : ""
            icon: root.model ? root.model.destinationIcon : ""
        }
    }

    BootstrapStageView {
        anchors.fill: parent
        visible: root.model === null || root.model.bootstrap.isLoading
    }
}
