import QtQuick
import QtQuick.Controls as Controls
import QtQuick.Layouts
import Quenlark.Theme
import Quenlark.Dashboard
import Quenlark.Controls

// The dashboard: header with the repository, indicators and refresh; the tab
// bar; and the overview (banner, stat cards, sections) or one list tab.
// Everything shown comes from the view model; this file only lays it out.
Rectangle {
    id: root
    objectName: "dashboard.root"
    color: Theme.surface1

    required property DashboardViewModel viewModel
    readonly property bool isLoading: viewModel.isLoading
    // Two section columns when both fit at 340 with the 16 between them.
    readonly property bool twoColumns: page.width - 40 >= 340 * 2 + 16

    Component.onCompleted: {
        showTab()
        viewModel.appear()
    }
    Component.onDestruction: viewModel.disappear()

    // The content is keyed by the tab: a new tab builds it anew, with a fade.
    function showTab() {
        tabContent.sourceComponent = null
        tabContent.sourceComponent = viewModel.tab === "Overview" ? overview : listTab
    }
    function focusTabContent() {
        if (tabContent.item && tabContent.item.list)
            tabContent.item.list.forceActiveFocus()
    }
    // Scrolls the page so that `row` (in a list as tall as its rows) shows.
    function reveal(row) {
        const top = row.mapToItem(page.contentItem, 0, 0).y
        if (top < page.contentY)
            page.contentY = top
        else if (top + row.height > page.contentY + page.height)
            page.contentY = top + row.height - page.height
    }

    ColumnLayout {
        anchors.fill: parent
        spacing: 0

        // Header bar.
        Item {
            Layout.fillWidth: true
            Layout.preferredHeight: 48
            RowLayout {
                anchors.fill: parent
                anchors.leftMargin: 20
                anchors.rightMargin: 20
                spacing: 12
                Column {
                    spacing: 2
                    Row {
                        spacing: 8
                        Text {
                            anchors.verticalCenter: parent.verticalCenter
                            text: "Dashboard"
                            color: Theme.textPrimary
                            font.pixelSize: 15
                            font.bold: true
                        }
                        Text {
                            objectName: "dashboard.repoName"
                            anchors.verticalCenter: parent.verticalCenter
                            visible: root.viewModel.repoName !== ""
                            text: root.viewModel.repoName
                            color: Theme.textTertiary
                            font.pixelSize: 11
                            font.weight: Font.Medium
                            textFormat: Text.PlainText
                        }
                    }
                    Text {
                        visible: !root.viewModel.hasQuenlarkProject
                        text: "Quenlark is not initialized in this repository"
                        color: Theme.warning
                        font.pixelSize: 10
                    }
                }
                Item { Layout.fillWidth: true }
                Row {
                    spacing: 8
                    Repeater {
                        model: root.viewModel.indicators
                        HeaderIndicator {
                            required property var modelData
                            objectName: modelData.objectName
                            text: modelData.text
                            color: Theme[modelData.colorName]
                        }
                    }
                }
                Controls.BusyIndicator {
                    Layout.preferredWidth: 16
                    Layout.preferredHeight: 16
                    visible: root.viewModel.isLoading
                    running: visible
                }
                Controls.AbstractButton {
                    id: refresh
                    objectName: "dashboard.refresh"
                    Layout.preferredWidth: 20
                    Layout.preferredHeight: 20
                    focusPolicy: Qt.TabFocus
                    onClicked: root.viewModel.scheduleLoadAll()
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
            }
            Rectangle {
                anchors.left: parent.left
                anchors.right: parent.right
                anchors.bottom: parent.bottom
                height: 1
                color: Theme.border
            }
        }

        // Tab bar.
        Item {
            Layout.fillWidth: true
            Layout.preferredHeight: tabRow.implicitHeight + 1
            Row {
                id: tabRow
                spacing: 0
                Repeater {
                    model: root.viewModel.availableTabs
                    TabBarButton {
                        required property string modelData
                        objectName: "dashboard.tab." + modelData
                        label: modelData
                        isActive: root.viewModel.tab === modelData
                        onClicked: {
                            root.viewModel.selectTab(modelData)
                            root.focusTabContent()
                        }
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

        // Body: the error, or the selected tab in a scrolling page.
        DashboardErrorView {
            Layout.fillWidth: true
            Layout.fillHeight: true
            visible: root.viewModel.hasError
            error: root.viewModel.error
            onRetry: root.viewModel.scheduleLoadAll()
        }
        Flickable {
            id: page
            objectName: "dashboard.page"
            Layout.fillWidth: true
            Layout.fillHeight: true
            visible: !root.viewModel.hasError
            clip: true
            contentWidth: width
            contentHeight: tabContent.implicitHeight
            boundsBehavior: Flickable.StopAtBounds
            Controls.ScrollBar.vertical: Controls.ScrollBar { policy: Controls.ScrollBar.AsNeeded }

            Loader {
                id: tabContent
                width: page.width
                onLoaded: {
                    page.contentY = 0
                    fade.restart()
                }
                NumberAnimation {
                    id: fade
                    target: tabContent.item
                    property: "opacity"
                    from: 0
                    to: 1
                    duration: 200
                    easing.type: Easing.InOutQuad
                }
            }
        }
    }

    Connections {
        target: root.viewModel
        function onTabChanged() { root.showTab() }
    }

    Component {
        id: overview
        Column {
            objectName: "dashboard.overview"
            padding: 20
            spacing: 16

            SourceErrorBanner {
                width: parent.width - 40
                visible: root.viewModel.partialFailureMessage !== ""
                message: root.viewModel.partialFailureMessage
            }
            StatCardRow {
                width: parent.width - 40
                cards: root.viewModel.primaryStatCards
            }
            StatCardRow {
                width: parent.width - 40
                visible: root.viewModel.hasPelloryTransport
                cards: root.viewModel.hostedStatCards
            }
            // Two columns side by side when both fit at 340, else one above the other.
            Item {
                id: sections
                readonly property bool leftShown: root.viewModel.runs.count > 0 || root.viewModel.approvals.count > 0
                readonly property bool rightShown: root.viewModel.workflows.count > 0
                                                   || root.viewModel.hasPelloryTransport
                readonly property real columnWidth: root.twoColumns ? (width - 16) / 2 : width
                objectName: "dashboard.sections"
                width: parent.width - 40
                implicitHeight: root.twoColumns ? Math.max(left.implicitHeight, right.implicitHeight)
                                                : left.implicitHeight + right.implicitHeight
                                                  + (leftShown && rightShown ? 16 : 0)

                Column {
                    id: left
                    objectName: "dashboard.sections.left"
                    width: sections.columnWidth
                    spacing: 16
                    SectionCard {
                        objectName: "dashboard.section.recentRuns"
                        width: parent.width
                        title: "Recent Runs"
                        visible: root.viewModel.runs.count > 0
                        DashboardList {
                            rowKeys: root.viewModel
                            width: parent.width
                            kind: "run"
                            maxHeight: 400
                            model: root.viewModel.runs
                            runsOpenable: root.viewModel.runsOpenable
                            onOpenRun: runId => root.viewModel.openRun(runId)
                        }
                    }
                    SectionCard {
                        objectName: "dashboard.section.pendingApprovals"
                        width: parent.width
                        title: "Pending Approvals"
                        visible: root.viewModel.approvals.count > 0
                        DashboardList {
                            rowKeys: root.viewModel
                            width: parent.width
                            kind: "approval"
                            maxHeight: 400
                            model: root.viewModel.approvals
                        }
                    }
                }
                Column {
                    id: right
                    objectName: "dashboard.sections.right"
                    x: root.twoColumns ? sections.columnWidth + 16 : 0
                    y: root.twoColumns || !sections.leftShown ? 0 : left.implicitHeight + 16
                    width: sections.columnWidth
                    spacing: 16
                    SectionCard {
                        objectName: "dashboard.section.workflows"
                        width: parent.width
                        title: "Workflows"
                        visible: root.viewModel.workflows.count > 0
                        DashboardList {
                            rowKeys: root.viewModel
                            width: parent.width
                            kind: "workflow"
                            maxHeight: 400
                            model: root.viewModel.workflows
                            workflowsOpenable: root.viewModel.workflowsOpenable
                            onOpenWorkflow: workflowId => root.viewModel.openWorkflow(workflowId)
                        }
                    }
                    SectionCard {
                        objectName: "dashboard.section.atAGlance"
                        width: parent.width
                        title: "Quenlark At A Glance"
                        visible: root.viewModel.hasPelloryTransport
                        Repeater {
                            model: root.viewModel.atAGlanceRows
                            Column {
                                required property var modelData
                                required property int index
                                width: parent.width
                                Rectangle {
                                    width: parent.width
                                    height: 1
                                    color: Theme.border
                                    visible: index > 0
                                }
                                MetricRow {
                                    width: parent.width
                                    icon: modelData.icon
                                    title: modelData.title
                                    detail: modelData.detail
                                }
                            }
                        }
                    }
                }
            }
        }
    }

    Component {
        id: listTab
        Column {
            id: tabPage
            readonly property string name: root.viewModel.tab
            readonly property var placeholder: root.viewModel.placeholders[name]
            readonly property alias list: rows
            objectName: "dashboard.list." + name
            padding: 20
            spacing: 0

            EmptyState {
                objectName: "dashboard.placeholder"
                width: parent.width - 40
                visible: tabPage.placeholder !== undefined
                message: tabPage.placeholder ? tabPage.placeholder.message : ""
                symbol: tabPage.placeholder ? tabPage.placeholder.symbol : ""
            }
            DashboardList {
                id: rows
                rowKeys: root.viewModel
                width: parent.width - 40
                visible: tabPage.placeholder === undefined
                kind: tabPage.name === "Runs" ? "run"
                    : tabPage.name === "Workflows" ? "workflow"
                    : tabPage.name === "Approvals" ? "approval"
                    : tabPage.name === "Landings" ? "landing"
                    : tabPage.name === "Issues" ? "issue" : "workspace"
                model: tabPage.name === "Runs" ? root.viewModel.runs
                     : tabPage.name === "Workflows" ? root.viewModel.workflows
                     : tabPage.name === "Approvals" ? root.viewModel.approvals
                     : tabPage.name === "Landings" ? root.viewModel.landings
                     : tabPage.name === "Issues" ? root.viewModel.issues : root.viewModel.workspaces
                runsOpenable: root.viewModel.runsOpenable
                workflowsOpenable: root.viewModel.workflowsOpenable
                onOpenRun: runId => root.viewModel.openRun(runId)
                onOpenWorkflow: workflowId => root.viewModel.openWorkflow(workflowId)
                onCurrentRowMoved: row => root.reveal(row)
            }
        }
    }
}
