import QtQuick
import QtQuick.Controls
import Quenlark.Theme
import Quenlark.Controls as Shared
import Quenlark.Runkit

// A run's status as a pill that opens the run's actions: Cancel Run, Hijack,
// Copy Run ID, Open Logs. Every item is always offered; an action the caller
// did not wire does nothing.
AbstractButton {
    id: pill
    property string statusLabel
    property string colorName: "textSecondary"
    property string runId
    property bool hasCancel: false
    property bool hasHijack: false
    property bool hasOpenLogs: false
    signal cancelRequested
    signal hijackRequested
    signal openLogsRequested
    readonly property color tint: Theme[colorName]

    objectName: "runstatus.pill"
    implicitWidth: label.implicitWidth + 12
    implicitHeight: label.implicitHeight + 4
    hoverEnabled: true
    Accessible.name: "Run status: " + statusLabel
    Accessible.description: "Click for run actions"
    onClicked: menu.open()

    background: Shared.PillBackground {
        cornerRadius: 4
        fill: Qt.rgba(pill.tint.r, pill.tint.g, pill.tint.b, pill.hovered ? 0.25 : 0.15)
        borderColor: "transparent"
    }
    contentItem: Text { // qmllint disable deferred-property-id
        id: label
        text: pill.statusLabel
        color: pill.tint
        font.family: Theme.monospaceFamily
        font.pixelSize: 10
        font.weight: Font.DemiBold
        horizontalAlignment: Text.AlignHCenter
        verticalAlignment: Text.AlignVCenter
    }

    Menu {
        id: menu
        objectName: "runstatus.menu"
        y: pill.height + 2
        MenuItem { text: "Cancel Run"; onTriggered: if (pill.hasCancel) pill.cancelRequested() }
        MenuItem { text: "Hijack"; onTriggered: if (pill.hasHijack) pill.hijackRequested() }
        MenuItem {
            text: "Copy Run ID"
            onTriggered: {
                RunsClipboard.setText(pill.runId)
                copied.open()
            }
        }
        MenuItem { text: "Open Logs"; onTriggered: if (pill.hasOpenLogs) pill.openLogsRequested() }
    }
    // Says the id went to the clipboard.
    ToolTip {
        id: copied
        objectName: "runstatus.copied"
        text: "Copied"
        timeout: 1500
        y: pill.height + 4
    }
    function openMenu() { menu.open() }
    function closeMenu() { menu.close() }
}
