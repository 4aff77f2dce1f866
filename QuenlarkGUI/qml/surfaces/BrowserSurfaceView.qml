import QtQuick
import QtQuick.Controls
import Quenlark.Theme
import Quenlark.Surfaces
import Quenlark.Controls as Shared

// A browser surface: back, forward, reload, the address field and go above
// the surface's web view, which BrowserSurfaceRegistry keeps while the view
// comes and goes. The page's title and address flow to the workspace.
Item {
    id: root
    required property string surfaceId
    // The surface's stored address, or empty.
    property string storedAddress
    property BrowserSurfaceWorkspace workspace
    readonly property alias addressField: address
    // This surface wants focus.
    signal focusRequested()
    // True once the page's first load ended (or there is no page to load):
    // the web engine is up.
    property bool started: false

    // The surface's BrowserWebView, untyped: the view names none of the web
    // engine's types, so the engine loads when the first web view is made,
    // not with the first screen that can hold a browser surface.
    property var web: null

    objectName: "browser.surface." + surfaceId

    // One square button of the toolbar: a symbol on an input-coloured rounded
    // square, its name as tooltip.
    component ToolbarButton: Shared.IconButton {
        objectName: "browser." + helpText
        side: 24
        symbolSize: 11
        flat: true
        tint: Theme.textSecondary
        fill: Theme.inputBackground
        borderColor: Theme.border
    }

    BrowserSurfaceViewModel {
        id: model
        surfaceId: root.surfaceId
        storedAddress: root.storedAddress
        workspace: root.workspace
        onStoredAddressChanged: root.loadStoredAddress()
    }

    function loadStoredAddress() {
        if (!web)
            return
        const url = model.addressToLoad(web.url)
        if (url.toString() !== "")
            web.url = url
    }

    function go() {
        const url = model.go()
        if (url.toString() === "" || !web) // qmllint disable type
            return
        web.url = url
        root.focusRequested()
    }

    Rectangle {
        anchors.fill: parent
        color: Theme.base
    }

    Rectangle {
        id: toolbar
        anchors { left: parent.left; right: parent.right; top: parent.top }
        height: 38
        color: Theme.surface1

        Row {
            anchors { fill: parent; leftMargin: 8; rightMargin: 8 }
            spacing: 6

            ToolbarButton {
                anchors.verticalCenter: parent.verticalCenter
                symbol: "chevron.left"
                helpText: "Back"
                onClicked: if (root.web) root.web.goBack()
            }
            ToolbarButton {
                anchors.verticalCenter: parent.verticalCenter
                symbol: "chevron.right"
                helpText: "Forward"
                onClicked: if (root.web) root.web.goForward()
            }
            ToolbarButton {
                anchors.verticalCenter: parent.verticalCenter
                symbol: "arrow.clockwise"
                helpText: "Reload"
                onClicked: if (root.web) root.web.reload()
            }
            TextField {
                id: address
                objectName: "browser.address." + root.surfaceId
                anchors.verticalCenter: parent.verticalCenter
                width: parent.width - 4 * 24 - 4 * 6
                height: 26
                leftPadding: 8
                rightPadding: 8
                topPadding: 0
                bottomPadding: 0
                verticalAlignment: TextInput.AlignVCenter
                font.pixelSize: 12
                color: Theme.textPrimary
                placeholderText: "Search or enter URL"
                placeholderTextColor: Theme.textTertiary
                selectByMouse: true
                selectionColor: Qt.rgba(76 / 255, 141 / 255, 1, 0.35)
                text: model.addressText
                onTextEdited: model.addressText = text
                onAccepted: root.go()
                background: Rectangle {
                    radius: 6
                    color: Theme.inputBackground
                    border.width: 1
                    border.color: address.activeFocus ? Qt.rgba(76 / 255, 141 / 255, 1, 0.5) : Theme.border
                }
            }
            ToolbarButton {
                anchors.verticalCenter: parent.verticalCenter
                symbol: "arrow.right"
                helpText: "Go"
                onClicked: root.go()
            }
        }

        Rectangle {
            anchors { left: parent.left; right: parent.right; bottom: parent.bottom }
            height: 1
            color: Theme.border
        }
    }

    Item {
        id: page
        anchors { left: parent.left; right: parent.right; top: toolbar.bottom; bottom: parent.bottom }
    }

    Connections {
        target: root.web
        ignoreUnknownSignals: true
        function onTitleChanged() { model.pageTitleChanged(root.web.title) }
        function onUrlChanged() { model.pageURLChanged(root.web.url) }
        function onLoadEnded(succeeded) {
            root.started = true
            if (!succeeded)
                return
            model.pageTitleChanged(root.web.title)
            model.pageURLChanged(root.web.url)
        }
        function onActiveFocusChanged() { if (root.web.activeFocus) root.focusRequested() }
    }

    Connections {
        target: BrowserSurfaceRegistry
        function onAddressBarFocusRequested(surfaceId) {
            if (surfaceId !== root.surfaceId)
                return
            root.focusRequested()
            address.forceActiveFocus()
            address.selectAll()
        }
    }

    Component.onCompleted: {
        const view = BrowserSurfaceRegistry.webView(surfaceId)
        if (view) {
            view.parent = page
            view.anchors.fill = page
            view.visible = true
            web = view
        }
        loadStoredAddress()
        if (!web)
            started = true
    }

    Component.onDestruction: {
        // The page lives on in the registry.
        if (web && web.parent === page) {
            web.anchors.fill = undefined
            web.parent = null
        }
    }
}
