import QtQuick
import QtQuick.Controls
import Quenlark.Theme
import Quenlark.Surfaces

// A markdown surface: the file rendered in a web page that follows it on
// disk, a loading state, or a notice while the file is unavailable, with a
// badge while the file watcher reconnects.
Item {
    id: root
    required property string surfaceId
    required property string filePath
    // The surface's model, kept by MarkdownSurfaceRegistry.
    readonly property MarkdownSurfaceModel model: MarkdownSurfaceRegistry.model(surfaceId, filePath)
    readonly property int availability: model ? model.availability : MarkdownSurfaceModel.Loading
    // Until the page has the file's text (the tour waits on it).
    readonly property bool loading: availability === MarkdownSurfaceModel.Loading
                                    || (availability === MarkdownSurfaceModel.Available && !renderer.upToDate)
    // True once the page shows the file, or the notice says it is unavailable.
    readonly property bool started: !loading
    // The surface's MarkdownWebView; untyped, so that the web engine loads
    // with the first web view rather than with this file.
    property Item web: null
    // This surface wants focus.
    signal focusRequested()

    objectName: "markdownSurface." + surfaceId

    Rectangle {
        anchors.fill: parent
        color: Theme.base
    }

    MarkdownWebRenderer {
        id: renderer
        content: root.model ? root.model.content : ""
        onScriptReady: script => { if (root.web) root.web.runJavaScript(script) }
    }

    function loadShellIfNeeded() {
        if (!web)
            return
        const step = renderer.loadShellIfNeeded()
        if (step === "url")
            web.url = renderer.shellURL
        else if (step === "html")
            web.loadHtml(renderer.fallbackHTML, "")
    }

    Column {
        objectName: "markdownSurface.loading." + root.surfaceId
        anchors.centerIn: parent
        spacing: 8
        visible: root.availability === MarkdownSurfaceModel.Loading

        BusyIndicator {
            anchors.horizontalCenter: parent.horizontalCenter
            running: parent.visible
            scale: 0.75
        }
        Label {
            anchors.horizontalCenter: parent.horizontalCenter
            text: "Loading markdown..."
            font.pixelSize: 12
            color: Theme.textTertiary
        }
    }

    Item {
        id: page
        objectName: "markdownSurface.webview." + root.surfaceId
        anchors.fill: parent
        visible: root.availability === MarkdownSurfaceModel.Available
                 || root.availability === MarkdownSurfaceModel.Retrying
    }

    Column {
        id: notice
        objectName: "markdownSurface.unavailable." + root.surfaceId
        anchors.centerIn: parent
        width: Math.min(parent.width - 48, 520)
        spacing: 10
        visible: root.availability === MarkdownSurfaceModel.Unavailable

        SymbolIcon {
            anchors.horizontalCenter: parent.horizontalCenter
            width: 28
            height: 28
            name: "doc.badge.exclamationmark"
            color: Theme.warning
        }
        Label {
            width: parent.width
            horizontalAlignment: Text.AlignHCenter
            text: "File unavailable"
            font.pixelSize: 14
            font.bold: true
            color: Theme.textPrimary
        }
        Label {
            width: parent.width
            horizontalAlignment: Text.AlignHCenter
            text: root.model ? root.model.displayPath : ""
            font.family: Theme.monospaceFamily
            font.pixelSize: 11
            color: Theme.textTertiary
            wrapMode: Text.WrapAnywhere
            maximumLineCount: 2
            elide: Text.ElideMiddle
        }
        Label {
            objectName: "markdownSurface.unavailableReason." + root.surfaceId
            width: parent.width
            horizontalAlignment: Text.AlignHCenter
            // A file that is there but cannot be shown says why.
            text: !root.model || root.model.availabilityMessage === "File unavailable"
                  ? "Waiting for the file to reappear." : root.model.availabilityMessage
            font.pixelSize: 11
            color: Theme.textTertiary
            wrapMode: Text.WordWrap
        }
    }

    Rectangle {
        objectName: "markdownSurface.retrying." + root.surfaceId
        visible: root.availability === MarkdownSurfaceModel.Retrying
        anchors { left: parent.left; bottom: parent.bottom; leftMargin: 10; bottomMargin: 10 }
        width: badgeText.implicitWidth + 16
        height: 22
        radius: 6
        color: Qt.rgba(Theme.surface2.r, Theme.surface2.g, Theme.surface2.b, 0.94)
        border.width: 1
        border.color: Theme.border

        Label {
            id: badgeText
            anchors.centerIn: parent
            text: "Reconnecting file watcher..."
            font.pixelSize: 10
            font.weight: Font.Medium
            color: Theme.textSecondary
        }
    }

    TapHandler {
        onTapped: root.focusRequested()
    }

    Connections {
        target: root.web
        function onLoadSucceeded() { renderer.navigationFinished() }
        function onNavigationRequested(request) {
            if (!renderer.allowNavigation(request.url, root.web.isLinkClick(request)))
                root.web.ignore(request)
        }
    }

    Component.onCompleted: {
        const view = MarkdownWebViewRegistry.webView(surfaceId)
        if (view) {
            view.parent = page
            view.anchors.fill = page
            web = view
        }
        loadShellIfNeeded()
        if (model)
            model.reload(true)
    }

    Component.onDestruction: {
        if (web && web.parent === page) {
            web.anchors.fill = undefined
            web.parent = null
        }
    }
}
