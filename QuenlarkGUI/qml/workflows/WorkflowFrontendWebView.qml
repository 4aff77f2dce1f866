import QtQuick
import QtWebEngine

// The web view of one workflow front-end, kept by
// WorkflowFrontendWebViewRegistry: an off-the-record profile of its own
// (nothing kept, nothing shared with the browser), no new windows, and file
// pages limited to the front-end's bundle directory (`fileRoot`, a file URL
// ending in "/"; navigation to other files is refused).
WebEngineView {
    id: view
    property string surfaceId
    property string fileRoot

    profile: WebEngineProfile {
        offTheRecord: true
        httpCacheType: WebEngineProfile.MemoryHttpCache
    }

    backgroundColor: "transparent"
    settings.javascriptCanOpenWindows: false
    settings.localContentCanAccessFileUrls: true
    settings.localContentCanAccessRemoteUrls: false

    onNavigationRequested: request => {
        const target = request.url.toString()
        if (target.startsWith("file:") && (fileRoot === "" || !target.startsWith(fileRoot)))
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
