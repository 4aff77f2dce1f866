pragma ComponentBehavior: Bound

import QtQuick

// The whole-screen failure: a warning symbol, the error and "Retry". Its
// content is made when it first shows: the screen holds the view from its
// first build, and most loads never fail.
Item {
    id: failure
    property string error
    property string retryObjectName: "dashboard.retry"
    signal retry()

    onVisibleChanged: content.follow()
    Component.onCompleted: content.follow()
    Loader {
        id: content
        anchors.centerIn: parent
        function follow() {
            if (failure.visible && !item)
                setSource("DashboardErrorContent.qml", { "view": failure })
        }
    }
}
