import QtQuick
import QtQuick.Controls as Controls
import QtQuick.Layouts
import Quenlark.Theme
import Quenlark.Dashboard
import Quenlark.Controls as Shared

// The agents screen: the agent tools found on this machine and those not
// detected, one card each. Everything shown comes from the view model; this
// file only lays it out.
Shared.ListDetailPage {
    id: root
    objectName: "agents.root"

    required property AgentsViewModel viewModel
    readonly property string state_: viewModel.contentState

    Component.onCompleted: {
        viewModel.scheduleLoad()
        page.forceActiveFocus()
    }

    title: "Agents"
    headerItems: [
        Item {
            Layout.preferredWidth: 16
            Layout.preferredHeight: 16
            visible: root.viewModel.isLoading
            Controls.BusyIndicator {
                anchors.centerIn: parent
                width: 32
                height: 32
                scale: 0.5
                running: parent.visible
            }
        },
        Controls.AbstractButton {
            id: refresh
            objectName: "agents.refresh"
            Layout.preferredWidth: 20
            Layout.preferredHeight: 20
            focusPolicy: Qt.TabFocus
            onClicked: root.viewModel.scheduleLoad()
            Keys.onReturnPressed: root.viewModel.scheduleLoad()
            contentItem: Item {
                SymbolIcon {
                    anchors.centerIn: parent
                    width: 12
                    height: 12
                    name: "arrow.clockwise"
                    color: refresh.hovered || refresh.visualFocus ? Theme.textPrimary : Theme.textSecondary
                }
            }
        }
    ]

    contentState: state_
    loadingText: "Loading agents..."
    loadingObjectName: "agents.loading"
    emptyText: "No agents found."
    emptySymbol: "person.2"
    emptyObjectName: "agents.empty"
    error: viewModel.error
    retryObjectName: "agents.retry"
    onRetry: viewModel.scheduleLoad()

    // The two sections fill the width; the keys scroll them.
    hasDetail: false
    listColor: Theme.surface1
    list: Flickable {
        id: page
        objectName: "agents.list"
        anchors.fill: parent
        clip: true
        contentWidth: width
        contentHeight: sections.implicitHeight + 40
        boundsBehavior: Flickable.StopAtBounds
        activeFocusOnTab: true
        Controls.ScrollBar.vertical: Controls.ScrollBar { policy: Controls.ScrollBar.AsNeeded }
        function scrollBy(delta) {
            contentY = Math.max(0, Math.min(contentHeight - height, contentY + delta))
        }
        Keys.onUpPressed: scrollBy(-60)
        Keys.onDownPressed: scrollBy(60)
        Keys.onPressed: event => {
            if (event.key === Qt.Key_PageDown) { scrollBy(height - 40); event.accepted = true }
            else if (event.key === Qt.Key_PageUp) { scrollBy(-(height - 40)); event.accepted = true }
        }

        Column {
            id: sections
            x: 20
            y: 20
            width: page.width - 40
            spacing: 18
            AgentSection {
                width: parent.width
                visible: root.viewModel.hasAvailable
                titleObjectName: "agents.section.available"
                title: root.viewModel.availableTitle
                agents: root.viewModel.available
            }
            AgentSection {
                width: parent.width
                visible: root.viewModel.hasNotDetected
                titleObjectName: "agents.section.notDetected"
                title: root.viewModel.notDetectedTitle
                agents: root.viewModel.notDetected
            }
        }
    }
}
