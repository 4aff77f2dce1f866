import QtQuick
import QtQuick.Controls
import Quenlark.Theme
import Quenlark.Diagnostics

// The State tab: the runtime and store rows, sessions, run tabs, messages and
// the observability summary.
ScrollView {
    id: root
    required property DeveloperDebugPanelModel panel
    contentWidth: availableWidth
    ScrollBar.vertical.policy: ScrollBar.AsNeeded

    Column {
        x: 12
        y: 12
        width: root.availableWidth - 24
        spacing: 12
        bottomPadding: 24

        DeveloperDebugSection {
            title: "Runtime"
            DeveloperDebugRows { objectName: "developerDebug.state.runtime"; rows: root.panel.appRows }
        }
        DeveloperDebugSection {
            title: "Store"
            DeveloperDebugRows { rows: root.panel.sessionRows }
        }
        DeveloperDebugSection {
            title: "Sessions"
            DeveloperDebugEmptyRow { text: "No sessions" }
        }
        DeveloperDebugSection {
            title: "Run Tabs"
            DeveloperDebugEmptyRow { visible: root.panel.runTabs.length === 0; text: "No run tabs" }
            Repeater {
                model: root.panel.runTabs
                delegate: DeveloperDebugRunTabRow { required property var modelData; tab: modelData }
            }
        }
        DeveloperDebugSection {
            title: "Recent Messages"
            DeveloperDebugEmptyRow { text: "No active messages" }
        }
        DeveloperDebugSection {
            title: "Libquenlark obs"
            DeveloperDebugRows { objectName: "developerDebug.state.obs"; rows: root.panel.observabilityRows }
        }
    }
}
