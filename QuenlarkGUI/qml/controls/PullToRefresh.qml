import QtQuick

// Pull-to-refresh for a list or any other Flickable, declared inside it:
// the list may be dragged past its top, and letting go more than `threshold`
// points beyond the top calls refresh().
QtObject {
    id: pull
    required property Flickable flickable
    property real threshold: 60
    signal refresh()

    // How far the content is pulled down past its top.
    function overshoot() {
        return -(flickable.contentY - flickable.originY) - flickable.topMargin
    }

    readonly property Binding dragOverBounds: Binding {
        target: pull.flickable
        property: "boundsBehavior"
        value: Flickable.DragOverBounds
    }
    readonly property Connections release: Connections {
        target: pull.flickable
        function onDragEnded() {
            if (pull.overshoot() > pull.threshold)
                pull.refresh()
        }
    }
}
