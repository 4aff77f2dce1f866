import QtQuick
import QtWebEngine

// The web view of one markdown surface, kept by MarkdownWebViewRegistry. Its
// page is outside content: no windows, no files, no remote addresses.
WebEngineView {
    id: view
    property string surfaceId

    backgroundColor: "transparent"
    settings.javascriptCanOpenWindows: false
    settings.javascriptCanAccessClipboard: false
    settings.localContentCanAccessFileUrls: false
    settings.localContentCanAccessRemoteUrls: false
    settings.localStorageEnabled: false
    settings.pluginsEnabled: false

    function release() {
        stop()
        loadHtml("", "")
    }
}
