import QtQuick
import QtWebEngine

// The web view of one markdown surface, kept by MarkdownWebViewRegistry. Its
// page is outside content: no windows, no files, no remote addresses, and an
// off-the-record profile of its own (nothing kept, nothing shared) that ends
// with the view.
WebEngineView {
    id: view
    property string surfaceId

    profile: WebEngineProfile {
        offTheRecord: true
        httpCacheType: WebEngineProfile.MemoryHttpCache
    }

    backgroundColor: "transparent"
    settings.javascriptCanOpenWindows: false
    settings.javascriptCanAccessClipboard: false
    settings.localContentCanAccessFileUrls: false
    settings.localContentCanAccessRemoteUrls: false
    settings.localStorageEnabled: false
    settings.pluginsEnabled: false

    // For the surface's view, which names none of the web engine's types.
    signal loadSucceeded()
    onLoadingChanged: loadingInfo => {
        if (loadingInfo.status === WebEngineView.LoadSucceededStatus)
            view.loadSucceeded()
    }
    function isLinkClick(request) {
        return request.navigationType === WebEngineNavigationRequest.LinkClickedNavigation
    }
    function ignore(request) {
        request.action = WebEngineNavigationRequest.IgnoreRequest
    }

    function release() {
        stop()
        loadHtml("", "")
    }
}
