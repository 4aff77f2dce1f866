import QtQuick
import QtWebEngine

// The web view of one browser surface, kept by BrowserSurfaceRegistry. Loads
// give up after 60 seconds.
WebEngineView {
    id: view
    property string surfaceId

    backgroundColor: "transparent"
    settings.javascriptCanOpenWindows: true
    settings.localContentCanAccessFileUrls: true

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
