pragma ComponentBehavior: Bound

import QtQuick
import Quenlark.Theme
import QtQuick.Controls
import Quenlark.Workspaces

// One surface of a terminal workspace: its terminal, browser or markdown
// view, or the daemon-session status panel; a click focuses it, and its
// context menu splits, jumps to the newest unread surface, restarts or
// closes. What it shows and does is decided by its controller.
Rectangle {
    id: root
    color: Theme.base
    objectName: "surface." + surfaceId
    // A layout leaf whose surface is missing draws nothing.
    visible: controller.exists

    required property TerminalWorkspace workspace
    required property string surfaceId
    property bool restartAvailable: false

    // It takes the terminal's events in C++: the pane below hands it the
    // terminal; the tab's own requests go to this window's tab sink.
    WorkspaceSurfaceController {
        id: controller
        workspace: root.workspace
        surfaceId: root.surfaceId
        view: root
        restartAvailable: root.restartAvailable
        tracking: content.item !== null && controller.content === "terminal"
    }

    Loader {
        id: content
        anchors.fill: parent
        // Built once the controller knows its view: it marks the surface
        // starting first. Each content is a file made for the controller, as
        // Qt 6.4's Loader refuses a bound file's own components.
        readonly property string shown: controller.view !== null ? controller.content : ""
        // The content the loader holds now.
        property string built

        function build() {
            if (shown === built)
                return
            built = shown
            const file = {
                "terminal": "SurfaceTerminalContent.qml",
                "browser": "SurfaceBrowserContent.qml",
                "markdown": "SurfaceMarkdownContent.qml",
                "status": "SurfaceStatusContent.qml",
                "interrupted": "SurfaceStartInterruptedContent.qml"
            }[shown]
            if (file)
                setSource(file, { "controller": controller })
            else
                source = ""
        }

        onShownChanged: build()
        Component.onCompleted: build()
        onLoaded: controller.contentLoaded(item)
    }

    // Clicks anywhere focus the surface; the content still gets them.
    TapHandler {
        gesturePolicy: TapHandler.DragThreshold
        acceptedButtons: Qt.LeftButton
        onTapped: controller.focus()
    }
    TapHandler {
        acceptedButtons: Qt.RightButton
        onTapped: (eventPoint) => contextMenu.popup(root, eventPoint.position.x, eventPoint.position.y)
    }

    Menu {
        id: contextMenu
        objectName: "surface.contextMenu." + root.surfaceId
        MenuItem {
            id: splitRightItem
            text: "Split Right"
            objectName: "surface.splitRight"
            onTriggered: { controller.focus(); controller.splitRight() }
            contentItem: MenuRow { label: splitRightItem.text; shortcut: controller.shortcutText("splitRight") }
        }
        MenuItem {
            id: splitDownItem
            text: "Split Down"
            objectName: "surface.splitDown"
            onTriggered: { controller.focus(); controller.splitDown() }
            contentItem: MenuRow { label: splitDownItem.text; shortcut: controller.shortcutText("splitDown") }
        }
        MenuSeparator {}
        MenuItem {
            id: jumpToUnreadItem
            text: "Jump to Latest Unread"
            objectName: "surface.jumpToUnread"
            visible: controller.canJumpToUnread
            height: visible ? implicitHeight : 0
            onTriggered: controller.jumpToUnread()
            contentItem: MenuRow { label: jumpToUnreadItem.text; shortcut: controller.shortcutText("jumpToUnread") }
        }
        MenuSeparator {
            visible: controller.canJumpToUnread
            height: visible ? implicitHeight : 0
        }
        MenuItem {
            text: "Restart"
            objectName: "surface.restart"
            visible: controller.kind === "terminal" && root.restartAvailable
            height: visible ? implicitHeight : 0
            onTriggered: controller.requestRestart()
        }
        MenuItem {
            text: "Close"
            objectName: "surface.close"
            palette.windowText: Theme.menuDanger
            onTriggered: controller.requestClose()
        }
    }

    component MenuRow: Item {
        property string label
        property string shortcut
        implicitWidth: labelText.implicitWidth + shortcutText.implicitWidth + 32
        implicitHeight: labelText.implicitHeight
        Text {
            id: labelText
            anchors.verticalCenter: parent.verticalCenter
            text: parent.label
            color: "white"
            font.pixelSize: 13
        }
        Text {
            id: shortcutText
            anchors.right: parent.right
            anchors.verticalCenter: parent.verticalCenter
            text: parent.shortcut
            color: Qt.rgba(1, 1, 1, 0.45)
            font.pixelSize: 12
        }
    }
}
