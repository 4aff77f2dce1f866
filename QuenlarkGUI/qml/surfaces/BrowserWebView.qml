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
