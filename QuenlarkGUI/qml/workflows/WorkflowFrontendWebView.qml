import QtQuick
import QtWebEngine
import Quenlark.Workflows

// The web view of one workflow front-end, kept by
// WorkflowFrontendWebViewRegistry: an off-the-record profile of its own
// (nothing kept, nothing shared with the browser), no new windows, and no
// file URLs at all: a static page (a file URL inside `bundleDirectory`) is
// shown through the bundle's own loopback server, so it reads its bundle and
// nothing else. show() takes the address the front-end published.
WebEngineView {
    id: view
    property string surfaceId
    property alias bundleDirectory: bundle.rootDirectory

    function show(address) {
        const page = bundle.pageUrl(address)
        if (url.toString() !== page.toString()) // qmllint disable type
            url = page
    }

    WorkflowFrontendBundleServer {
        id: bundle
        // Its port is open only while the page is on screen.
        active: view.parent !== null && view.visible
    }

    profile: WebEngineProfile {
        offTheRecord: true
        httpCacheType: WebEngineProfile.MemoryHttpCache
    }

    backgroundColor: "transparent"
    settings.javascriptCanOpenWindows: false
    settings.localContentCanAccessFileUrls: false
    settings.localContentCanAccessRemoteUrls: false

    onNavigationRequested: request => {
        const target = request.url.toString()
        if (target.startsWith("file:"))
            request.action = WebEngineNavigationRequest.IgnoreRequest
    }

    Timer {
        interval: 60000
        running: view.loading
        onTriggered: view.stop()
    }

    function release() {
        stop()
        loadHtml("", "")
    }
}
