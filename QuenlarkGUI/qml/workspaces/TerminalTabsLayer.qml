pragma ComponentBehavior: Bound

import QtQuick
import Quenlark.Workspaces

// Every terminal tab of the window's session store, stacked and kept alive;
// only the active one is visible and takes input, so switching tabs never
// stops a terminal. A tab's own requests (close, restart, its last program
// ended) reach the window's actions in C++, through the window's tab sink.
Item {
    id: root
    objectName: "terminal.tabsLayer"

    required property SessionStore store
    // The terminal id of the tab to show; empty shows none.
    property string activeTerminalId
    property bool restartAvailable: true

    Repeater {
        model: root.store ? root.store.terminalTabsModel : null
        delegate: TerminalWorkspaceRouteView {
            readonly property bool active: terminalId === root.activeTerminalId
            objectName: "terminal.tab." + terminalId
            width: root.width
            height: root.height
            store: root.store
            restartAvailable: root.restartAvailable
            opacity: active ? 1 : 0
            enabled: active
            Accessible.ignored: !active
            z: active ? 1 : 0
        }
    }
}
