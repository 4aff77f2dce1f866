import QtQuick
import Quenlark.Shell
import Quenlark.Theme
import QtQuick.Controls
import QtQuick.Layouts
import Quenlark.Controls as Shared

// The main window's toolbar: Back and Forward, then the surface chips of
// the active terminal workspace, or the current screen's icon and title.
Rectangle {
    id: bar
    objectName: "toolbar"
    implicitHeight: 44
    color: Theme.base

    property ContentViewModel model: null
    readonly property bool showsChips: model !== null && model.activeTerminalId !== "" && model.toolbarWorkspace !== null

    // Back and Forward: a borderless symbol with a hover fill and a tooltip.
    component NavigationButton: Shared.IconButton {
        side: 28
        implicitWidth: 30
        symbolSize: 16
        flat: true
        disabledTint: Theme.diffLineNumber
    }

    RowLayout {
        anchors.fill: parent
        anchors.leftMargin: 10
        anchors.rightMargin: 14
        spacing: 2

        NavigationButton {
            objectName: "nav.back"
            symbol: "chevron.left"
            helpText: bar.model ? bar.model.backToolTip : ""
            enabled: bar.model !== null && bar.model.canGoBack
            onClicked: bar.model.goBack()
        }
        NavigationButton {
            objectName: "nav.forward"
            symbol: "chevron.right"
            helpText: bar.model ? bar.model.forwardToolTip : ""
            enabled: bar.model !== null && bar.model.canGoForward
            onClicked: bar.model.goForward()
        }

        Item { implicitWidth: 10 }

        WorkspaceToolbarTitleView {
            // Many surfaces never run under the folder on the right.
            Layout.maximumWidth: Math.max(0, bar.width - 520)
            clip: true
            visible: bar.showsChips
            workspace: bar.showsChips ? bar.model.toolbarWorkspace : null
        }

        RowLayout {
            visible: !bar.showsChips
            spacing: 8
            SymbolIcon {
                implicitWidth: 16
                implicitHeight: 16
                name: bar.model ? bar.model.destinationIcon : ""
                color: Theme.textSecondary
            }
            Label {
                objectName: "toolbar.title"
                text: bar.model ? bar.model.destinationTitle : ""
                textFormat: Text.PlainText
                color: Theme.textPrimary
                font.pixelSize: 14
                font.weight: Font.DemiBold
                elide: Text.ElideRight
                Layout.maximumWidth: 480
            }
        }

        Item { Layout.fillWidth: true }

        RowLayout {
            spacing: 6
            visible: bar.model !== null && bar.model.workspacePath !== ""
            SymbolIcon {
                implicitWidth: 14
                implicitHeight: 14
                name: "folder"
                color: Theme.textTertiary
            }
            Label {
                objectName: "toolbar.workspacePath"
                text: bar.model ? bar.model.workspacePath : ""
                textFormat: Text.PlainText
                color: Theme.textTertiary
                font.pixelSize: 12
                elide: Text.ElideMiddle
                Layout.maximumWidth: 360
            }
        }
    }

    Rectangle {
        anchors.left: parent.left
        anchors.right: parent.right
        anchors.bottom: parent.bottom
        height: 1
        color: Theme.border
    }
}
