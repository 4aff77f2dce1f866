import QtQuick
import QtWebEngine

// The web view of one browser surface, kept by BrowserSurfaceRegistry. Loads
// give up after 60 seconds. A page opened from disk (a cloned repository's
// index.html) reads no file, neither beside it nor elsewhere: the engine then
// loads none of its relative pictures, style sheets or scripts either.
WebEngineView {
    id: view
    property string surfaceId

    backgroundColor: "transparent"
    settings.javascriptCanOpenWindows: true
    settings.localContentCanAccessFileUrls: false

    // A load ended: stopped, failed or succeeded.
    signal loadEnded(bool succeeded)
    onLoadingChanged: loadingInfo => {
        if (loadingInfo.status !== WebEngineView.LoadStartedStatus)
            view.loadEnded(loadingInfo.status === WebEngineView.LoadSucceededStatus)
    }

    Timer {
        interval: 60000
        running: view.loading
        onTriggered: view.stop()
    }

    // The surface closed: its page ends.
    function release() {
        stop()
        loadHtml("", "")
    }
}
