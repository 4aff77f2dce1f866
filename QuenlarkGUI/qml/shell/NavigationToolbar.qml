import QtQuick
import Quenlark.Shell
import Quenlark.Theme

// The main window's toolbar: Back and Forward, then the surface chips of
// the active terminal workspace, or the current screen's icon and title.
Rectangle {
    id: bar
    objectName: "toolbar"
    implicitHeight: 44
    color: Theme.base

    property ContentViewModel model: null
    readonly property bool showsChips: model !== null && model.activeTerminalId !== "" && model.toolbarWorkspace !== null

    // The items below are placed as a row layout would place them: texts as
    // wide and high as their sizes rounded up, centred.

    // Back and Forward: a borderless symbol with a hover fill and a tooltip,
    // taking the keyboard by Tab and pressed by Return, Enter or Space. Plain
    // items (the first screen loads no controls' types); the tooltip loads
    // with the first hover.
    component NavigationButton: Item {
        id: button
        property string symbol
        property string helpText
        signal clicked
        readonly property bool hovered: mouse.containsMouse
        readonly property bool pressed: mouse.pressed
        implicitWidth: 30
        implicitHeight: 28
        activeFocusOnTab: true
        Accessible.role: Accessible.Button
        Accessible.name: helpText
        Accessible.onPressAction: if (enabled) clicked()
        Keys.onReturnPressed: if (enabled) clicked()
        Keys.onEnterPressed: if (enabled) clicked()
        // Space presses on its release, as the controls' buttons do.
        Keys.onSpacePressed: event => { event.accepted = true }
        Keys.onReleased: event => {
            if (event.key === Qt.Key_Space && !event.isAutoRepeat && enabled) {
                event.accepted = true
                clicked()
            }
        }

        Rectangle {
            anchors.fill: parent
            radius: 6
            color: button.pressed ? Theme.pillFill : (button.hovered && button.enabled ? Theme.rowHover : "transparent")
            // It takes the keyboard by Tab alone, so focus is always shown.
            border.width: button.activeFocus ? 2 : 0
            border.color: Theme.textPrimary
        }
        SymbolIcon {
            anchors.centerIn: parent
            width: 16
            height: 16
            name: button.symbol
            color: button.enabled ? Theme.textPrimary : Theme.diffLineNumber
        }
        MouseArea {
            id: mouse
            anchors.fill: parent
            hoverEnabled: true
            onClicked: button.clicked()
        }
        Loader {
            id: toolTip
            function build() {
                if (status === Loader.Null && button.helpText !== "")
                    setSource("qrc:/qt/qml/Quenlark/Shell/HoverToolTip.qml", {
                        "button": button,
                        "shown": Qt.binding(() => button.hovered),
                        "text": Qt.binding(() => button.helpText)
                    })
            }
        }
        onHoveredChanged: if (hovered) toolTip.build()
    }

    Row {
        x: 10
        height: parent.height
        spacing: 2

        NavigationButton {
            objectName: "nav.back"
            anchors.verticalCenter: parent.verticalCenter
            anchors.alignWhenCentered: false
            symbol: "chevron.left"
            helpText: bar.model ? bar.model.backToolTip : ""
            enabled: bar.model !== null && bar.model.canGoBack
            onClicked: bar.model.goBack()
        }
        NavigationButton {
            objectName: "nav.forward"
            anchors.verticalCenter: parent.verticalCenter
            anchors.alignWhenCentered: false
            symbol: "chevron.right"
            helpText: bar.model ? bar.model.forwardToolTip : ""
            enabled: bar.model !== null && bar.model.canGoForward
            onClicked: bar.model.goForward()
        }

        Item { width: 10; height: 1 }

        // The surface chips, by their address, so that the terminal
        // workspaces' types load with the first one shown.
        Loader {
            id: chips
            anchors.verticalCenter: parent.verticalCenter
            anchors.alignWhenCentered: false
            // Many surfaces never run under the folder on the right.
            width: Math.min(implicitWidth, Math.max(0, bar.width - 520))
            clip: true
            visible: bar.showsChips
            readonly property QtObject workspace: bar.showsChips ? bar.model.toolbarWorkspace : null
            onWorkspaceChanged: {
                if (workspace !== null && status === Loader.Null)
                    setSource("qrc:/qt/qml/Quenlark/Shell/WorkspaceToolbarTitleView.qml",
                              { "workspace": Qt.binding(() => chips.workspace) })
            }
        }

        Row {
            height: parent.height
            visible: !bar.showsChips
            spacing: 8
            SymbolIcon {
                // Centred on the title's line, at whole pixels.
                y: Math.round((parent.height - title.height) / 2) + Math.round((title.height - height) / 2)
                width: 16
                height: 16
                name: bar.model ? bar.model.destinationIcon : ""
                color: Theme.textSecondary
            }
            Text {
                id: title
                objectName: "toolbar.title"
                anchors.verticalCenter: parent.verticalCenter
                anchors.alignWhenCentered: false
                width: Math.min(Math.ceil(implicitWidth), 480)
                height: Math.ceil(implicitHeight)
                text: bar.model ? bar.model.destinationTitle : ""
                textFormat: Text.PlainText
                color: Theme.textPrimary
                font.pixelSize: 14
                font.weight: Font.DemiBold
                elide: Text.ElideRight
            }
        }
    }

    Row {
        anchors.right: parent.right
        anchors.rightMargin: 14
        height: parent.height
        spacing: 6
        visible: bar.model !== null && bar.model.workspacePath !== ""
        SymbolIcon {
            anchors.verticalCenter: parent.verticalCenter
            anchors.alignWhenCentered: false
            width: 14
            height: 14
            name: "folder"
            color: Theme.textTertiary
        }
        Text {
            objectName: "toolbar.workspacePath"
            anchors.verticalCenter: parent.verticalCenter
            anchors.alignWhenCentered: false
            width: Math.min(Math.ceil(implicitWidth), 360)
            height: Math.ceil(implicitHeight)
            text: bar.model ? bar.model.workspacePath : ""
            textFormat: Text.PlainText
            color: Theme.textTertiary
            font.pixelSize: 12
            elide: Text.ElideMiddle
        }
    }

    Rectangle {
        anchors.left: parent.left
        anchors.right: parent.right
        anchors.bottom: parent.bottom
        height: 1
        color: Theme.border
    }
}
