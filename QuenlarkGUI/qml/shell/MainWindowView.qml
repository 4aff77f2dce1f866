import QtQuick
import Quenlark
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

    Shortcut {
        sequence: "Ctrl+["
        enabled: root.model !== null && root.model.canGoBack
        onActivated: root.model.goBack()
    }
    Shortcut {
        sequence: "Ctrl+]"
        enabled: root.model !== null && root.model.canGoForward
        onActivated: root.model.goForward()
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
                }

                // A new destination or refresh nonce rebuilds the screen.
                Item {
                    Layout.fillWidth: true
                    Layout.fillHeight: true
                    Repeater {
                        model: root.model && !terminalLayer.active ? [root.model.detailIdentity] : []
                        delegate: Loader {
                            width: parent ? parent.width : 0
                            height: parent ? parent.height : 0
                            source: root.model.screenSource
                            sourceComponent: root.model.screenSource.toString() === "" ? placeholder : undefined
                        }
                    }
                }
            }
        }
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
