import QtQuick
import Quenlark.Theme

// Two-segment progress of a run: succeeded in green, failed in red right
// after it, on a faint track. Both fractions are clamped (failed to progress).
Item {
    id: bar
    property real progress: 0
    property real failedProgress: 0
    readonly property real done: Math.max(0, Math.min(1, progress))
    readonly property real failed: Math.max(0, Math.min(done, failedProgress))

    implicitHeight: 6
    height: 6

    Rectangle {
        anchors.fill: parent
        radius: 3
        color: Theme.border
    }
    Rectangle {
        width: (bar.done - bar.failed) * bar.width
        height: 6
        radius: 3
        color: Theme.success
        visible: width > 0
    }
    Rectangle {
        x: (bar.done - bar.failed) * bar.width
        width: bar.failed * bar.width
        height: 6
        radius: 3
        color: Theme.danger
        visible: width > 0
    }
}
